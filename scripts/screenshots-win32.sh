#!/usr/bin/env bash
# Takes the pictures of kvt.exe, the Win32 face: builds the win32 preset's
# kvt.exe and the GUI test's driver, runs them under Wine in a Wine desktop
# of its own on Xvfb (the driver starts kvt.exe, shows the main window,
# extracts a sample archive in the job dialog, then a 1 GiB member, stopped
# while it is written, and an archive of 2048 members that extraction
# refuses, with their Details) and captures each window from the X server
# into docs/win32-main-window.png, win32-job-dialog.png,
# win32-progress-1gib.png, win32-stopped-extraction.png and
# win32-details-2048.png.
# Wine draws the windows' frames itself in its desktop; no window manager runs.
# KVT_WIN32_BUILD names another build tree of the Windows side to use.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "${1:-}" != "--inside-xvfb" ]; then
  # MinGW-w64 and Wine as scripts/test-windows.sh installs them; Wine's own
  # fonts for the caption buttons.
  missing=()
  for p in mingw-w64 wine wine32:i386 fonts-wine xvfb xauth imagemagick; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    dpkg --print-foreign-architectures | grep -qx i386 || "${sudo[@]}" dpkg --add-architecture i386
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update -q
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -q \
      --no-install-recommends "${missing[@]}"
  fi
  if [ -n "${KVT_WIN32_BUILD:-}" ]; then
    cmake --build "$KVT_WIN32_BUILD" --target kvt kvt_gui_driver
  else
    cmake --preset win32 >/dev/null
    cmake --build --preset win32 --target kvt kvt_gui_driver
  fi
  exec timeout 300 xvfb-run -a -s "-screen 0 1024x768x24 -nolisten tcp" bash "$0" --inside-xvfb
fi

build=${KVT_WIN32_BUILD:-$root/build/win32}
work=$root/build/screenshots-win32
rm -rf "$work"
mkdir -p "$work"
win() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
log=$work/driver.log

# The build tree's prefix (made on first use), with Wine's own fonts in its
# Fonts folder: this Wine does not look for them where Debian puts them, and
# Marlett draws the caption buttons.
prefix=$build/wineprefix
bash tests/wine/run-wine.sh "$prefix" cmd /c exit >/dev/null
for font in /usr/share/wine/fonts/*.ttf; do
  [ -e "$prefix/drive_c/windows/Fonts/${font##*/}" ] || cp "$font" "$prefix/drive_c/windows/Fonts/"
done

# The desktop is 800 x 600: the job dialog shows maximized in it.
bash tests/wine/run-wine.sh "$prefix" explorer /desktop=kvtshots,800x600 \
  "$(win "$build/tests/win32gui/driver.exe")" --pose "$(win "$build/gui/win32/kvt.exe")" \
  "$(win "$work")" "$(win "$log")" >/dev/null &
wine_pid=$!

# Waits for the driver's "ready NAME left top width height", captures that
# part of the screen, and tells the driver to go on.
shoot() {
  local name=$1 line=
  for _ in $(seq 1 600); do
    line=$(grep -a "^ready $name " "$log" 2>/dev/null | tr -d '\r' || true)
    [ -n "$line" ] && break
    grep -aq '^win32gui:' "$log" 2>/dev/null && break
    sleep 0.1
  done
  if [ -z "$line" ]; then
    echo "screenshots-win32: the driver did not get to $name" >&2
    cat "$log" >&2 2>/dev/null || true
    exit 1
  fi
  read -r _ _ left top width height <<<"$line"
  # The Wine desktop lies at the X screen's origin.
  import -window root -crop "${width}x${height}+${left}+${top}" +repage "$root/docs/win32-$name.png"
  touch "$work/$name.taken"
}

shots=(main-window job-dialog progress-1gib stopped-extraction details-2048)
for shot in "${shots[@]}"; do shoot "$shot"; done
wait "$wine_pid" || true
grep -aq '^win32gui: .* 0 failed' "$log" || { cat "$log" >&2; exit 1; }
printf 'Wrote docs/win32-%s.png\n' "${shots[@]}"
