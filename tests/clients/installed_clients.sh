#!/usr/bin/env bash
# Outside programs against the INSTALLED library: installs the library of the
# current build into a fresh temporary prefix, then, by MODE:
#   pkgconfig       pkg-config, pointed at the prefix, names the prefix in
#                   its flags (what a plain `cc $(pkg-config ...)` relies on)
#   c_client        compiles c_client/c_client.c with the flags of pkg-config
#                   and runs it against the installed library
#   cmake_consumer  configures cmake_consumer/ with find_package(kvtunit),
#                   builds it and runs it
#   python          imports the installed Python module with PYTHONPATH
#                   alone (no LD_LIBRARY_PATH, no KVTUNIT_LIBRARY): it finds
#                   the library installed with it, creates, lists and
#                   extracts an archive
# Usage: installed_clients.sh MODE CMAKE LIBRARY_BUILD_DIR CLIENTS_SOURCE_DIR [SANITIZER_FLAGS]
# LIBRARY_BUILD_DIR: the build directory of library/, whose install rules
# (library, header, pkg-config file, CMake package, Python module) are run
# alone, so the
# rest of the build need not be complete.
# SANITIZER_FLAGS: the sanitizer options the build was made with, given to
# the clients too (a sanitized library needs its runtime in the program).
set -euo pipefail
mode=$1
cmake=$2
build_dir=$3
source_dir=$4
san_flags=${5:-}

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvtunit-clients.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix
"$cmake" --install "$build_dir" --prefix "$prefix" >"$scratch/install.log" ||
  { cat "$scratch/install.log"; exit 1; }

pc=$(find "$prefix" -name kvtunit.pc -path '*/pkgconfig/*' | head -n 1)
[ -n "$pc" ] || { echo "no kvtunit.pc installed below $prefix"; exit 1; }
lib=$(find "$prefix" -name 'libkvtunit.so.6' | head -n 1)
[ -n "$lib" ] || { echo "no libkvtunit.so.6 installed below $prefix"; exit 1; }
libdir=$(dirname "$lib")
[ -f "$prefix/include/kvtunit.h" ] || { echo "no kvtunit.h installed below $prefix/include"; exit 1; }
export PKG_CONFIG_PATH
PKG_CONFIG_PATH=$(dirname "$pc")

# The library a client program resolves, run as the test runs it (with
# LD_LIBRARY_PATH as given in the environment of this function).
check_loaded_from_prefix() {
  local loaded
  loaded=$(ldd "$1" | awk '$1 ~ /^libkvtunit/ { print $3 }')
  case $loaded in
    "$libdir"/*) ;;
    *) echo "$1 resolves libkvtunit to '$loaded', not to $libdir"; exit 1 ;;
  esac
}

case $mode in
  pkgconfig)
    # Flags as a client takes them, with no help beyond PKG_CONFIG_PATH.
    cflags=$(pkg-config --cflags kvtunit)
    libs=$(pkg-config --libs kvtunit)
    echo "pkg-config --cflags: $cflags"
    echo "pkg-config --libs:   $libs"
    # The directories named by -I and -L, resolved (a relocatable file may
    # spell them through its own location).
    dirs_of() {
      local word
      for word in $2; do
        [[ $word == "$1"* ]] && realpath -m "${word#"$1"}"
      done
      return 0
    }
    status=0
    dirs_of -I "$cflags" | grep -qxF "$(realpath "$prefix/include")" ||
      { echo "--cflags does not name $prefix/include"; status=1; }
    dirs_of -L "$libs" | grep -qxF "$(realpath "$libdir")" ||
      { echo "--libs does not name $libdir"; status=1; }
    [[ " $libs " == *" -lkvtunit "* ]] || { echo "--libs lacks -lkvtunit"; status=1; }
    if [ $status -ne 0 ]; then
      echo "kvtunit.pc installed at $pc:"
      cat "$pc"
    fi
    exit $status
    ;;
  c_client)
    # shellcheck disable=SC2046,SC2086
    "${CC:-cc}" -std=c11 -Wall -Wextra -Werror $san_flags \
      "$source_dir/c_client/c_client.c" -o "$scratch/c_client" \
      $(pkg-config --cflags --libs kvtunit)
    LD_LIBRARY_PATH=$libdir check_loaded_from_prefix "$scratch/c_client"
    mkdir "$scratch/run"
    LD_LIBRARY_PATH=$libdir "$scratch/c_client" "$scratch/run"
    ;;
  cmake_consumer)
    "$cmake" -S "$source_dir/cmake_consumer" -B "$scratch/consumer" -G Ninja \
      -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DCMAKE_C_FLAGS="$san_flags" >"$scratch/configure.log" ||
      { cat "$scratch/configure.log"; exit 1; }
    grep -q "kvtunit_DIR:PATH=$prefix/" "$scratch/consumer/CMakeCache.txt" ||
      { echo "find_package(kvtunit) did not find the package below $prefix"; exit 1; }
    "$cmake" --build "$scratch/consumer"
    LD_LIBRARY_PATH= check_loaded_from_prefix "$scratch/consumer/kvtunit_consumer"
    mkdir "$scratch/run"
    # The imported target's location is absolute: the build's run path finds it.
    "$scratch/consumer/kvtunit_consumer" "$scratch/run"
    ;;
  python)
    module=$(find "$prefix" -name kvtunit.py | head -n 1)
    [ -n "$module" ] || { echo "no kvtunit.py installed below $prefix"; exit 1; }
    mkdir "$scratch/run"
    cd "$scratch/run"
    env -u LD_LIBRARY_PATH -u KVTUNIT_LIBRARY PYTHONPATH="$(dirname "$module")" \
      python3 - "$libdir" <<'PY'
import os, sys
import kvtunit
libdir = sys.argv[1]
os.makedirs("tree/docs")
for name, text in (("tree/a.txt", "alpha\n"), ("tree/docs/b.txt", "beta\n" * 500)):
    with open(name, "w") as f:
        f.write(text)
assert kvtunit.create("t.kvt", "tree/*") == 2
header, members = kvtunit.list_archive("t.kvt")
assert sorted((m.destination, m.name, m.size) for m in members) == [
    ("/docs", "b.txt", 2500), ("\\", "a.txt", 6)], members
os.mkdir("out")
assert kvtunit.extract("t.kvt", "out") == 2
assert open("out/docs/b.txt").read() == "beta\n" * 500
loaded = [line.split()[-1] for line in open("/proc/self/maps") if "libkvtunit" in line]
assert loaded and os.path.realpath(loaded[0]).startswith(os.path.realpath(libdir) + "/"), loaded
print("python: created, listed and extracted with", loaded[0])
PY
    ;;
  *)
    echo "unknown mode: $mode"
    exit 2
    ;;
esac
