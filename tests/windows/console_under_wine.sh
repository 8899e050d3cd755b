#!/bin/sh
# console_under_wine.sh - vexa.exe on the console under Wine, in a tmux
# pane with no X display (so no window): the picture drawn in half blocks,
# a key ends the run with status 0 and stays for the next program, and the
# console's input mode comes back (cmd's `set /p` echoes and reads a line);
# Ctrl-C, which Wine on a terminal turns into the console's Ctrl-C event,
# gives the run-time report for error 0 on the console's own screen. Needs
# tmux and wine; one line for each check, status 1 when one failed (77
# when a program it needs is missing):
#   tests/windows/console_under_wine.sh [BUILD_DIR]     (build-windows)
NAME=console_under_wine PROGRAMS=tmux PREFIX_NAME=wine-console
. "$(dirname "$0")/under_wine.sh"
socket=
session=vexa
runs=0
cleanup_more() { [ -n "$socket" ] && tmux -S "$socket" kill-server 2>/dev/null; }
cp "$here/assets/vexa.dmo" "$tmp/"
# The prefix made before the pane starts (its first start takes seconds).
env -u DISPLAY -u WAYLAND_DISPLAY "$here/scripts/wine-exec" "$prefix" cmd /c exit >/dev/null 2>&1
exe="Z:$(printf '%s' "$build/vexa.exe" | tr / '\\')"
wine_env="env -u DISPLAY -u WAYLAND_DISPLAY WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml="

pane() { tmux -S "$socket" capture-pane -p -t "$session" "$@" 2>/dev/null; }
# The pane's half blocks, and the rows that hold one.
blocks() { pane -e | grep -o '▀' | wc -l; }
block_rows() { pane | grep -c '▀'; }
# wait_for COMMAND...: up to 30 s for the command to hold.
wait_for() {
  for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done
  return 1
}
picture_shown() { [ "$(blocks)" -ge 20 ] && [ "$(block_rows)" -ge 10 ]; }
pane_has() { pane | grep -q -- "$1"; }
# start COMMAND: a pane of 160x50 of a tmux server of its own running
# COMMAND in the folder.
start() {
  [ -n "$socket" ] && tmux -S "$socket" kill-server 2>/dev/null
  runs=$((runs + 1))
  socket=$tmp/tmux$runs
  tmux -S "$socket" new-session -d -s "$session" -x 160 -y 50 -c "$tmp" "$1"
}

# A key: the run ends with status 0; the key and a line typed after it
# are read by cmd's `set /p`, which echoes them.
start "$wine_env wine cmd /v:on /c \"$exe& echo vexa status !errorlevel!& set /p X=typed: & echo got [!X!]\"; sleep 60"
wait_for picture_shown
check "the picture in half blocks ($(blocks) half blocks on $(block_rows) rows)" picture_shown
pane -e >"$tmp/picture"
tmux -S "$socket" send-keys -t "$session" a
wait_for pane_has "typed:"
tmux -S "$socket" send-keys -t "$session" bc Enter
wait_for pane_has "got \["
check "a key ends the run with status 0" pane_has "vexa status 0"
check "the key stays for the next program, the input echoed and read by line" pane_has "got \[abc\]"
check "no picture left behind ($(blocks) half blocks)" [ "$(blocks)" -eq 0 ]

# Ctrl-C: Wine's console on a terminal takes it as the Ctrl-C event.
start "$wine_env sh -c 'trap : INT; wine \"$exe\"; echo vexa status \$?; sleep 60'"
wait_for picture_shown
tmux -S "$socket" send-keys -t "$session" C-c
wait_for pane_has "vexa status"
check "Ctrl-C: the report for error 0 on the console's own screen" pane_has "^Runtime error 0 at 0x"
check "Ctrl-C: status 0" pane_has "vexa status 0"
check "Ctrl-C: no picture left behind" [ "$(blocks)" -eq 0 ]
[ "${VEXA_SHOW_PANE:-}" ] && pane
exit $failed
