#!/bin/sh
# Checks vexa-windows.zip of the Windows build folder BUILD (brought up to
# date first): it holds exactly vexa.exe, vexa-record.exe,
# vexa-make-model.exe, vexa.dmo and README.txt; vexa.dmo is the shipped
# model and the programs are those of BUILD, byte for byte; each program
# needs only Windows' own DLLs;
# README.txt ends every line with CR LF and holds the --help that
# vexa-record.exe prints under Wine (check_windows_readme.sh). Prints what differs and fails when
# anything does.
#   check_windows_zip.sh SOURCE_DIR BUILD
set -eu
src=$1
build=$2
zip=$build/vexa-windows.zip
[ -f "$build/build.ninja" ] || {
  echo "no Windows build in $build: cmake --preset windows"
  exit 1
}
cmake --build "$build" --target windows_zip >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  printf '%s\n' "$*"
  failed=1
}

names=$(unzip -Z1 "$zip" | sort)
[ "$names" = "$(printf '%s\n' README.txt vexa-make-model.exe vexa-record.exe vexa.dmo vexa.exe)" ] ||
  fail "$zip holds, instead of README.txt, vexa-make-model.exe, vexa-record.exe, vexa.dmo and vexa.exe:
$names"
unzip -q "$zip" -d "$work"
cmp -- "$src/assets/vexa.dmo" "$work/vexa.dmo" || fail "vexa.dmo is not assets/vexa.dmo"
for program in vexa.exe vexa-record.exe vexa-make-model.exe; do
  cmp -- "$build/$program" "$work/$program" || fail "$program is not $build/$program"
  # Windows' own DLLs, as the programs import them (no SDL2.dll, no
  # libstdc++ or libwinpthread of mingw-w64).
  others=$(x86_64-w64-mingw32-objdump -p "$work/$program" | sed -n 's/^[[:space:]]*DLL Name: //p' |
    grep -v -i -x -e KERNEL32.dll -e USER32.dll -e GDI32.dll -e msvcrt.dll -e ADVAPI32.dll \
      -e SHELL32.dll -e ole32.dll -e OLEAUT32.dll -e IMM32.dll -e VERSION.dll -e WINMM.dll) || true
  [ -z "$others" ] || fail "$program needs DLLs that are not Windows' own:
$others"
done

"$src/tests/check_windows_readme.sh" "$src" "$work/README.txt" "$src/scripts/wine-exec" \
  "$build/wine" "$build/vexa-record.exe" || failed=1

[ "$failed" = 0 ] || exit 1
echo "vexa-windows.zip: the three programs of $build with only Windows' DLLs, the shipped model, README.txt in CR LF with the recorder's --help"
