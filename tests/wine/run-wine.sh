#!/usr/bin/env bash
# Runs a Windows program under Wine in the build tree's own prefix: 32-bit,
# or 64-bit with KVT_WINE_ARCH=win64 (the 64-bit build's toolchain sets it).
# Usage: [KVT_WINE_ARCH=win64] [KVT_WINE_OUTPUT=raw] run-wine.sh PREFIX PROGRAM [ARGS...]
# The prefix is made on first use (once, whatever runs in parallel), and
# Wine's own diagnostics are silenced so that a test's output is its own.
# The program's standard error is shown on standard output and the CR of its
# Windows line ends taken out, unless KVT_WINE_OUTPUT=raw: then its standard
# output and standard error stay apart, every byte as the program wrote it,
# for comparing them byte for byte.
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
# would keep CTest waiting. The program writes to a file, shown when it ends.
# Its exit status is kept.
raw=false
[ "${KVT_WINE_OUTPUT:-}" = raw ] && raw=true
out=$(mktemp)
err=$(mktemp)
trap 'rm -f "$out" "$err"' EXIT
for attempt in 1 2; do
  status=0
  if $raw; then
    wine "$@" >"$out" 2>"$err" </dev/null || status=$?
  else
    wine "$@" >"$out" 2>&1 </dev/null || status=$?
  fi
  # 139: the Wine loader process itself died of SIGSEGV, which Wine 8 does
  # now and then as a program ends, under load. A fault in the program comes
  # back as a Windows exception with another status. Such a run is repeated
  # once, and said so; a second crash stands.
  [ "$status" -eq 139 ] && [ "$attempt" -eq 1 ] || break
  note="run-wine.sh: wine died of SIGSEGV (status 139); running $1 once more"
  # Raw output is compared byte for byte: the note goes beside the prefix.
  if $raw; then echo "$note" >>"$prefix.log"; else echo "$note" >&2; fi
done
if $raw; then
  cat "$out"
  cat "$err" >&2
else
  sed 's/\r$//' "$out"
fi
exit "$status"
