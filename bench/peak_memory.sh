#!/usr/bin/env bash
# Peak resident memory of kvttool creating and extracting an archive whose
# one member is 1 GiB. Memory must not grow with the member's size.
# Usage: bench/peak_memory.sh [size-in-MiB]   (default 1024)
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-1024}

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kvttool >/dev/null
kvttool="$PWD/build/default/console/kvttool"

work=$(mktemp -d "${TMPDIR:-/var/tmp}/kvt-mem-XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir src out
head -c $((mib * 1024 * 1024)) /dev/urandom > src/big.bin

peak() {  # prints the maximum resident set size in KiB of the command
  /usr/bin/time -f '%M' -o rss.txt "$@" >/dev/null
  cat rss.txt
}
create_kib=$(peak "$kvttool" big.kvt "-a=src/*")
extract_kib=$(peak "$kvttool" big.kvt -d=out)
cmp src/big.bin out/big.bin

echo "member size:        ${mib} MiB"
echo "create peak RSS:    ${create_kib} KiB"
echo "extract peak RSS:   ${extract_kib} KiB"
limit_kib=$((16 * 1024))
[ "$extract_kib" -lt "$limit_kib" ] || { echo "extraction peaked at or above 16 MiB"; exit 1; }
