#!/usr/bin/env bash
# kvtunit.dll exports exactly its eight functions, by undecorated name with
# the ordinals 1 to 8, and imports nothing but Windows' own DLLs: the MinGW
# runtime (libgcc, libstdc++, winpthread) is linked in.
# Usage: check_exports.sh OBJDUMP kvtunit.dll
set -euo pipefail
objdump=$1 dll=$2
dump=$("$objdump" -p "$dll")

exports=$(awk '/^Export Address Table -- Ordinal Base/{base=$NF}
               /^\[Ordinal\/Name Pointer\] Table/{t=1; next}
               t && /^\t\[/{gsub(/[][]/, ""); print $1 + base, $2; next}
               t && !/^\t\[/{t=0}' <<<"$dump" | sort -n)
expected='1 DLLVersion
2 CreateKVT
3 ExtractKVT
4 ListKVT
5 ParseKVTArchive
6 KVTTitle
7 KVTVersion
8 KVTAuthor'
if [ "$exports" != "$expected" ]; then
  printf 'FAILED: exports (ordinal name) are\n%s\nexpected\n%s\n' "$exports" "$expected"
  exit 1
fi
count=$(awk '/^\tExport Address Table/{print $NF; exit}' <<<"$dump")
[ "$((16#${count:-0}))" = 8 ] || { echo "FAILED: ${count:-no} entries in the export address table"; exit 1; }

imports=$(awk '/DLL Name:/{print tolower($3)}' <<<"$dump" | sort -u)
for dll_name in $imports; do
  case $dll_name in
    kernel32.dll|msvcrt.dll|user32.dll|advapi32.dll|ntdll.dll|api-ms-win-crt-*.dll|ucrtbase.dll) ;;
    *) echo "FAILED: imports $dll_name, which Windows does not ship"; exit 1 ;;
  esac
done
echo "exports: $(tr '\n' ' ' <<<"$exports")"
echo "imports: $(tr '\n' ' ' <<<"$imports")"
