#!/usr/bin/env bash
# kvt.exe driven from the keyboard alone, as a user would, under Wine on
# Xvfb: File > Extract, the archive's name typed into the focused Edit1,
# Alt+S (into the default destination ExeDir\tmp), Escape; File > New,
# Alt+S (the program's own directory into ExeDir\project1.kvt), Escape;
# File > Exit. Then it lists what landed on disk. Needs the win32 and
# default builds (scripts/test-windows.sh, cmake --build --preset default).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "${1:-}" != "--inside-xvfb" ]; then
  bash scripts/install-deps.sh xvfb xauth xdotool
  exec timeout 180 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" --inside-xvfb
fi

build=$root/build/win32
kvttool=$root/build/default/console/kvttool
work=$root/build/win32-keyboard
rm -rf "$work"
mkdir -p "$work/app" "$work/sample"
cp "$build/gui/win32/kvt.exe" "$work/app/"
printf 'one\n' >"$work/app/one.txt"
printf 'two two\n' >"$work/app/two.txt"
printf 'alpha\n' >"$work/sample/a.txt"
printf 'beta\n' >"$work/sample/b.txt"
(cd "$work" && "$kvttool" sample.kvt '-a=sample/*' >/dev/null)
win() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }

bash tests/wine/run-wine.sh "$build/wineprefix" explorer /desktop=kvtkeys,800x600 \
  "$(win "$work/app/kvt.exe")" >/dev/null 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT
sleep 6                                   # Wine's desktop and the main window
xdotool mousemove 200 12 click 1          # the main window's caption: it takes the keyboard
sleep 0.5
xdotool key alt+f; sleep 0.5; xdotool key e; sleep 1.5
xdotool type --delay 20 "$(win "$work/sample.kvt")"
xdotool key alt+s; sleep 2
xdotool key Escape; sleep 1
xdotool key alt+f; sleep 0.5; xdotool key n; sleep 1.5
xdotool key alt+s; sleep 3
xdotool key Escape; sleep 1
xdotool key alt+f; sleep 0.5; xdotool key x; sleep 2

echo "ExeDir\\tmp after File > Extract, Alt+S:"
ls "$work/app/tmp"
echo "ExeDir\\project1.kvt after File > New, Alt+S:"
"$kvttool" "$work/app/project1.kvt" -v | grep -e '^File Name' -e '^Destination'
