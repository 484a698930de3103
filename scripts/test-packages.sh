#!/usr/bin/env bash
# Builds the Debian packages (the `package` preset: Release, under /usr) with
# CPack and checks them (tests/package/check_debs.sh): contents,
# dependencies, lintian, a run from a scratch root, the desktop files.
# Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh dpkg-dev lintian desktop-file-utils appstream shared-mime-info \
  xdg-utils libfile-mimeinfo-perl

cmake --preset package >/dev/null
cmake --build --preset package -j "$(nproc)"
rm -f build/package/*.deb
cpack --preset package
bash tests/package/check_debs.sh build/package .
