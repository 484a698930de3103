#!/usr/bin/env bash
# kvttool.exe on a Windows console: Wine makes one of a terminal, here the
# pseudo-terminal that script(1) gives it. Names with control bytes are shown
# escaped on the console ("\x1b") and go out unchanged to a file, standard
# output and standard error each decided on its own, as on Linux.
# Usage: kvttool_console.sh PREFIX KVTTOOL_EXE SCRATCH
set -euo pipefail
prefix=$1 exe=$2 scratch=$3

rm -rf "$scratch"
mkdir -p "$scratch"
cd "$scratch"
export WINEPREFIX=$prefix WINEARCH=${KVT_WINE_ARCH:-win32} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
fail() { echo "FAILED: $*"; exit 1; }
passed=0
pass() { echo "ok: $*"; passed=$((passed + 1)); }
archive() { python3 -S "$(dirname "$0")/../support/kvt_archive.py" archive "$@"; }

# A listing shows the names on standard output; an extraction names the
# member it refuses on standard error.
archive $'title\e]0;pwned\a.txt' '\' 1 $'clear\e[2J.txt' '\' 22 >names.kvt
archive ok.txt '\' ok $'a\e[2Jb/c' '\' refused >unsafe.kvt
# on_console NAME COMMAND: runs COMMAND (a shell command line) on a fresh
# console; what the console showed goes to NAME.tty.
on_console() {
  timeout 120 script -qec "$2" /dev/null >"$1.tty" </dev/null || true
}
shown_title='title\x1b]0;pwned\x07.txt'
shown_clear='clear\x1b[2J.txt'
shown_unsafe='a\x1b[2Jb/c'

on_console both-list "wine '$exe' names.kvt -v"
grep -qF "File Name   = $shown_title" both-list.tty && grep -qF "File Name   = $shown_clear" both-list.tty ||
  fail "the listing on the console does not show the names escaped:"$'\n'"$(cat -v both-list.tty)"
pass "a listing on the console shows the names escaped"

on_console file-list "wine '$exe' names.kvt -v >list.txt"
grep -qxF "File Name   = "$'title\e]0;pwned\a.txt' list.txt && grep -qxF "File Name   = "$'clear\e[2J.txt' list.txt ||
  fail "the listing to a file does not hold the names as stored:"$'\n'"$(cat -v list.txt)"
grep -qF 'pwned' file-list.tty && fail "the listing went to the console too"
grep -q $'\r' list.txt && fail "the listing to a file holds a CR"
pass "a listing to a file holds the names as stored, with line feeds only"

on_console both-extract "wine '$exe' unsafe.kvt -d=out1"
grep -qF "stored name \"$shown_unsafe\"" both-extract.tty ||
  fail "standard error on the console does not show the name escaped:"$'\n'"$(cat -v both-extract.tty)"
pass "standard error on the console shows the name escaped"

on_console file-extract "wine '$exe' unsafe.kvt -d=out2 2>errors.txt"
grep -qF "stored name \"a"$'\e[2J'"b/c\"" errors.txt ||
  fail "standard error to a file does not hold the name as stored:"$'\n'"$(cat -v errors.txt)"
grep -qF '1 file(s) extracted.' file-extract.tty || fail "standard output did not reach the console"
pass "standard error to a file holds the name as stored while standard output is on the console"

[ -f out1/ok.txt ] && [ -f out2/ok.txt ] || fail "the member that is fine was not extracted"
echo "kvttool_console: $passed passed, 0 failed"
