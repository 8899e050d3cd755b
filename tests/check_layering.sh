#!/bin/sh
# check_layering.sh - checks that every #include "..." of the tree's C++
# sources keeps to the layering: a file may include only files of its own
# layer or of a lower one. The layers, lowest first:
#    0  platform/platform.h        the services the core asks for
#    1  runtime/                   the run-time error report  \
#    2  gfx/soft/                  the software extended type  | the core
#    3  gfx/                       the graphics library        |
#    4  demo/                      the demo                   /
#    5  platform/*                 frontend.h, frontend.cpp, host.h
#    6  platform/pc/               the emulated PC
#    7  platform/{posix,wasm,dos}/ the hosts (none includes another)
#    8  platform/frontends/        the front ends
#    9  record/                    the picture files of the recorders
#   10  programs/                  the mains
#   11  tools/ tests/ bench/       may include anything
# The core (runtime/, gfx/, demo/) includes nothing of platform/ but
# platform/platform.h. A C++ file outside these folders, or an include that
# names no file of the tree (except the generated ones below), fails too.
# Prints the offending includes and fails when there are any.
#
#   check_layering.sh [--graph] [ROOT]
#
# --graph prints the include graph by folder instead, one line
# "from -> to (count)" per pair of folders, lowest layer first
# (platform/platform.h stands apart from the rest of platform/).
# ROOT is the tree (default: the one this script is in).
set -eu
graph=0
if [ "${1:-}" = "--graph" ]; then
  graph=1
  shift
fi
root="${1:-$(dirname "$0")/..}"
cd "$root"

# Files the build generates, which the tree never holds.
generated="dos_trig_table.inc"

files=$(find . \( -path './.*' -o -path './build*' -o -path './out' -o -name node_modules -o -name CMakeFiles \) -prune \
          -o -type f \( -name '*.cpp' -o -name '*.cc' -o -name '*.h' -o -name '*.hpp' -o -name '*.inc' \) \
          -print | sed 's|^\./||' | sort)
if [ -z "$files" ]; then
  echo "check_layering: no C++ sources under $root" >&2
  exit 1
fi

# shellcheck disable=SC2086  # one argument per file; the tree's names have no spaces
awk -v graph="$graph" -v generated="$generated" '
function layer(p) {
  if (p == "platform/platform.h") return 0
  if (p ~ /^runtime\//) return 1
  if (p ~ /^gfx\/soft\//) return 2
  if (p ~ /^gfx\//) return 3
  if (p ~ /^demo\//) return 4
  if (p ~ /^platform\/[^\/]+$/) return 5
  if (p ~ /^platform\/pc\//) return 6
  if (p ~ /^platform\/(posix|wasm|dos)\//) return 7
  if (p ~ /^platform\/frontends\//) return 8
  if (p ~ /^record\//) return 9
  if (p ~ /^programs\//) return 10
  if (p ~ /^(tools|tests|bench)\//) return 11
  return -1
}
function folder(p) {
  if (p == "platform/platform.h") return p
  sub(/\/[^\/]*$/, "", p)
  return p
}
# The folder of a host (platform/posix and so on).
function host(p) {
  sub(/^platform\//, "", p)
  sub(/\/.*$/, "", p)
  return p
}
# The path with its "." and ".." steps taken.
function normal(p,    n, parts, out, k, i) {
  n = split(p, parts, "/")
  k = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "" || parts[i] == ".") continue
    if (parts[i] == ".." && k > 0 && out[k] != "..") { k--; continue }
    out[++k] = parts[i]
  }
  p = ""
  for (i = 1; i <= k; i++) p = p (i > 1 ? "/" : "") out[i]
  return p
}
function exists(p,    line, ok) {
  ok = (getline line < p) >= 0
  close(p)
  return ok
}
function fail(text) {
  print text
  bad++
}
BEGIN {
  n = split(generated, list, " ")
  for (i = 1; i <= n; i++) isGenerated[list[i]] = 1
}
FNR == 1 {
  files++
  if (layer(FILENAME) < 0) fail(FILENAME ": in no layer (add its folder to tests/check_layering.sh)")
}
/^[ \t]*#[ \t]*include[ \t]*"/ {
  name = $0
  sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", name)
  sub(/".*$/, "", name)
  where = FILENAME ":" FNR
  dir = FILENAME
  if (!sub(/\/[^\/]*$/, "", dir)) dir = "."
  # As the compiler looks: beside the including file, then from the root.
  target = normal(dir "/" name)
  if (!exists(target)) target = normal(name)
  if (!exists(target)) {
    if (!(name in isGenerated)) fail(where ": includes \"" name "\", which is no file of the tree")
    next
  }
  includes++
  from = layer(FILENAME)
  to = layer(target)
  if (from < 0 || to < 0) next  # reported once per file above
  edge = folder(FILENAME) " -> " folder(target)
  count[edge]++
  order[edge] = sprintf("%02d %02d", from, to)
  if (from >= 1 && from <= 4 && target ~ /^platform\// && target != "platform/platform.h")
    fail(where ": the core includes " target " (only platform/platform.h is allowed)")
  else if (to > from)
    fail(where ": includes " target ", a higher layer (" edge ")")
  else if (from == 7 && to == 7 && host(FILENAME) != host(target))
    fail(where ": includes " target ", another host (" edge ")")
}
END {
  if (graph) {
    # By the layer of the including folder, the folder, the included layer.
    sorted = "sort -k1,1n -k3,3 -k2,2n -k5,5 | cut -d\" \" -f3-"
    for (edge in count) print order[edge], edge " (" count[edge] ")" | sorted
    close(sorted)
    exit bad ? 1 : 0
  }
  if (files == 0 || includes == 0) {
    print "no includes found"
    exit 1
  }
  if (bad) {
    print bad " include(s) break the layering"
    exit 1
  }
  print includes " includes in " files " files keep to the layering"
}' $files
