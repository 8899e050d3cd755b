#!/bin/sh
# Checks that each GoogleTest binary lists the same tests every time, under
# names and parameters that read as words: CTest takes its test names from
# the list, so a list that changes from run to run (a parameter printed as
# its raw bytes, pointers among them) changes the names with every build.
# Lists each binary twice; prints what differs and every parameter printed
# as raw bytes ("N-byte object <...>"), and fails when there is any.
#   check_test_names.sh TEST_BINARY...
set -eu
[ $# -gt 0 ] || { echo "usage: check_test_names.sh TEST_BINARY..." >&2; exit 64; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/vexa-test-names.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failed=0
for binary in "$@"; do
  name=$(basename "$binary")
  if ! "$binary" --gtest_list_tests > "$scratch/first" 2> "$scratch/errors" ||
     ! "$binary" --gtest_list_tests > "$scratch/second" 2>> "$scratch/errors"; then
    printf '%s: --gtest_list_tests failed\n' "$name"
    cat "$scratch/errors"
    failed=1
    continue
  fi
  if ! cmp -s "$scratch/first" "$scratch/second"; then
    printf '%s: two listings differ\n' "$name"
    diff "$scratch/first" "$scratch/second" | head -20 || true
    failed=1
  fi
  if grep -q -- '-byte object <' "$scratch/first"; then
    printf '%s: parameters printed as raw bytes (give the type a PrintTo):\n' "$name"
    grep -- '-byte object <' "$scratch/first" | head -20
    failed=1
  fi
done
exit $failed
