#!/usr/bin/env bash
# Times kvttool against GNU tar, bsdtar, cpio and cp -r on three workloads,
# on tmpfs (and W2 on the disk too), counts the system calls of kvttool and
# GNU tar on W1, and writes both into their sections of docs/performance.md.
# Usage: bench/run.sh [--quick]   (--quick: fewer rounds, for a smoke test)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh strace libarchive-tools cpio tar coreutils diffutils findutils
cmake --preset default >/dev/null
cmake --build --preset default --target kvttool >/dev/null

kvttool="$PWD/build/default/console/kvttool"
python3 bench/bench.py --kvttool "$kvttool" --output docs/performance.md "$@"
bash bench/syscalls.sh --kvttool "$kvttool" --output docs/performance.md
