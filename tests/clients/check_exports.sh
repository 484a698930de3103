#!/usr/bin/env bash
# The built shared library's face to the loader: exactly the eight exports in
# its dynamic symbol table, and the versioned soname.
# Usage: check_exports.sh path/to/libkvtunit.so
set -euo pipefail
lib=$1

expected=$(printf '%s\n' CreateKVT DLLVersion ExtractKVT KVTAuthor KVTTitle KVTVersion ListKVT \
  ParseKVTArchive | sort)
# Name column of every defined dynamic symbol, without a version suffix.
actual=$(nm -D --defined-only "$lib" | awk 'NF >= 3 { sub(/@.*/, "", $3); print $3 }' | sort -u)
if [ "$actual" != "$expected" ]; then
  echo "dynamic symbols of $lib differ from the eight exports:"
  diff <(echo "$expected") <(echo "$actual") || true
  exit 1
fi
# Each one is a function in the text section.
kinds=$(nm -D --defined-only "$lib" | awk 'NF >= 3 { print $2 }' | sort -u)
[ "$kinds" = "T" ] || { echo "exports that are not text symbols: $kinds"; exit 1; }

soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\].*/\1/p')
[ "$soname" = "libkvtunit.so.6" ] || { echo "SONAME is '$soname', not libkvtunit.so.6"; exit 1; }
echo "eight exports, SONAME $soname"
