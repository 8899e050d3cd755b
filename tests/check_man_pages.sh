#!/bin/sh
# Checks the manual pages against the programs: each page formats without a
# warning, its footer names the version that vexa-record --version prints,
# every option that vexa-record --help lists is an entry of the OPTIONS
# section of vexa-record(1) with the same value name, every entry there is
# an option of --help, and every option of the usage is in the SYNOPSIS.
# Prints what differs and fails when anything does.
#   check_man_pages.sh VEXA_RECORD MAN_DIR
set -eu
record=$1
man_dir=$2
page=$man_dir/vexa-record.1
failed=0
fail() {
  printf '%s\n' "$*"
  failed=1
}

help=$("$record" --help)
version=$("$record" --version)
version=${version#vexa-record }

# The lines of the list $1 that are not lines of the list $2.
missing_from() {
  printf '%s\n' "$1" | while IFS= read -r line; do
    [ -z "$line" ] || printf '%s\n' "$2" | grep -qxF -- "$line" || printf '%s\n' "$line"
  done
}

# The page's text with the font changes dropped and roff's minus as a
# hyphen, as a reader sees it: \fB\-\-frames\fR \fIN\fR is "--frames N".
plain() {
  sed -e 's/\\f[BIRP]//g' -e 's/\\-/-/g' -e 's/\\(lq/"/g' -e 's/\\(rq/"/g' -- "$1"
}

for p in "$man_dir"/vexa.6 "$page"; do
  warnings=$(groff -man -z -ww -b -- "$p" 2>&1) || fail "$p: groff fails"
  [ -z "$warnings" ] || fail "$p: groff warns:
$warnings"
  footer=$(sed -n 's/^\.TH .* "vexa \([^"]*\)" .*/\1/p' -- "$p")
  [ "$footer" = "$version" ] || fail "$p: the footer says vexa '$footer', vexa-record --version '$version'"
done

# --help: "  --frames N   frames to draw ..." is the entry "--frames N".
help_entries=$(printf '%s\n' "$help" |
  sed -n 's/^  \(-[^ ]*\( [^ ][^ ]*\)*\)  .*/\1/p' | sort)
# The page: the line after each .TP of the OPTIONS section.
page_entries=$(plain "$page" | awk '
  /^\.SH / { options = ($0 == ".SH OPTIONS") }
  options && tag { print; tag = 0; next }
  options && /^\.TP/ { tag = 1 }' | sort)
[ -n "$help_entries" ] || fail "no options found in vexa-record --help"
m=$(missing_from "$help_entries" "$page_entries")
[ -z "$m" ] || fail "$page: OPTIONS has no entry for these lines of vexa-record --help:
$m"
m=$(missing_from "$page_entries" "$help_entries")
[ -z "$m" ] || fail "$page: these entries of OPTIONS are not in vexa-record --help:
$m"

# The usage and the SYNOPSIS name the same options.
options() {
  grep -o -- '[[ |]-[-a-z]*[a-z]' | cut -c2- | sort -u
}
usage_options=$(printf '%s\n' "$help" | sed -n '/^usage:/,/^  -/p' | grep -v '^  -' | options)
synopsis_options=$(plain "$page" | awk '/^\.SH / { s = ($0 == ".SH SYNOPSIS"); next } s' | options)
m=$(missing_from "$usage_options" "$synopsis_options")
[ -z "$m" ] || fail "$page: the SYNOPSIS lacks these options of the usage of vexa-record --help:
$m"
m=$(missing_from "$synopsis_options" "$usage_options")
[ -z "$m" ] || fail "$page: the SYNOPSIS has these options that the usage of vexa-record --help lacks:
$m"

[ "$failed" = 0 ] || exit 1
echo "man pages: no warnings, version $version, the options of vexa-record --help"
