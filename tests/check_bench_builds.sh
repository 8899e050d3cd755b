#!/bin/sh
# check_bench_builds.sh - scripts/bench-builds runs and prints its table:
# one short round through the headless, window and terminal front ends of
# the recorder in NATIVE_DIR (the other builds are taken where present).
#   tests/check_bench_builds.sh SOURCE_DIR NATIVE_DIR
set -eu
out="$("$1/scripts/bench-builds" --rounds 1 --frames 30 --native "$2" --frontends)"
echo "$out"
echo "$out" | grep -q '^1 rounds of 30 frames, medians$'
for run in native window terminal; do
  echo "$out" | grep -Eq "^$run +[0-9]+ +[0-9.]+ +[0-9.]+$" || { echo "no row for $run"; exit 1; }
done
