#!/usr/bin/env bash
# Builds the 32-bit Windows side (kvtunit.dll and the engine's tests) with
# Debian's MinGW-w64 and runs its tests under Wine, in a 32-bit Wine prefix
# kept in the build tree (build/win32/wineprefix). Installs what is missing
# first, as root or through sudo. The cross-platform test uses the Linux
# build's kvttool (build/default) and is skipped when it is not built. Then
# makes the Windows zip with CPack and checks it (tests/package/).
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
apt=("${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900)

# wine32 comes from the i386 architecture.
added_i386=false
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
  added_i386=true
fi
missing=()
for p in cmake ninja-build python3 mingw-w64 googletest wine wine32:i386 xvfb xauth unzip; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || $added_i386; then
  echo "Installing: ${missing[*]}"
  "${apt[@]}" update -q
  [ ${#missing[@]} -eq 0 ] || "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi

# One quiet 32-bit prefix, made once; its server stays up for the whole run
# and goes when the script ends.
export WINEPREFIX=$PWD/build/win32/wineprefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "=== win32: Wine prefix $WINEPREFIX"
  mkdir -p "$WINEPREFIX"
  timeout 300 wineboot -i >/dev/null 2>&1
  timeout 120 wineserver -w
fi
wineserver -p
trap 'wineserver -k 2>/dev/null || true' EXIT
# Wine's services start now, holding no output of a test.
timeout 120 wineboot >/dev/null 2>&1 </dev/null

echo "=== win32: build"
cmake --preset win32 >/dev/null
cmake --build --preset win32 -j "$(nproc)"
echo "=== win32: test (under Wine)"
ctest --preset win32 -j "$(nproc)"
echo "=== win32: the Windows zip, made and checked"
rm -f build/win32/kvt-*-windows.zip
cpack --preset win32
version=$(sed -n 's/^project(kvt VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
bash tests/package/check_windows_zip.sh "build/win32/kvt-$version-windows.zip" . build/win32/wineprefix
