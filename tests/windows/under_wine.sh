# under_wine.sh - what the tests of vexa.exe under Wine share, sourced by
# them with NAME (the test's), PROGRAMS (the ones it needs) and PREFIX_NAME
# set: `here` (the source tree), `build` (the folder of the build, the
# first argument, else build-windows), `prefix` (a Wine prefix of the
# test's own in it), `tmp` (a scratch folder, removed at the end with
# whatever `cleanup_more` removes), and `check WHAT CONDITION...`, which
# prints a line for the check and sets `failed` when it fails.
set -u
here=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$here/build-windows}" && pwd)
for p in $PROGRAMS wine; do
  command -v "$p" >/dev/null 2>&1 || { echo "$NAME: needs $p" >&2; exit 77; }
done
[ -f "$build/vexa.exe" ] || { echo "$NAME: no $build/vexa.exe" >&2; exit 1; }
# A Wine prefix of its own: Wine's desktop belongs to the first program of
# a prefix's server, on that program's display or none, and programs of
# other tests may share the build's prefix at the same moment. A server of
# the prefix left by an earlier run ends first.
prefix=$build/$PREFIX_NAME
[ -f "$prefix/system.reg" ] && WINEPREFIX=$prefix wineserver -w 2>/dev/null
tmp=$(mktemp -d)
cleanup_more() { :; }
cleanup() {
  cleanup_more
  rm -rf "$tmp"
}
trap cleanup EXIT
trap 'exit 1' INT TERM
failed=0
check() { # check WHAT CONDITION...
  what=$1
  shift
  if "$@"; then echo "ok: $what"; else echo "FAILED: $what" && failed=1; fi
}
