#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test: the normal
# build, the release build (-O3, where some compilers warn differently) and
# the AddressSanitizer + UndefinedBehaviorSanitizer build; then the Debian
# packages, ThreadSanitizer, Windows under 32- and 64-bit Wine (and the zip),
# and the fuzz targets.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

jobs=$(nproc)
for preset in default release asan; do
  echo "=== ${preset}: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  echo "=== ${preset}: test"
  ctest --preset "$preset" -j "$jobs"
done

echo "=== package: the Debian packages, built and checked"
bash scripts/test-packages.sh

echo "=== tsan: the suite under ThreadSanitizer"
bash scripts/test-tsan.sh

echo "=== windows: the DLLs (32- and 64-bit), kvt.exe and the tests under Wine, the zip"
bash scripts/test-windows.sh

echo "=== fuzz: the libFuzzer targets, a bounded run each"
bash scripts/test-fuzz.sh
