#!/bin/sh
# check_layering.sh - checks that every #include "..." of the tree's C++
# sources keeps to the layering: a file may include only files of its own
# layer or of a lower one. A file's layer is the one its folder has in the
# table below (the longest folder of the table that holds it); a folder
# marked "apart" holds peers, and a file in one of its subfolders never
# includes a file in another (no host includes another host). A C++ file in
# no folder of the table, or an include that names no file of the tree
# (except the generated ones below), fails too. Prints the offending
# includes and fails when there are any.
#
#   check_layering.sh [--graph] [ROOT]
#
# --graph prints the include graph by folder instead, one line
# "from -> to (count)" per pair of folders, lowest layer first.
# ROOT is the tree (default: the one this script is in).
set -eu
graph=0
if [ "${1:-}" = "--graph" ]; then
  graph=1
  shift
fi
root="${1:-$(dirname "$0")/..}"
cd "$root"

# The layers, lowest first: folder, layer, and "apart" for a folder of peers.
layers="
core/machine  0        the machine interface the core asks for
core/report   1        the run-time error report
core/types    2        the 80-bit extended type, its software twin, the short string
core/gfx      3        the graphics library
core/demo     4        the demo
pc            5        the emulated PC, the front-end interface, the virtual clock
hosts         6 apart  the hosts and what they share (hosts/host.h)
frontends     7        the front ends
record        8        the recordings
programs      9        the mains
tools        10        may include anything
tests        10
bench        10
"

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
awk -v graph="$graph" -v generated="$generated" -v layers="$layers" '
# The layer of a file: that of the longest folder of the table holding it.
function layer(p,    best, f) {
  best = -1
  for (f in layerOf)
    if (index(p, f "/") == 1 && (best < 0 || length(f) > length(bestFolder))) {
      best = layerOf[f]
      bestFolder = f
    }
  return best
}
# The peer a file is in, under a folder marked apart ("" if none).
function peer(p,    f, rest) {
  for (f in apart)
    if (index(p, f "/") == 1) {
      rest = substr(p, length(f) + 2)
      if (rest !~ /\//) return ""
      sub(/\/.*$/, "", rest)
      return f "/" rest
    }
  return ""
}
function folder(p) {
  sub(/\/[^\/]*$/, "", p)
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
  n = split(layers, rows, "\n")
  for (i = 1; i <= n; i++) {
    if (split(rows[i], cell, " ") < 2) continue
    layerOf[cell[1]] = cell[2] + 0
    if (cell[3] == "apart") apart[cell[1]] = 1
  }
}
FNR == 1 {
  files++
  if (layer(FILENAME) < 0) fail(FILENAME ": in no layer (add its folder to the table of tests/check_layering.sh)")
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
  if (to > from)
    fail(where ": includes " target ", a higher layer (" edge ")")
  else if (peer(FILENAME) != "" && peer(target) != "" && peer(FILENAME) != peer(target))
    fail(where ": includes " target ", another of the peers in " folder(peer(FILENAME)) " (" edge ")")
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
