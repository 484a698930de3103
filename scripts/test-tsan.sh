#!/usr/bin/env bash
# Installs what is missing, builds the ThreadSanitizer preset and runs the
# test suite under it: the library's concurrency test, its outside clients and
# Python module, and the engine, console and round-trip tests (quick under
# TSan, and a race anywhere in the engine is worth seeing). The GUI's tests
# (label gui) are left out: Qt is not built with TSan, and TSan reports races
# inside Qt's own threads that are not this project's. Extra arguments go to
# ctest, e.g. `scripts/test-tsan.sh -L library` for the library's tests only.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
echo "=== tsan: build"
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs"
echo "=== tsan: test"
ctest --preset tsan -j "$jobs" -LE gui "$@"
