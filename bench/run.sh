#!/usr/bin/env bash
# Times kvttool against GNU tar, bsdtar, cpio and cp -r on three workloads,
# on tmpfs (and W2 on the disk too), and writes docs/performance.md.
# Usage: bench/run.sh [--quick]   (--quick: fewer runs, for a smoke test)
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh hyperfine libarchive-tools cpio tar coreutils
cmake --preset default >/dev/null
cmake --build --preset default --target kvttool >/dev/null

exec python3 bench/bench.py --kvttool "$PWD/build/default/console/kvttool" \
  --output docs/performance.md "$@"
