#!/usr/bin/env bash
# Checks the Debian packages made by `cpack --preset package`, as a user and
# a packager meet them:
#   - each package holds what it should, with the dependencies dpkg-shlibdeps
#     found, and the library's shlibs and ldconfig trigger;
#   - each names the license, BSD-2-Clause, in its machine-readable copyright
#     file, with the license's text;
#   - lintian reports no error;
#   - unpacked into a scratch root (dpkg -x), kvttool creates, lists and
#     extracts an archive, and a C program built against the root's header and
#     pkg-config file runs against the root's library;
#   - the desktop files pass desktop-file-validate and appstreamcli, and with
#     the root's share/ as XDG_DATA_HOME, xdg-mime says a .kvt file is
#     application/x-kvt and kvt.desktop opens it.
# Usage: check_debs.sh PACKAGE_DIR SOURCE_DIR
set -euo pipefail
packages=$(realpath "$1")
source_dir=$(realpath "$2")

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvt-debs.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }

version=$(sed -n 's/^project(kvt VERSION \([0-9.]*\) .*/\1/p' "$source_dir/CMakeLists.txt")
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
deb() {
  local package_arch=$arch
  [ "$1" = python3-kvtunit ] && package_arch=all
  printf '%s/%s_%s-1_%s.deb' "$packages" "$1" "$version" "$package_arch"
}

# What each package must hold (paths below /usr), and what it must depend on.
declare -A holds=(
  [kvttool]="bin/kvttool share/man/man1/kvttool.1.gz"
  [kvt]="bin/kvt share/applications/kvt.desktop share/mime/packages/kvt.xml
         share/metainfo/org.kvtarchiver.kvt.metainfo.xml share/icons/hicolor/scalable/apps/kvt.svg
         share/man/man1/kvt.1.gz"
  [libkvtunit6]="lib/$multiarch/libkvtunit.so.6 lib/$multiarch/libkvtunit.so.6.0.0"
  [libkvtunit-dev]="include/kvtunit.h lib/$multiarch/libkvtunit.so
                    lib/$multiarch/pkgconfig/kvtunit.pc lib/$multiarch/cmake/kvtunit/kvtunitConfig.cmake
                    share/man/man3/kvtunit.3.gz"
  [python3-kvtunit]="lib/python3/dist-packages/kvtunit.py"
)
declare -A depends_on=(
  [kvttool]="libc6"
  [kvt]="libc6 libqt6widgets6"
  [libkvtunit6]="libc6 libstdc++6"
  [libkvtunit-dev]="libkvtunit6"
  [python3-kvtunit]="python3:any libkvtunit6"
)
for package in "${!holds[@]}"; do
  file=$(deb "$package")
  [ -f "$file" ] || { fail "no package $file"; continue; }
  [ "$(dpkg-deb -f "$file" Package)" = "$package" ] || fail "$file is not the package $package"
  contents=$(dpkg-deb -c "$file" | awk '{ print $6 }')
  for path in ${holds[$package]} share/doc/$package/copyright share/doc/$package/changelog.Debian.gz; do
    grep -qxF "./usr/$path" <<<"$contents" || fail "$package lacks /usr/$path"
  done
  # Nothing outside /usr, and no directory closed to others.
  grep -v '^\./usr/' <<<"$contents" | grep -vxF './' && fail "$package installs outside /usr"
  dpkg-deb -c "$file" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" { print }' | grep . &&
    fail "$package has directories that are not 0755"
  copyright=$(dpkg-deb --fsys-tarfile "$file" | tar -xO "./usr/share/doc/$package/copyright" || true)
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' <<<"$copyright" &&
    [ "$(grep -cx 'License: BSD-2-Clause' <<<"$copyright")" = 2 ] &&
    grep -q '^ Redistribution and use in source and binary forms' <<<"$copyright" ||
    fail "$package's copyright file does not give the BSD-2-Clause license"
  depends=$(dpkg-deb -f "$file" Depends)
  for needed in ${depends_on[$package]}; do
    tr ',' '\n' <<<"$depends" | sed 's/^ *//; s/ .*//' | grep -qxF "$needed" || fail "$package does not depend on $needed: $depends"
  done
done
[ "$(dpkg-deb -f "$(deb libkvtunit-dev)" Depends)" = "libkvtunit6 (= $version-1)" ] ||
  fail "libkvtunit-dev does not depend on exactly its libkvtunit6"
dpkg-deb -f "$(deb kvttool)" Depends | grep -q qt6 && fail "kvttool depends on Qt"
dpkg-deb --ctrl-tarfile "$(deb libkvtunit6)" | tar -xO ./shlibs | grep -qxF "libkvtunit 6 libkvtunit6 (>= $version-1)" ||
  fail "libkvtunit6 has no shlibs line for libkvtunit 6"
dpkg-deb --ctrl-tarfile "$(deb libkvtunit6)" | tar -xO ./triggers | grep -qx "activate-noawait ldconfig" ||
  fail "libkvtunit6 does not trigger ldconfig"

echo "--- lintian"
debs=()
for package in "${!holds[@]}"; do debs+=("$(deb "$package")"); done
lintian --tag-display-limit 0 "${debs[@]}" >"$scratch/lintian.log" 2>&1 || true
grep -v 'running with root privileges' "$scratch/lintian.log" || true
grep -q '^E: ' "$scratch/lintian.log" && fail "lintian reports errors"

echo "--- unpacked into a scratch root"
root=$scratch/root
for package in "${!holds[@]}"; do dpkg -x "$(deb "$package")" "$root"; done
mkdir -p "$scratch/work/tree/sub" "$scratch/work/out"
printf 'one\n' >"$scratch/work/tree/a.txt"
printf 'two\n' >"$scratch/work/tree/sub/b.txt"
(
  cd "$scratch/work"
  "$root/usr/bin/kvttool" t.kvt -a="tree/*.txt" >create.log
  "$root/usr/bin/kvttool" t.kvt -v >list.log
  "$root/usr/bin/kvttool" t.kvt -d=out >extract.log
) || fail "the unpacked kvttool failed"
grep -q 'a.txt' "$scratch/work/list.log" && grep -q 'b.txt' "$scratch/work/list.log" ||
  fail "the unpacked kvttool's listing lacks the members"
diff -r "$scratch/work/tree" "$scratch/work/out" || fail "the extracted tree differs"

libdir=$root/usr/lib/$multiarch
export PKG_CONFIG_PATH=$libdir/pkgconfig
# shellcheck disable=SC2046
"${CC:-cc}" -std=c11 -Wall -Wextra -Werror "$source_dir/tests/clients/c_client/c_client.c" \
  -o "$scratch/c_client" $(pkg-config --cflags --libs kvtunit) || fail "the C client does not build"
loaded=$(LD_LIBRARY_PATH=$libdir ldd "$scratch/c_client" | awk '$1 ~ /^libkvtunit/ { print $3 }')
[[ $loaded == "$libdir"/* ]] || fail "the C client loads libkvtunit from '$loaded', not from the root"
mkdir "$scratch/client"
LD_LIBRARY_PATH=$libdir "$scratch/c_client" "$scratch/client" || fail "the C client failed"

# The Python module finds the root's library from where it lies, with no
# environment variable to help.
mkdir "$scratch/python"
(
  cd "$scratch/python"
  env -u LD_LIBRARY_PATH -u KVTUNIT_LIBRARY PYTHONPATH="$root/usr/lib/python3/dist-packages" \
    python3 - "$scratch/work/t.kvt" "$libdir" <<'PY'
import os, sys
import kvtunit
archive, libdir = sys.argv[1], sys.argv[2]
header, members = kvtunit.list_archive(archive)
assert sorted(m.name for m in members) == ["a.txt", "b.txt"], members
assert kvtunit.extract(archive, ".") == 2
assert open(os.path.join("sub", "b.txt")).read() == "two\n"
loaded = [line.split()[-1] for line in open("/proc/self/maps") if "libkvtunit" in line]
assert loaded and loaded[0].startswith(libdir + "/"), loaded
print("python3-kvtunit: listed and extracted with", loaded[0])
PY
) || fail "the unpacked Python module failed"

echo "--- desktop files"
desktop-file-validate "$root/usr/share/applications/kvt.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/org.kvtarchiver.kvt.metainfo.xml" ||
  fail "appstreamcli validate"
grep -qx 'Exec=kvt %f' "$root/usr/share/applications/kvt.desktop" || fail "the desktop entry does not pass the file"
xdg=$scratch/xdg
mkdir -p "$xdg/mime/packages" "$xdg/applications"
cp "$root/usr/share/mime/packages/kvt.xml" "$xdg/mime/packages/"
cp "$root/usr/share/applications/kvt.desktop" "$xdg/applications/"
XDG_DATA_HOME=$xdg update-mime-database "$xdg/mime"
update-desktop-database "$xdg/applications"
: >"$scratch/x.kvt"
type=$(cd "$scratch" && env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION XDG_DATA_HOME="$xdg" \
  XDG_CONFIG_HOME="$scratch/config" xdg-mime query filetype x.kvt)
[ "$type" = "application/x-kvt" ] || fail "xdg-mime query filetype x.kvt says '$type'"
default=$(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION XDG_DATA_HOME="$xdg" \
  XDG_CONFIG_HOME="$scratch/config" xdg-mime query default application/x-kvt)
[ "$default" = "kvt.desktop" ] || fail "xdg-mime query default application/x-kvt says '$default'"
echo "xdg-mime: x.kvt is $type, opened by $default"

if [ $failures -ne 0 ]; then
  echo "$failures check(s) of the Debian packages failed" >&2
  exit 1
fi
echo "The Debian packages passed every check."
