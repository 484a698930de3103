#!/usr/bin/env bash
# Installs what is missing, builds kvttool, and runs its main job on sample
# data: archive a small tree, list the archive, extract it, and compare.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default --target kvttool

kvttool="$PWD/build/default/console/kvttool"
work="$PWD/build/demo"
rm -rf "$work"
mkdir -p "$work/sample/docs/old" "$work/restored"
cd "$work"
printf 'Hello from the KVT archiver.\n' > sample/readme.txt
printf 'line %d\n' $(seq 1 500) > sample/docs/notes.txt
head -c 70000 /dev/urandom > sample/docs/old/data.bin
: > sample/docs/old/empty.log

"$kvttool" sample.kvt -a=sample/*
"$kvttool" sample.kvt -v
"$kvttool" sample.kvt -d=restored
diff -r sample restored
echo "Round trip complete: restored/ matches sample/ byte for byte."
