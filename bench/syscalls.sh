#!/usr/bin/env bash
# Counts the system calls (strace -f -c) that kvttool and GNU tar make on W1,
# 2000 files of 4 KiB: create, extract into an empty target, and re-extract
# over the complete extraction. Prints a markdown table; with --output FILE
# it also puts the table between the syscalls:begin/end markers of FILE
# (appended at the end when the markers are missing).
# Usage: bench/syscalls.sh [--kvttool PATH] [--output FILE]
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
export PYTHONDONTWRITEBYTECODE=1  # bench.py is imported; keep bench/ free of __pycache__

kvttool=build/default/console/kvttool
output=
while [ $# -gt 0 ]; do
  case $1 in
    --kvttool) kvttool=$2; shift 2 ;;
    --kvttool=*) kvttool=${1#*=}; shift ;;
    --output) output=$2; shift 2 ;;
    --output=*) output=${1#*=}; shift ;;
    *) echo "usage: bench/syscalls.sh [--kvttool PATH] [--output FILE]" >&2; exit 2 ;;
  esac
done
kvttool=$(realpath "$kvttool")
[ -z "$output" ] || output=$(realpath "$output")
[ -x "$kvttool" ] || { echo "syscalls.sh: no kvttool at $kvttool" >&2; exit 2; }

bash scripts/install-deps.sh strace tar diffutils

work=$(mktemp -d /dev/shm/kvt-syscalls-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir "$work/src" "$work/counts"
python3 -c 'import sys; sys.path.insert(0, "bench"); import bench; bench.make_w1(sys.argv[1])' \
  "$work/src"
cd "$work"

count() {  # count NAME COMMAND...: system calls of the command, by name, into counts/NAME
  strace -f -c -U name,calls,errors -S calls -o "counts/$1" "${@:2}" >/dev/null
}

count "kvttool create" "$kvttool" a.kvt '-a=src/*'
mkdir out
count "kvttool extract" "$kvttool" a.kvt -d=out
diff -r src out
count "kvttool re-extract" "$kvttool" a.kvt -d=out
diff -r src out

count "GNU tar create" tar -cf a.tar -C src .
rm -rf out && mkdir out
count "GNU tar extract" tar -xf a.tar -C out
diff -r src out
count "GNU tar re-extract" tar -xf a.tar -C out
diff -r src out

python3 - "$repo/bench" "$output" <<'EOF'
import os
import sys

sys.path.insert(0, sys.argv[1])
import bench

FILES = 2000
SHOWN = 20  # calls made at least once per directory of W1; fewer are start-up


def counts(path):
    """{system call: (calls, failed calls)} from strace's summary, whose rows
    are 'name calls [errors]'."""
    calls = {}
    with open(path) as f:
        for line in f:
            fields = line.split()
            if len(fields) in (2, 3) and fields[1].isdigit() and fields[0] != "total":
                calls[fields[0]] = (int(fields[1]), int(fields[2]) if len(fields) == 3 else 0)
    return calls


def shown(name, n, failed):
    return f"{name} {n}" + (f" ({failed} failed)" if failed else "")


lines = ["| operation | tool | system calls | per file | most frequent |",
         "|---|---|---|---|---|"]
for op in ("create", "extract", "re-extract"):
    for tool in ("kvttool", "GNU tar"):
        calls = counts(os.path.join("counts", f"{tool} {op}"))
        total = sum(n for n, _ in calls.values())
        top = sorted((item for item in calls.items() if item[1][0] >= SHOWN),
                     key=lambda item: (-item[1][0], item[0]))
        lines.append(f"| {op} | {tool} | {total} | {total / FILES:.1f} | " +
                     ", ".join(shown(name, n, failed) for name, (n, failed) in top) + " |")
table = ("System calls on W1 (2000 files of 4 KiB on tmpfs), counted by `bench/syscalls.sh` "
         "with `strace -f -c`; re-extract writes over the complete extraction. The last column "
         f"names the calls made at least {SHOWN} times.\n\n" +
         "\n".join(lines) + "\n")
print(table, end="")

output = sys.argv[2]
if output and not bench.replace_marked(output, "<!-- syscalls:begin -->",
                                       "<!-- syscalls:end -->", table):
    with open(output, "a") as f:
        f.write(f"\n<!-- syscalls:begin -->\n{table}<!-- syscalls:end -->\n")
EOF
