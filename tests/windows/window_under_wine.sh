#!/bin/sh
# window_under_wine.sh - vexa.exe's window under Wine on a virtual X server
# of its own (Xvfb): the window opens at 4:3 and shows the model, a key
# ends the run with status 0, Ctrl+Break gives the run-time report for
# error 0; and vexa.exe run from another folder, with no console and no
# model there, takes the vexa.dmo beside it. Needs Xvfb, xdotool and
# ImageMagick; prints one line for each check and ends with status 1 when
# one failed (77 when a program it needs is missing):
#   tests/windows/window_under_wine.sh [BUILD_DIR]     (build-windows)
NAME=window_under_wine PROGRAMS="Xvfb xdotool import convert" PREFIX_NAME=wine-window
. "$(dirname "$0")/under_wine.sh"
xvfb=
cleanup_more() { [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null; }

# The server, on a display it chooses (-displayfd).
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$tmp/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
DISPLAY=:$(head -n 1 "$tmp/display")
export DISPLAY

# vexa WINDOWS_EXE FOLDER KEY: runs the program in FOLDER with standard
# input from a file and its output to files (no console), waits for its
# window, takes a screenshot (shot.png) and its size (size), presses KEY
# and waits for the end; its status in status, its output in out and err.
vexa() {
  exe=$1 folder=$2 key=$3
  rm -f "$tmp/shot.png" "$tmp/size" "$tmp/status"
  : >"$tmp/in"
  (
    cd "$folder" && "$here/scripts/wine-exec" "$prefix" "$exe" <"$tmp/in" >"$tmp/out" 2>"$tmp/err"
    echo $? >"$tmp/status"
  ) &
  runner=$!
  window=
  for _ in $(seq 300); do
    window=$(xdotool search --name '^vexa$' 2>/dev/null | head -n 1)
    [ -n "$window" ] || [ -f "$tmp/status" ] || { sleep 0.1; continue; }
    break
  done
  if [ -n "$window" ]; then
    sleep 2 # the model drawn for a while
    xdotool getwindowgeometry "$window" 2>/dev/null | sed -n 's/.*Geometry: //p' >"$tmp/size"
    import -window "$window" "$tmp/shot.png" 2>/dev/null
    for _ in $(seq 20); do
      [ -f "$tmp/status" ] && break
      xdotool windowfocus --sync "$window" 2>/dev/null
      xdotool key "$key"
      sleep 1
    done
  fi
  for _ in $(seq 100); do [ -f "$tmp/status" ] && break; sleep 0.1; done
  [ -f "$tmp/status" ] || { kill "$runner" 2>/dev/null; echo timeout >"$tmp/status"; }
  wait "$runner" 2>/dev/null
}
status_is() { [ "$(cat "$tmp/status")" = "$1" ]; }
four_by_three() { # the window 4:3
  w=$(cut -dx -f1 "$tmp/size" 2>/dev/null) h=$(cut -dx -f2 "$tmp/size" 2>/dev/null)
  [ -n "$w" ] && [ -n "$h" ] && [ $((w * 3)) -eq $((h * 4)) ]
}
drawn() { # more than 2000 pixels of the screenshot are not black
  [ -f "$tmp/shot.png" ] &&
    [ "$(convert "$tmp/shot.png" -colorspace gray -threshold 2% -format '%[fx:int(mean*w*h)]' info:)" -gt 2000 ]
}
report_0() { head -c 20 "$tmp/out" | grep -q '^Runtime error 0 at '; }
report_2() { head -c 20 "$tmp/out" | grep -q '^Runtime error 2 at '; }

mkdir -p "$tmp/run" "$tmp/beside" "$tmp/alone" "$tmp/elsewhere"
cp "$here/assets/vexa.dmo" "$tmp/run/"

vexa "$build/vexa.exe" "$tmp/run" space
check "a key ends the run with status 0 ($(cat "$tmp/status"))" status_is 0
check "the window is 4:3 ($(cat "$tmp/size" 2>/dev/null))" four_by_three
check "the window shows the model" drawn
check "nothing on standard output or error" test ! -s "$tmp/out" -a ! -s "$tmp/err"

vexa "$build/vexa.exe" "$tmp/run" ctrl+Break
check "Ctrl+Break: the report for error 0 ($(head -c 40 "$tmp/out"))" report_0
check "Ctrl+Break: status 0 ($(cat "$tmp/status"))" status_is 0

# From another folder: the model beside the program is taken; without
# one there, the report that it is not found.
cp "$build/vexa.exe" "$here/assets/vexa.dmo" "$tmp/beside/"
vexa "$tmp/beside/vexa.exe" "$tmp/elsewhere" space
check "the model beside vexa.exe: the window shows it" drawn
check "the model beside vexa.exe: a key ends the run with status 0" status_is 0
cp "$build/vexa.exe" "$tmp/alone/"
vexa "$tmp/alone/vexa.exe" "$tmp/elsewhere" space
check "no model anywhere: the report for error 2 ($(head -c 40 "$tmp/out"))" report_2
[ "$failed" = 0 ] || { echo "last run: status $(cat "$tmp/status")"; cat "$tmp/out" "$tmp/err"; } >&2
exit $failed
