#!/bin/sh
# check_benchmarks.sh - the frame benchmarks time what their names say:
# BM_RunFrameEachStep reports each of the ten steps of the frame loop, in
# order, and the steps' times add up to the frame's; every benchmark of a
# step runs over a whole turn (its counter us_per_frame), and nothing in
# bench/ pauses the clock inside a timed loop.
#   tests/check_benchmarks.sh SOURCE_DIR VEXA_BENCH
set -eu
if grep -n 'PauseTiming\|ResumeTiming' "$1"/bench/*.cpp; then
  echo "bench/ pauses the clock inside a timed loop"
  exit 1
fi
steps="01_DrawModel_us 02_SortFaces_us 03_TurnModel_us 04_Smooth_us 05_UpdateCaption_us
06_UpdateFrameRate_us 07_ShowBuffer_us 08_ClearBuffer_us 09_AdvanceCounters_us 10_KeyWaiting_us"
bad=0
for bench in BM_RunFrameEachStep BM_FacePass BM_Sort BM_Rotate BM_Smooth BM_ShowBuffer BM_ClearBuffer; do
  out="$("$2" --benchmark_filter="^$bench/" --benchmark_min_time=0.01 --benchmark_format=csv 2>/dev/null)"
  echo "$out" | tail -n +2
  echo "$out" | awk -F, -v steps="$steps" '
NR == 1 { for (i = 1; i <= NF; i++) { gsub(/"/, "", $i); column[$i] = i }; next }
{
  name = $1
  gsub(/"/, "", name)
  if (!("us_per_frame" in column) || $(column["us_per_frame"]) == "") {
    print name ": no us_per_frame (not timed over a turn)"; bad++; next
  }
  seen++
  if (name !~ /^BM_RunFrameEachStep\//) next
  n = split(steps, step, /[ \n]+/)
  sum = 0
  for (i = 1; i <= n; i++) {
    if (!(step[i] in column) || $(column[step[i]]) == "") { print name ": no " step[i]; bad++; continue }
    sum += $(column[step[i]])
  }
  frame = $(column["us_per_frame"])
  if (sum < 0.9 * frame || sum > 1.1 * frame) {
    print name ": the steps add up to " sum " us, the frame is " frame " us"; bad++
  }
}
END {
  if (!seen) { print "no row"; bad++ }
  exit bad ? 1 : 0
}' || bad=1
done
exit "$bad"
