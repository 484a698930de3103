#!/usr/bin/env bash
# Builds the Windows side with Debian's MinGW-w64 and runs its tests under
# Wine: the 64-bit build (kvtunit.dll for x86-64, kvttool.exe and the
# engine's and console's tests) in a 64-bit prefix, the 32-bit build
# (kvtunit.dll, kvt.exe, kvttool.exe, the engine's, console's and windows'
# tests) in a 32-bit one, each prefix kept in its build tree
# (build/win64/wineprefix, build/win32/wineprefix). Installs what is missing
# first, as root or through sudo. The cross-platform tests, and kvttool.exe's
# golden cases beside kvttool, use the Linux build's kvttool (build/default)
# and are skipped when it is not built. Then makes the Windows zip and the
# installer (both widths) with CPack and checks them (tests/package/): the
# installer installed, used and uninstalled silently in the 32-bit prefix.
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
for p in cmake ninja-build python3 mingw-w64 googletest wine wine32:i386 wine64 xvfb xauth unzip nsis; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || $added_i386; then
  echo "Installing: ${missing[*]}"
  "${apt[@]}" update -q
  [ ${#missing[@]} -eq 0 ] || "${apt[@]}" install -y -q --no-install-recommends "${missing[@]}"
fi

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# One quiet prefix per width, made once; its server stays up for the whole
# run and goes when the script ends.
start_prefix() {
  export WINEPREFIX=$PWD/build/$1/wineprefix WINEARCH=$2
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "=== $1: Wine prefix $WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    timeout 300 wineboot -i >/dev/null 2>&1
    timeout 120 wineserver -w
  fi
  wineserver -p
  # Wine's services start now, holding no output of a test.
  timeout 120 wineboot >/dev/null 2>&1 </dev/null
}
stop_prefixes() {
  for width in win32 win64; do
    WINEPREFIX=$PWD/build/$width/wineprefix wineserver -k 2>/dev/null || true
  done
}
trap stop_prefixes EXIT

for preset in win64 win32; do
  start_prefix "$preset" "$preset"
  echo "=== $preset: build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$(nproc)"
  echo "=== $preset: test (under Wine)"
  ctest --preset "$preset" -j "$(nproc)"
done

echo "=== windows: the zip and the installer (x86 and x64), made and checked"
rm -f build/win32/kvt-*-windows.zip build/win32/kvt-*-setup.exe
cpack --preset win32
version=$(sed -n 's/^project(kvt VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
kvttool=build/default/console/kvttool
[ -x "$kvttool" ] || kvttool=
bash tests/package/check_windows_zip.sh "build/win32/kvt-$version-windows.zip" . \
  build/win32/wineprefix build/win64/wineprefix $kvttool
# kvttool.exe is in the installer when the build made it.
with_kvttool=
[ -n "$(find build/win32 -name kvttool.exe -not -path '*/_CPack_Packages/*' -print -quit)" ] &&
  with_kvttool=kvttool
bash tests/package/check_windows_installer.sh "build/win32/kvt-$version-setup.exe" \
  "build/win32/kvt-$version-windows.zip" . build/win32/wineprefix build/win32/tests/win32gui/driver.exe \
  $with_kvttool
