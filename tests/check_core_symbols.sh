#!/bin/sh
# Checks that the core libraries (the report, the graphics library, the
# demo) ask nothing of the host but the platform services and a few
# freestanding routines: no heap, no exceptions, no RTTI, no C++ library.
# Prints the offending symbols and fails when there are any. libgcc's
# integer helpers are freestanding routines too: the 64- and 128-bit
# shifts, products and quotients (__lshrti3, __multi3, __udivdi3...) that a
# target without those instructions calls, such as the software extended
# type's 128-bit arithmetic on s390x.
#   [NM=nm] check_core_symbols.sh LIBRARY...
set -eu
nm=${NM:-nm}
defined=$("$nm" -C --defined-only "$@" 2>/dev/null | awk 'NF >= 3 {$1=""; $2=""; sub(/^  /, ""); print}' | sort -u)
undefined=$("$nm" -C --undefined-only "$@" 2>/dev/null | awk 'NF >= 2 && $1 == "U" {$1=""; sub(/^ /, ""); print}' | sort -u)
allowed='^(RuntimeSetUp|ConsoleSetUp|VideoModeSet|PortOut|PortIn|ScreenMemory|ReadLowMemory|ReadClock|KeyWaiting|FileOpenRead|FileRead|FileClose|WriteStdout|StdoutIsDevice|CodeAddresses|ExitProcess)\(|^(memcpy|memset|memmove|sinl|cosl|_GLOBAL_OFFSET_TABLE_|__stack_chk_fail)$|^__(ashl|ashr|lshr|mul|mulo|div|udiv|mod|umod|udivmod|divmod|neg|cmp|ucmp|clz|ctz|ffs|popcount|parity|bswap)[sdt]i[234]$|^__(asan|ubsan|sanitizer|tsan|gcov)|^_?__asan'
bad=$(printf '%s\n' "$undefined" | while IFS= read -r sym; do
  [ -n "$sym" ] || continue
  printf '%s\n' "$defined" | grep -qxF -- "$sym" && continue
  printf '%s\n' "$sym" | grep -qE "$allowed" && continue
  printf '%s\n' "$sym"
done)
if [ -n "$bad" ]; then
  echo "the core uses services outside the platform layer:"
  printf '  %s\n' "$bad"
  exit 1
fi
echo "core symbols: only platform services and freestanding routines"
