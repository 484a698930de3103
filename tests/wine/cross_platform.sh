#!/usr/bin/env bash
# Archives move between the builds. From one tree:
#  - kvttool (Linux) and kvtunit.dll (under Wine) make archives with the same
#    members, byte for byte once the members are put in one order (each
#    platform walks a directory in its own order); an archive of one member is
#    the same file from both;
#  - the archive that kvttool made extracts through kvtunit.dll to the tree,
#    and the one that kvtunit.dll made extracts through kvttool to the tree.
# Usage: cross_platform.sh RUN_WINE PREFIX KVTUNIT_CLI KVTUNIT_DLL KVTTOOL SCRATCH
# Exits 77 (skipped) when the Linux build's kvttool is not there.
set -euo pipefail
run_wine=$1 prefix=$2 cli=$3 dll=$4 kvttool=$5 scratch=$6

if [ ! -x "$kvttool" ]; then
  echo "SKIPPED: no kvttool of the Linux build at $kvttool; build the default preset first"
  exit 77
fi

rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
source "$(dirname "$0")/wine_path.sh"
dll() { "$run_wine" "$prefix" "$cli" "$(win "$dll")" "$@"; }
fail() { echo "FAILED: $*"; exit 1; }

# A tree with every byte value, an empty file, several blocks, names with
# blanks and dots, a dot file (hidden under Windows) and two levels.
src=$scratch/src
python3 - "$src" <<'EOF'
import os, sys
root = sys.argv[1]
def put(rel, data):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
put("readme.txt", b"read me\r\n")
put("empty.dat", b"")
put(".profile", b"hidden\n")
put("bin/all bytes.bin", bytes(range(256)) * 9)
put("bin/blocks.dat", bytes((i * 7 + i // 251) & 0xFF for i in range(5000)))
put("docs/guide.v1.txt", b"guide\n" * 300)
put("docs/old/notes", b"n" * 1024)
os.makedirs(os.path.join(root, "empty dir"), exist_ok=True)
EOF
one=$scratch/one
mkdir -p "$one/docs"
printf 'the only member\n' > "$one/docs/only.txt"

# Members of an archive, checked for the writer's layout, in one order.
canonical() {
  python3 - "$1" <<'EOF'
import struct, sys
data = open(sys.argv[1], "rb").read()
count, compression, start, reserved = struct.unpack_from("<4I", data, 0)
assert (compression, start, reserved) == (1, 16 + 53 * count, 0), "header"
members, at = [], start
for i in range(count):
    e = data[16 + 53 * i: 16 + 53 * (i + 1)]
    name, size, dest, number = e[:30], struct.unpack_from("<I", e, 30)[0], e[34:49], struct.unpack_from("<I", e, 49)[0]
    assert number == i + 1, "numbers run 1 to FileCount"
    members.append((dest, name, size, data[at:at + size]))
    at += size
assert data[at:] == b"\x26\x0d\x80\x0b", "the trailer follows the last member"
for dest, name, size, body in sorted(members):
    print(dest.rstrip(b"\0").decode(), name.rstrip(b"\0").decode(), size, body.hex())
EOF
}

# Directories first: extraction makes one level of a member's directory.
tree_dirs() { (cd "$src" && find . -mindepth 1 -type d) | while read -r d; do mkdir -p "$1/$d"; done; }

"$kvttool" "$scratch/linux.kvt" "-a=$src/*" > "$scratch/kvttool-create.txt" || fail "kvttool -a: $?"
dll create "$(win "$scratch/windows.kvt")" "$(win "$src")\\*.*" | tee "$scratch/dll-create.txt"
grep -qx 'CreateKVT: 7' "$scratch/dll-create.txt" || fail "kvtunit.dll did not archive the 7 files"
canonical "$scratch/linux.kvt" > "$scratch/linux.members"
canonical "$scratch/windows.kvt" > "$scratch/windows.members"
[ "$(wc -l < "$scratch/linux.members")" -eq 7 ] || fail "kvttool did not archive the 7 files"
cmp "$scratch/linux.members" "$scratch/windows.members" || fail "the two archives hold different members"
echo "same 7 members from kvttool and kvtunit.dll"

"$kvttool" "$scratch/one-linux.kvt" "-a=$one/*" > /dev/null || fail "kvttool -a (one member): $?"
dll create "$(win "$scratch/one-windows.kvt")" "$(win "$one")\\*.*"
cmp "$scratch/one-linux.kvt" "$scratch/one-windows.kvt" || fail "the archives of one member differ"
echo "the archives of one member are the same file"

tree_dirs "$scratch/from-linux"
dll extract "$(win "$scratch/linux.kvt")" "$(win "$scratch/from-linux")" | tee "$scratch/dll-extract.txt"
grep -qx 'ExtractKVT: 7' "$scratch/dll-extract.txt" || fail "kvtunit.dll did not extract the 7 members"
diff -r "$src" "$scratch/from-linux" || fail "kvtunit.dll extracted other files than the tree"
echo "kvttool's archive extracts through kvtunit.dll to the tree"

tree_dirs "$scratch/from-windows"
"$kvttool" "$scratch/windows.kvt" "-d=$scratch/from-windows" > "$scratch/kvttool-extract.txt" ||
  fail "kvttool -d: $?"
diff -r "$src" "$scratch/from-windows" || fail "kvttool extracted other files than the tree"
echo "kvtunit.dll's archive extracts through kvttool to the tree"
echo "cross_platform: 4 passed, 0 failed"
