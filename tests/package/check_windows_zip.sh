#!/usr/bin/env bash
# Checks the Windows zip made by `cpack --preset win32` as a Windows user
# meets it: unpacked, it holds the programs, the DLL, its import library,
# .def and header and a README, nothing else; the DLL exports its eight
# functions by name and ordinal and imports only Windows' own DLLs; kvt.exe
# too imports only those; and C programs built from the zip alone (its
# header, its import library) run against its DLL under Wine: one binding
# every export at run time by name and by ordinal, one linked through the
# import library.
# Usage: check_windows_zip.sh ZIP SOURCE_DIR WINE_PREFIX
set -euo pipefail
zip=$(realpath "$1")
source_dir=$(realpath "$2")
prefix=$(realpath -m "$3")
cc=i686-w64-mingw32-gcc-posix
objdump=i686-w64-mingw32-objdump

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvt-zip.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
source "$source_dir/tests/wine/wine_path.sh"
run_wine() { bash "$source_dir/tests/wine/run-wine.sh" "$prefix" "$@"; }

cd "$scratch"
unzip -q "$zip"
top=$(basename "$zip" .zip)
[ -d "$top" ] || { echo "FAILED: the zip has no folder $top"; exit 1; }
contents=$(cd "$top" && find . -type f | sort)
expected='./README.txt
./include/kvtunit.h
./x86/kvt.exe
./x86/kvtunit.def
./x86/kvtunit.dll
./x86/libkvtunit.dll.a'
if [ "$contents" != "$expected" ]; then
  printf 'FAILED: the zip holds\n%s\nexpected\n%s\n' "$contents" "$expected"
  exit 1
fi
grep -q $'\r$' "$top/README.txt" || { echo "FAILED: README.txt lacks Windows line ends"; exit 1; }

bash "$source_dir/tests/wine/check_exports.sh" "$objdump" "$top/x86/kvtunit.dll"
bash "$source_dir/tests/win32gui/check_imports.sh" "$objdump" "$top/x86/kvt.exe"

# The library's C client, built twice: binding the DLL at run time, and
# linked through the import library (beside the DLL, where Windows finds it).
client=$source_dir/tests/clients/c_client/c_client.c
mkdir dll_run import_run
"$cc" -std=c11 -Wall -Wextra -Werror -DKVT_CLIENT_LOAD_AT_RUN_TIME -I"$top/include" "$client" \
  -o dll_client.exe
run_wine dll_client.exe "$(win "$scratch/dll_run")" "$(win "$scratch/$top/x86/kvtunit.dll")" |
  tee dll_client.log
grep -q 'check failed' dll_client.log && { echo "FAILED: the client binding at run time"; exit 1; }

"$cc" -std=c11 -Wall -Wextra -Werror -I"$top/include" "$client" "$top/x86/libkvtunit.dll.a" \
  -o "$top/x86/import_client.exe"
run_wine "$top/x86/import_client.exe" "$(win "$scratch/import_run")" | tee import_client.log
grep -q 'check failed' import_client.log && { echo "FAILED: the client linked through the import library"; exit 1; }
echo "The Windows zip passed every check."
