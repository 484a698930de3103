#!/usr/bin/env bash
# Checks the Windows zip made by `cpack --preset win32` (after the win64
# build) as a Windows user meets it:
#   - unpacked, it holds kvt.exe and kvttool.exe, for x86/ and x64/ each the
#     DLL, its import library and .def, the header, the Python module, a
#     README and the license (the source tree's LICENSE with Windows line
#     ends), nothing else;
#   - each DLL is of its width (PE32 or PE32+), exports its eight functions
#     by name and ordinal and imports only Windows' own DLLs; kvt.exe and
#     kvttool.exe too import only those;
#   - for each width, the library's C client built from the zip alone (its
#     header, its import library) runs against that DLL under Wine of that
#     width: once binding every export at run time by name and by ordinal,
#     once linked through the import library;
#   - the two DLLs make the same archive of a tree, byte for byte, and so
#     does the zip's kvttool.exe under Wine; with KVTTOOL (the Linux build's)
#     the same archive of a one-member tree as kvttool does. (A larger tree's members come in the order each system
#     lists a directory, which the walk keeps: tests/wine/cross_platform.sh
#     compares those archives member by member.)
# Usage: check_windows_zip.sh ZIP SOURCE_DIR WIN32_PREFIX WIN64_PREFIX [KVTTOOL]
set -euo pipefail
zip=$(realpath "$1")
source_dir=$(realpath "$2")
prefix_x86=$(realpath -m "$3")
prefix_x64=$(realpath -m "$4")
kvttool=${5:+$(realpath "$5")}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvt-zip.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
source "$source_dir/tests/wine/wine_path.sh"
declare -A triple=([x86]=i686-w64-mingw32 [x64]=x86_64-w64-mingw32)
declare -A wine_arch=([x86]=win32 [x64]=win64)
declare -A prefix=([x86]=$prefix_x86 [x64]=$prefix_x64)
declare -A pe_magic=([x86]="010b.*(PE32)" [x64]="020b.*(PE32+)")
run_wine() {
  local arch=$1
  shift
  KVT_WINE_ARCH=${wine_arch[$arch]} bash "$source_dir/tests/wine/run-wine.sh" "${prefix[$arch]}" "$@"
}

cd "$scratch"
unzip -q "$zip"
top=$(basename "$zip" .zip)
[ -d "$top" ] || { echo "FAILED: the zip has no folder $top"; exit 1; }
contents=$(cd "$top" && find . -type f | LC_ALL=C sort)
expected='./LICENSE.txt
./README.txt
./include/kvtunit.h
./kvtunit.py
./x64/kvtunit.def
./x64/kvtunit.dll
./x64/libkvtunit.dll.a
./x86/kvt.exe
./x86/kvttool.exe
./x86/kvtunit.def
./x86/kvtunit.dll
./x86/libkvtunit.dll.a'
if [ "$contents" != "$expected" ]; then
  printf 'FAILED: the zip holds\n%s\nexpected\n%s\n' "$contents" "$expected"
  exit 1
fi
grep -q $'\r$' "$top/README.txt" || { echo "FAILED: README.txt lacks Windows line ends"; exit 1; }
grep -qv $'\r$' "$top/LICENSE.txt" && { echo "FAILED: LICENSE.txt lacks Windows line ends"; exit 1; }
tr -d '\r' <"$top/LICENSE.txt" | cmp -s - "$source_dir/LICENSE" ||
  { echo "FAILED: LICENSE.txt is not the source tree's LICENSE"; exit 1; }
cmp -s "$top/kvtunit.py" "$source_dir/library/python/kvtunit.py" ||
  { echo "FAILED: kvtunit.py is not the module of the source tree"; exit 1; }
for program in kvt kvttool; do
  bash "$source_dir/tests/win32gui/check_imports.sh" i686-w64-mingw32-objdump "$top/x86/$program.exe"
done

# A tree to archive with both DLLs, and one of a single member.
mkdir -p tree/docs/old tree/bin one/docs
printf 'read me\r\n' >tree/readme.txt
: >tree/empty.dat
head -c 5000 /dev/urandom >tree/bin/blocks.dat
printf 'guide\n%.0s' $(seq 1 300) >tree/docs/guide.txt
printf 'notes\n' >tree/docs/old/notes
printf 'the only member\n' >one/docs/only.txt

client=$source_dir/tests/clients/c_client/c_client.c
for arch in x86 x64; do
  cc=${triple[$arch]}-gcc-posix
  objdump=${triple[$arch]}-objdump
  dll=$top/$arch/kvtunit.dll
  echo "--- $arch"
  grep -q "^Magic[[:space:]]*${pe_magic[$arch]}\$" <<<"$("$objdump" -p "$dll")" ||
    { echo "FAILED: $dll is not ${pe_magic[$arch]}"; exit 1; }
  bash "$source_dir/tests/wine/check_exports.sh" "$objdump" "$dll"

  # The client, binding the DLL at run time, and linked through the import
  # library (beside the DLL, where Windows finds it).
  mkdir "dll_run_$arch" "import_run_$arch"
  "$cc" -std=c11 -Wall -Wextra -Werror -DKVT_CLIENT_LOAD_AT_RUN_TIME -I"$top/include" "$client" \
    -o "dll_client_$arch.exe"
  run_wine "$arch" "dll_client_$arch.exe" "$(win "$scratch/dll_run_$arch")" "$(win "$scratch/$dll")" |
    tee "dll_client_$arch.log"
  grep -q 'check failed' "dll_client_$arch.log" && { echo "FAILED: the $arch client binding at run time"; exit 1; }
  "$cc" -std=c11 -Wall -Wextra -Werror -I"$top/include" "$client" "$top/$arch/libkvtunit.dll.a" \
    -o "$top/$arch/import_client.exe"
  run_wine "$arch" "$top/$arch/import_client.exe" "$(win "$scratch/import_run_$arch")" |
    tee "import_client_$arch.log"
  grep -q 'check failed' "import_client_$arch.log" &&
    { echo "FAILED: the $arch client linked through the import library"; exit 1; }

  # Archives of the two trees through this DLL.
  "$cc" -std=c11 -Wall -Wextra -Werror -I"$top/include" "$source_dir/tests/wine/kvtunit_cli.c" \
    -o "cli_$arch.exe"
  for name in tree one; do
    run_wine "$arch" "cli_$arch.exe" "$(win "$scratch/$dll")" create "$(win "$scratch/$name-$arch.kvt")" \
      "$(win "$scratch/$name")\\*.*"
  done
done

echo "--- the same archives"
cmp tree-x86.kvt tree-x64.kvt || { echo "FAILED: the two DLLs made different archives of one tree"; exit 1; }
cmp one-x86.kvt one-x64.kvt || { echo "FAILED: the two DLLs made different archives of one member"; exit 1; }
echo "tree: the 32-bit and the 64-bit DLL made the same $(stat -c %s tree-x86.kvt)-byte archive"
# kvttool.exe walks a directory as the DLL does: the same archive of the tree.
run_wine x86 "$top/x86/kvttool.exe" "$(win "$scratch/tree-tool.kvt")" "-a=$(win "$scratch/tree")\\*.*" |
  tee kvttool.log
cmp tree-x86.kvt tree-tool.kvt || { echo "FAILED: kvttool.exe and the DLL made different archives"; exit 1; }
echo "tree: the zip's kvttool.exe made the same archive as the DLLs"
if [ -n "$kvttool" ]; then
  "$kvttool" one-linux.kvt -a="$scratch/one/*" >/dev/null
  cmp one-linux.kvt one-x64.kvt || { echo "FAILED: kvttool and the DLLs made different archives"; exit 1; }
  echo "one member: kvttool (Linux) and both DLLs made the same archive"
fi
echo "The Windows zip passed every check."
