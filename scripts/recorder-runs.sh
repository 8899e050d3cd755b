# recorder-runs.sh - sourced by scripts/test-cpus and scripts/test-windows
# (with $root, $native and $scratch set): the timing and failure count,
# the table of models whose runs end in a report, and the runs of a
# recorder (this machine's, or a build's through scripts/run-on) whose
# status, output and errors are compared with the native one's.

now() { date +%s%N; }
seconds() { awk -v a="$1" -v b="$(now)" 'BEGIN {printf "%.1f", (b - a) / 1e9}'; }
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The models of the report runs, one folder each: vexa.dmo is the shipped
# model with one change, or no file at all.
models=$scratch/models
mkdir -p "$models"
model() {  # NAME AWK-PROGRAM: the shipped model through AWK-PROGRAM
  mkdir -p "$models/$1"
  awk "$2" assets/vexa.dmo >"$models/$1/vexa.dmo"
}
mkdir -p "$models/missing"
mkdir -p "$models/folder/vexa.dmo"
model ending-early 'NR <= 300'
model malformed-number 'NR == 101 {$2 = "1.2.3"} {print}'
model beyond-double 'NR == 101 {$4 = "-1e400"} {print}'
model beyond-single 'NR == 101 {$2 = "1e39"} {print}'
model corner-out-of-range 'NR == 288 {$3 = 270} {print}'
model too-many-vertices 'NR == 270 {print; print "270 0 0 0 extra"; next} {print}'
model empty 'NR < 1'
# The frame loop's checks: a projection beyond 32 bits (216), a vertex
# through the eye, a division by zero (200).
model projection-out-of-range 'NR == 1 {$2 = "1e10"} {print}'
model through-the-eye 'NR == 1 {$4 = "-230.000"} {print}'

# recorder CPU ARGS...: runs the recorder of CPU (native: this machine's)
# in the current folder, in place of the shell.
recorder() {
  cpu=$1
  shift
  if [ "$cpu" = native ]; then
    exec "$native" "$@"
  else
    exec "$root/scripts/run-on" "$cpu" vexa-record "$@"
  fi
}

# record CPU FOLDER ARGS...: the recorder of CPU in FOLDER; its status,
# output and errors in $scratch/out.
record() {
  cpu=$1 folder=$2
  shift 2
  status=0
  (cd "$folder" && recorder "$cpu" "$@") >"$scratch/stdout" 2>"$scratch/stderr" || status=$?
  { echo "status $status"; sed -E '/^  0x[0-9A-F]{8}.?$/d; s/0x[0-9A-F]{8}/0xADDR/g' "$scratch/stdout"
    echo "stderr:"; cat "$scratch/stderr"; } >"$scratch/out"
}

# A processor fault in the frame loop: SIGSEGV a second into a long run.
fault() {
  cpu=$1
  (cd assets && recorder "$cpu" --frames 4000000000) >"$scratch/stdout" 2>"$scratch/stderr" &
  pid=$!
  # Under Wine the program is a process of Wine's own, found by its
  # command line once it is there.
  if [ "$cpu" = windows ]; then
    child=
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      sleep 1
      child=$(pgrep -f "^$root/build-windows/vexa-record.exe --frames 4000000000" | head -n 1) &&
        [ -n "$child" ] && break
    done
    sleep 1
    kill -SEGV "$child"
  else
    sleep 1
    kill -SEGV "$pid"
  fi
  status=0
  wait "$pid" || status=$?
  { echo "status $status"; head -n 1 "$scratch/stdout" | sed -E 's/0x[0-9A-F]{8}/0xADDR/g'; echo "stderr:"; cat "$scratch/stderr"; } >"$scratch/out"
}

# same NAME WHAT: $scratch/out is the native run's NAME, else WHAT failed.
same() {
  cmp -s "$scratch/native/$1.out" "$scratch/out" ||
    { diff "$scratch/native/$1.out" "$scratch/out" >&2 || true; fail "$cpu: $2"; }
}

