#!/usr/bin/env bash
# A program of the project (kvt.exe, kvttool.exe) imports only DLLs that
# every Windows has: the MinGW runtime (libgcc, libstdc++, winpthread) is
# linked in.
# Usage: check_imports.sh OBJDUMP PROGRAM.exe
set -euo pipefail
objdump=$1 exe=$2
imports=$("$objdump" -p "$exe" | awk '/DLL Name:/{print tolower($3)}' | sort -u)
[ -n "$imports" ] || { echo "FAILED: no import table in $exe"; exit 1; }
for dll in $imports; do
  case $dll in
    kernel32.dll|user32.dll|gdi32.dll|comctl32.dll|comdlg32.dll|shell32.dll|ole32.dll|msvcrt.dll|advapi32.dll) ;;
    *) echo "FAILED: $(basename "$exe") imports $dll, which Windows does not ship"; exit 1 ;;
  esac
done
echo "$(basename "$exe") imports: $(tr '\n' ' ' <<<"$imports")"
