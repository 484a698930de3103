#!/usr/bin/env bash
# Runs a Windows program under Wine in the build tree's own prefix: 32-bit,
# or 64-bit with KVT_WINE_ARCH=win64 (the 64-bit build's toolchain sets it).
# Usage: [KVT_WINE_ARCH=win64] run-wine.sh PREFIX PROGRAM [ARGS...]
# The prefix is made on first use (once, whatever runs in parallel), and
# Wine's own diagnostics are silenced so that a test's output is its own.
set -euo pipefail
prefix=$1
shift
export WINEPREFIX=$prefix WINEARCH=${KVT_WINE_ARCH:-win32} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$prefix/system.reg" ]; then
  mkdir -p "$(dirname "$prefix")"
  (
    flock 9
    if [ ! -f "$prefix/system.reg" ]; then
      timeout 300 wineboot -i >/dev/null 2>&1
      timeout 120 wineserver -w
    fi
  ) 9>"$prefix.lock"
fi
# Wine's services (winedevice.exe and the like), started by the first
# program, live on after it and keep whatever output it had: a pipe there
# would keep CTest waiting. The program writes to a file, shown when it ends,
# with the CR of Windows line ends taken out. Its exit status is kept.
out=$(mktemp)
trap 'rm -f "$out"' EXIT
for attempt in 1 2; do
  status=0
  wine "$@" >"$out" 2>&1 </dev/null || status=$?
  # 139: the Wine loader process itself died of SIGSEGV, which Wine 8 does
  # now and then as a program ends, under load. A fault in the program comes
  # back as a Windows exception with another status. Such a run is repeated
  # once, and said so; a second crash stands.
  [ "$status" -eq 139 ] && [ "$attempt" -eq 1 ] || break
  echo "run-wine.sh: wine died of SIGSEGV (status 139); running $1 once more" >&2
done
sed 's/\r$//' "$out"
exit "$status"
