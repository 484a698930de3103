#!/usr/bin/env bash
# Takes the pictures of kvt shown in the README: builds kvt and kvttool, makes
# a sample archive, runs kvt under Xvfb, drives it from the keyboard with
# xdotool (File > Open, type the archive's name, Start) and captures the real
# windows from the X server into docs/main-window.png and docs/job-dialog.png.
# Then extracts an archive holding a 1 GiB member (from a sparse file): once
# stopped with Escape (docs/stopped-extraction.png), once caught mid-job
# (docs/progress-1gib.png); and extracts 2048 members that all fail, with
# their Details open (docs/details-2048.png).
# Then installs kvt into a scratch prefix, asks xdg-mime what a .kvt file is
# and which program opens it (with the prefix's share/ as XDG_DATA_HOME), and
# runs the installed `kvt sample.kvt`, as a file manager would, into
# docs/open-archive.png. No window manager runs, so the job dialog shows at
# its normal size.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "${1:-}" != "--inside-xvfb" ]; then
  bash scripts/install-deps.sh xvfb xauth x11-apps imagemagick xdotool xdg-utils \
    libfile-mimeinfo-perl shared-mime-info desktop-file-utils
  cmake --preset default >/dev/null
  cmake --build --preset default --target kvt kvttool
  # The installed program below needs its manual page (made when gzip is there).
  if ninja -C build/default -t targets all | grep -q '^man_kvt\.1:'; then
    cmake --build --preset default --target man_kvt.1
  fi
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

# Waits until the process has gone, up to five seconds.
wait_gone() {
  for _ in $(seq 1 50); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# The job dialog of a new kvt, for File > Extract with the archive and the
# target typed in (Enter in the target's edit starts it). Sets pid and dialog.
extract_dialog() {
  "$kvt" >>"$work/kvt.log" 2>&1 &
  pid=$!
  main=$(wait_for xdotool search --onlyvisible --name '^KVT tool')
  xdotool windowfocus --sync "$main"
  xdotool key alt+f
  sleep 0.3
  xdotool key e
  dialog=$(wait_for sh -c "xdotool search --onlyvisible --name '^KVT tool' | grep -vx '$main'")
  xdotool windowfocus --sync "$dialog"
  xdotool key ctrl+a
  xdotool type --delay 5 "$1"
  xdotool key Tab ctrl+a
  xdotool type --delay 5 "$2"
  sleep 0.2
}

quit_kvt() {
  kill "$pid" 2>/dev/null || true
  wait_gone "$pid" || kill -9 "$pid" 2>/dev/null || true
}

# An archive with a 1 GiB member among small ones, made from a sparse file.
mkdir -p big/data
truncate -s 1G big/data/big.bin
for i in $(seq 1 12); do printf 'small file %d\n' "$i" > "big/data/small$i.txt"; done
"$kvttool" big.kvt -a=big/data/* >/dev/null
rm -f big/data/big.bin

# Stopped: Escape while the 1 GiB member is being written; the members after
# it are not extracted, and the status line tells what was done.
mkdir -p out-stopped
extract_dialog big.kvt out-stopped
xdotool key Return
sleep 0.15
xdotool key Escape
sleep 3  # the member being written is finished; the status line paints
import -window "$dialog" "$root/docs/stopped-extraction.png"
quit_kvt
rm -rf out-stopped

# Mid-job: the program is held (SIGSTOP) while it writes the 1 GiB member, so
# that the capture shows the bar as it last painted it, then let go.
mkdir -p out-progress
extract_dialog big.kvt out-progress
xdotool key Return
sleep 0.35
kill -STOP "$pid"
import -window "$dialog" "$root/docs/progress-1gib.png"
kill -CONT "$pid"
sleep 3
quit_kvt
rm -rf out-progress big.kvt

# 2048 problems: every member lies under the directory "d", and the target
# holds a plain file of that name, so no member's file can be made.
mkdir -p many/d blocked
(cd many/d && for i in $(seq -w 1 2048); do printf '%s\n' "$i" > "m$i.txt"; done)
"$kvttool" many.kvt -a=many/* >/dev/null
: > blocked/d
extract_dialog many.kvt blocked
xdotool key Return
sleep 3  # 2048 failures take well under a second
xdotool key alt+d
details=$(wait_for sh -c "xdotool search --onlyvisible --pid '$pid' | grep -vx '$main' | grep -vx '$dialog'")
sleep 0.5
import -window "$details" "$root/docs/details-2048.png"
xdotool key Escape
quit_kvt

# The installed program, as the desktop starts it for a .kvt file.
prefix=$work/prefix
cmake --install "$root/build/default" --component gui --prefix "$prefix" >/dev/null
export XDG_DATA_HOME=$prefix/share XDG_CONFIG_HOME=$work/config
unset XDG_CURRENT_DESKTOP DESKTOP_SESSION
update-mime-database "$XDG_DATA_HOME/mime"
update-desktop-database "$XDG_DATA_HOME/applications"
echo "xdg-mime query filetype sample.kvt: $(xdg-mime query filetype sample.kvt)"
echo "xdg-mime query default application/x-kvt: $(xdg-mime query default application/x-kvt)"
"$prefix/bin/kvt" sample.kvt >"$work/kvt-open.log" 2>&1 &
pid=$!
# Both windows show; the job dialog, made after the main window, comes last.
dialog=$(wait_for sh -c "xdotool search --onlyvisible --name '^KVT tool' | sed -n 2p")
sleep 1  # the rows and the status line paint
import -window "$dialog" "$root/docs/open-archive.png"
kill "$pid"
echo "Wrote docs/main-window.png, docs/job-dialog.png, docs/stopped-extraction.png,"
echo "docs/progress-1gib.png, docs/details-2048.png and docs/open-archive.png"
