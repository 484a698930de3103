#!/usr/bin/env bash
# Runs driver.exe against kvt.exe under Wine on a virtual X server: both in a
# Wine desktop of their own (a window on that X server), so that neither a
# Wine desktop already running without a display nor the user's one is used.
# Usage: run-gui-test.sh RUN_WINE PREFIX DRIVER KVT_EXE SCRATCH
# Exits 77 (skipped) when xvfb-run is missing.
set -euo pipefail
run_wine=$1 prefix=$2 driver=$3 kvt=$4 scratch=$5

if ! command -v xvfb-run >/dev/null || ! command -v xauth >/dev/null; then
  echo "SKIPPED: xvfb-run and xauth are needed (Debian packages xvfb and xauth)"
  exit 77
fi
rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
# Wine's drive Z: is the Linux root.
win() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
log=$scratch/driver.log

# explorer ends when the last program on its desktop has; the driver stops
# kvt.exe in any case, and timeout bounds the whole.
status=0
timeout 240 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" \
  "$run_wine" "$prefix" explorer "/desktop=kvtgui$$,1024x768" \
  "$(win "$driver")" "$(win "$kvt")" "$(win "$scratch")" "$(win "$log")" || status=$?
[ -f "$log" ] || { echo "FAILED: the driver wrote no log (status $status)"; exit 1; }
sed 's/\r$//' "$log"
tail -n 1 "$log" | grep -q '^win32gui: [1-9][0-9]* passed, 0 failed' || exit 1
