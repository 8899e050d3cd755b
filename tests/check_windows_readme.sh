#!/bin/sh
# Checks the README.txt of the Windows zip: every line ends with CR LF, and
# what PROGRAM ARGS... --help prints (CRs dropped) is a block of its lines,
# in order. README is a file, or - for the one that
# cmake/windows_readme.cmake writes from SOURCE_DIR (which the layout
# suite checks against this build's vexa-record, the program of the same
# source). Prints what differs and fails when anything does.
#   check_windows_readme.sh SOURCE_DIR README|- PROGRAM [ARGS...]
set -eu
src=$1
readme=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  printf '%s\n' "$*"
  failed=1
}

if [ "$readme" = - ]; then
  readme=$work/README.txt
  cmake -DSOURCE_DIR="$src" -DOUTPUT="$readme" -P "$src/cmake/windows_readme.cmake"
fi
lines=$(wc -l <"$readme")
crlf=$(grep -c "$(printf '\r')\$" "$readme" || true)
[ "$lines" -gt 0 ] && [ "$crlf" -eq "$lines" ] && [ "$(tail -c 1 "$readme" | od -An -c | tr -d ' ')" = '\n' ] ||
  fail "README.txt: $crlf of its $lines lines end with CR LF, or its last line has no line end"
"$@" --help | tr -d '\r' >"$work/help"
[ -s "$work/help" ] || fail "$* --help prints nothing"
tr -d '\r' <"$readme" >"$work/readme"
awk 'NR == FNR { help[n++] = $0; next }
     { line[m++] = $0 }
     END {
       for (i = 0; i + n <= m; i++) {
         for (k = 0; k < n && line[i + k] == help[k]; k++) {}
         if (k == n) exit 0
       }
       exit 1
     }' "$work/help" "$work/readme" || fail "README.txt does not hold what $* --help prints"

[ "$failed" = 0 ] || exit 1
echo "README.txt: CR LF throughout, with the --help that the program prints"
