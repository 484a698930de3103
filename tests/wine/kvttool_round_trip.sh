#!/usr/bin/env bash
# kvttool.exe under Wine, as a Windows user runs it:
#  - creates an archive of a tree from a drive-letter filespec with "*.*",
#    lists it (-v and /V alike) and extracts it (-d= and the archive name
#    alone) back to the same tree, byte for byte;
#  - matches masks without case ("*.TXT" takes a.txt);
#  - refuses members with names Windows reserves (nul.txt, CON), names them
#    on standard error and writes the rest;
#  - writes line feeds only, on standard output and standard error.
# With the Linux build's kvttool (KVTTOOL) also: its listing of the archive
# kvttool.exe made is kvttool.exe's byte for byte, and both make the same
# archive of a one-member tree.
# Usage: kvttool_round_trip.sh RUN_WINE PREFIX KVTTOOL_EXE KVTTOOL SCRATCH
set -euo pipefail
run_wine=$1 prefix=$2 exe=$3 kvttool=$4 scratch=$5

rm -rf "$scratch"
mkdir -p "$scratch"
scratch=$(cd "$scratch" && pwd)
source "$(dirname "$0")/wine_path.sh"
fail() { echo "FAILED: $*"; exit 1; }
passed=0
pass() { echo "ok: $*"; passed=$((passed + 1)); }
# tool NAME ARGS...: kvttool.exe with standard output in NAME.out, standard
# error in NAME.err and the exit status in NAME.status, run in the scratch
# directory's "work".
tool() {
  local name=$1
  shift
  local status=0
  (cd "$scratch/work" && KVT_WINE_OUTPUT=raw bash "$run_wine" "$prefix" "$exe" "$@") \
    >"$scratch/$name.out" 2>"$scratch/$name.err" || status=$?
  echo "$status" >"$scratch/$name.status"
  if grep -q $'\r' "$scratch/$name.out" "$scratch/$name.err"; then
    fail "$name: a CR in the output"
  fi
}
expect_status() {
  [ "$(cat "$scratch/$1.status")" = "$2" ] ||
    fail "$1: exit status $(cat "$scratch/$1.status"), expected $2; standard error: $(cat "$scratch/$1.err")"
}

src=$scratch/src
mkdir -p "$src/docs/old" "$src/bin" "$scratch/work"
printf 'read me\r\n' >"$src/readme.txt"
: >"$src/empty.dat"
python3 -c 'import sys; sys.stdout.buffer.write(bytes(range(256)) * 9)' >"$src/bin/all bytes.bin"
printf 'guide\n%.0s' $(seq 1 300) >"$src/docs/Guide.TXT"
printf 'notes\n' >"$src/docs/old/notes"

tool create "$(win "$scratch/tree.kvt")" "-a=$(win "$src")\\*.*"
expect_status create 0
grep -qx '5 file(s) archived.' "$scratch/create.out" || fail "create: $(cat "$scratch/create.out")"
grep -qxF "Creating archive: $(win "$scratch/tree.kvt")" "$scratch/create.out" || fail "create: no start line"
grep -F "$(win "$src")\\docs\\old\\notes..." "$scratch/create.out" | grep -q '^Adding file #[1-5]: ' ||
  fail "create: the member's path is not joined with backslashes"
pass "kvttool.exe archived the tree of 5 files"

tool list "$(win "$scratch/tree.kvt")" -v
expect_status list 0
tool list_slash "$(win "$scratch/tree.kvt")" /V
cmp -s "$scratch/list.out" "$scratch/list_slash.out" || fail "-v and /V list differently"
[ "$(grep -c '^File Name   = ' "$scratch/list.out")" = 5 ] || fail "list: $(cat "$scratch/list.out")"
grep -qx 'File Name   = Guide.TXT' "$scratch/list.out" || fail "list: no Guide.TXT"
grep -qx 'Destination = /docs/old' "$scratch/list.out" || fail "list: no /docs/old"
pass "kvttool.exe listed it, with -v and /V alike"

tool extract "$(win "$scratch/tree.kvt")" "-d=$(win "$scratch/out")"
expect_status extract 0
grep -qx '5 file(s) extracted.' "$scratch/extract.out" || fail "extract: $(cat "$scratch/extract.out")"
diff -r "$src" "$scratch/out" || fail "-d= extracted other files than the tree"
tool here "$(win "$scratch/tree.kvt")"
expect_status here 0
diff -r "$src" "$scratch/work" || fail "the archive name alone extracted other files than the tree"
pass "kvttool.exe extracted it to the tree, into a directory and into the current one"

tool upper "$(win "$scratch/upper.kvt")" "-A=$(win "$src")\\*.TXT"
expect_status upper 0
grep -qx '2 file(s) archived.' "$scratch/upper.out" || fail "*.TXT: $(cat "$scratch/upper.out")"
pass "*.TXT took readme.txt and Guide.TXT"

# Members with names Windows reserves, between two that are fine.
python3 "$(dirname "$0")/../support/kvt_archive.py" archive \
  ok.txt '\' ok nul.txt '\' swallowed a.txt /CON below last.txt /docs last >"$scratch/reserved.kvt"
tool reserved "$(win "$scratch/reserved.kvt")" "-d=$(win "$scratch/reserved")"
expect_status reserved 1
grep -qx '2 file(s) extracted.' "$scratch/reserved.out" || fail "reserved: $(cat "$scratch/reserved.out")"
expected_err='kvttool: Z:*reserved.kvt: stored name "nul.txt" holds a name the system reserves (a device, or a name that ends in a dot or a blank); member #2 skipped
kvttool: Z:*reserved.kvt: stored name "/CON/a.txt" holds a name the system reserves (a device, or a name that ends in a dot or a blank); member #3 skipped'
mapfile -t want <<<"$expected_err"
mapfile -t got <"$scratch/reserved.err"
[ "${#got[@]}" = 2 ] || fail "reserved: standard error is: $(cat "$scratch/reserved.err")"
for i in 0 1; do
  # shellcheck disable=SC2053  # a glob on purpose: the archive's path
  [[ ${got[i]} == ${want[i]} ]] || fail "reserved: line $((i + 1)) is: ${got[i]}"
done
[ "$(cd "$scratch/reserved" && find . -type f | LC_ALL=C sort | tr '\n' ' ')" = "./docs/last.txt ./ok.txt " ] ||
  fail "reserved: the target holds $(cd "$scratch/reserved" && find . | tr '\n' ' ')"
pass "nul.txt and CON refused and named, the other members written"

if [ ! -x "$kvttool" ]; then
  echo "no kvttool of the Linux build at $kvttool: the comparison with it is left out"
else
  (cd "$scratch" && "$kvttool" tree.kvt -v) >"$scratch/linux-list.out"
  cmp "$scratch/linux-list.out" "$scratch/list.out" || fail "kvttool lists the archive otherwise than kvttool.exe"
  pass "kvttool (Linux) lists kvttool.exe's archive byte for byte as kvttool.exe does"

  one=$scratch/one
  mkdir -p "$one/docs"
  printf 'the only member\n' >"$one/docs/only.txt"
  "$kvttool" "$scratch/one-linux.kvt" "-a=$one/*" >/dev/null
  tool one "$(win "$scratch/one-windows.kvt")" "-a=$(win "$one")\\*.*"
  expect_status one 0
  cmp "$scratch/one-linux.kvt" "$scratch/one-windows.kvt" || fail "the archives of one member differ"
  pass "kvttool and kvttool.exe made the same archive of one member"
fi
echo "kvttool_round_trip: $passed passed, 0 failed"
