#!/usr/bin/env bash
# Takes the pictures of kvt shown in the README: builds kvt and kvttool, makes
# a sample archive, runs kvt under Xvfb, drives it from the keyboard with
# xdotool (File > Open, type the archive's name, Start) and captures the real
# windows from the X server into docs/main-window.png and docs/job-dialog.png.
# No window manager runs, so the job dialog shows at its normal size.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "${1:-}" != "--inside-xvfb" ]; then
  bash scripts/install-deps.sh xvfb xauth x11-apps imagemagick xdotool
  cmake --preset default >/dev/null
  cmake --build --preset default --target kvt kvttool
  exec xvfb-run -a -s "-screen 0 1024x720x24 -nolisten tcp" bash "$0" --inside-xvfb
fi

kvt="$root/build/default/gui/kvt"
kvttool="$root/build/default/console/kvttool"
work="$root/build/screenshots"
rm -rf "$work"
mkdir -p "$work/sample/docs/old" "$work/sample/src"
cd "$work"
printf 'Hello from the KVT archiver.\n' > sample/readme.txt
printf 'line %d\n' $(seq 1 500) > sample/docs/notes.txt
printf 'int main() { return 0; }\n' > sample/src/main.cc
printf '# Build\n' > sample/src/CMakeLists.txt
head -c 70000 /dev/zero > sample/docs/old/data.bin
: > sample/docs/old/empty.log
"$kvttool" sample.kvt -a=sample/* >/dev/null

# Waits until the command prints something, up to ten seconds.
wait_for() {
  local out
  for _ in $(seq 1 100); do
    out=$("$@" 2>/dev/null || true)
    if [ -n "$out" ]; then
      echo "$out"
      return 0
    fi
    sleep 0.1
  done
  echo "screenshots: gave up waiting for: $*" >&2
  return 1
}

"$kvt" >"$work/kvt.log" 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

main=$(wait_for xdotool search --onlyvisible --name '^KVT tool')
sleep 0.5  # let it paint
import -window "$main" "$root/docs/main-window.png"

xdotool windowfocus --sync "$main"
xdotool key alt+f
sleep 0.3
xdotool key o
dialog=$(wait_for sh -c "xdotool search --onlyvisible --name '^KVT tool' | grep -vx '$main'")
xdotool windowfocus --sync "$dialog"
xdotool type --delay 10 sample.kvt
xdotool key alt+s
sleep 1  # the listing takes milliseconds; let the rows and the status line paint
import -window "$dialog" "$root/docs/job-dialog.png"

# Close the dialog, then the program through its menu.
xdotool key Escape
sleep 0.3
xdotool windowfocus --sync "$main"
xdotool key alt+f
sleep 0.3
xdotool key x
for _ in $(seq 1 50); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
echo "Wrote docs/main-window.png and docs/job-dialog.png"
