#!/usr/bin/env python3
"""Whole-process benchmark of kvttool against the usual archivers.

Builds three workloads within the KVT format's limits and times four
operations: create, list, extract into an empty target, and re-extract over
a target that already holds a complete extraction. The machine is shared and
noisy, so every operation is timed in rounds: in each round every tool runs
once, in a fixed order, so that kvttool and GNU tar are always measured back
to back. Reports per tool the median time and the median of the per-round
ratios to GNU tar and to cp -r, and the peak resident memory of one create
and one extract (/usr/bin/time).
"""
import argparse
import math
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass

KIB = 1024
MIB = 1024 * KIB

WARMUP_ROUNDS = 2
QUICK_ROUNDS = 3

BENCH_BEGIN = "<!-- bench:begin -->"
BENCH_END = "<!-- bench:end -->"


def make_w1(root):
    """2000 files of 4 KiB in 20 subdirectories."""
    rng = random.Random(1)
    for d in range(20):
        sub = os.path.join(root, f"d{d:02d}")
        os.makedirs(sub)
        for f in range(100):
            with open(os.path.join(sub, f"f{f:03d}.bin"), "wb") as out:
                out.write(rng.randbytes(4 * KIB))


def make_w2(root):
    """400 files, sizes log-uniform from 100 B to 8 MiB, fixed seed."""
    rng = random.Random(2)
    lo, hi = math.log(100), math.log(8 * MIB)
    for i in range(400):
        sub = os.path.join(root, f"d{i % 10}")
        os.makedirs(sub, exist_ok=True)
        size = int(math.exp(rng.uniform(lo, hi)))
        with open(os.path.join(sub, f"f{i:03d}.bin"), "wb") as out:
            out.write(rng.randbytes(size))


def make_w3(root):
    """4 files of 256 MiB."""
    rng = random.Random(3)
    for i in range(4):
        with open(os.path.join(root, f"big{i}.bin"), "wb") as out:
            for _ in range(16):
                out.write(rng.randbytes(16 * MIB))


# name: (label, builder, rounds)
WORKLOADS = {
    "W1": ("2000 x 4 KiB", make_w1, 30),
    "W2": ("400 mixed", make_w2, 15),
    "W3": ("4 x 256 MiB", make_w3, 5),
}

OPS = ("create", "list", "extract", "re-extract")


@dataclass
class Command:
    """One process run in the work dir (or a subdirectory of it).

    stdin and stdout name files in the work dir; stdout None means /dev/null.
    feed, when set, is a second command whose output is piped into argv
    (cpio reads its list of files from find)."""
    argv: list
    cwd: str = "."
    stdin: str | None = None
    stdout: str | None = None
    feed: list | None = None


@dataclass
class Tool:
    name: str
    archive: str          # what create makes in the work dir
    create: Command
    listing: Command | None
    extract: Command      # into the empty directory out/
    reextract: Command    # into out/, which holds the same tool's extraction


def tools(kvttool):
    """The tools in the order they run in every round. src/ is the tree,
    out/ the extraction target, a.* what create makes and in.* the archive
    that list and extract read."""
    return [
        Tool("kvttool", "a.kvt",
             Command([kvttool, "a.kvt", "-a=src/*"]),
             Command([kvttool, "in.kvt", "-v"]),
             Command([kvttool, "in.kvt", "-d=out"]),
             Command([kvttool, "in.kvt", "-d=out"])),
        Tool("GNU tar", "a.tar",
             Command(["tar", "-cf", "a.tar", "-C", "src", "."]),
             Command(["tar", "-tvf", "in.tar"]),
             Command(["tar", "-xf", "in.tar", "-C", "out"]),
             Command(["tar", "-xf", "in.tar", "-C", "out"])),
        Tool("bsdtar", "a.bsdtar",
             Command(["bsdtar", "-cf", "a.bsdtar", "-C", "src", "."]),
             Command(["bsdtar", "-tvf", "in.bsdtar"]),
             Command(["bsdtar", "-xf", "in.bsdtar", "-C", "out"]),
             Command(["bsdtar", "-xf", "in.bsdtar", "-C", "out"])),
        Tool("cpio", "a.cpio",
             Command(["cpio", "-o", "-H", "newc", "--quiet"], cwd="src", stdout="a.cpio",
                     feed=["find", "."]),
             Command(["cpio", "-itv", "--quiet"], stdin="in.cpio"),
             Command(["cpio", "-idm", "--quiet"], cwd="out", stdin="in.cpio"),
             # Without -u cpio keeps the files that are already there.
             Command(["cpio", "-idum", "--quiet"], cwd="out", stdin="in.cpio")),
        Tool("cp -r", "a.copy",
             Command(["cp", "-r", "src", "a.copy"]),
             None,
             Command(["cp", "-r", "src/.", "out"]),
             Command(["cp", "-r", "src/.", "out"])),
    ]


def input_archive(tool):
    """Where create's result is kept for list and extract (in.kvt, in.tar, ...)."""
    return "in" + os.path.splitext(tool.archive)[1]


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.remove(path)


def empty_dir(path):
    remove(path)
    os.mkdir(path)


def run(work, cmd, wrapper=()):
    """Runs cmd and returns its wall time in seconds. Files are opened and
    closed outside the timed region; a failing command stops the benchmark."""
    cwd = os.path.join(work, cmd.cwd)
    stdin = open(os.path.join(work, cmd.stdin), "rb") if cmd.stdin else subprocess.DEVNULL
    stdout = open(os.path.join(work, cmd.stdout), "wb") if cmd.stdout else subprocess.DEVNULL
    argv = list(wrapper) + cmd.argv
    try:
        start = time.perf_counter()
        if cmd.feed:
            feeder = subprocess.Popen(cmd.feed, cwd=cwd, stdout=subprocess.PIPE)
            proc = subprocess.Popen(argv, cwd=cwd, stdin=feeder.stdout, stdout=stdout)
            feeder.stdout.close()
            codes = (proc.wait(), feeder.wait())
        else:
            codes = (subprocess.run(argv, cwd=cwd, stdin=stdin, stdout=stdout).returncode,)
        elapsed = time.perf_counter() - start
    finally:
        for f in (stdin, stdout):
            if f is not subprocess.DEVNULL:
                f.close()
    if any(codes):
        raise RuntimeError(f"{' '.join(argv)} (in {cwd}) exited with {codes}")
    return elapsed


def peak_kib(work, cmd):
    """Peak resident memory in KiB of one run of cmd (of its last process when piped)."""
    report = os.path.join(work, "rss.txt")
    run(work, cmd, wrapper=["/usr/bin/time", "-f", "%M", "-o", report])
    with open(report) as f:
        return int(f.read().split()[-1])


def prepare(work, tool, op):
    """Brings the work dir to the state the timed run of op expects."""
    if op == "create":
        remove(os.path.join(work, tool.archive))
    elif op == "extract":
        empty_dir(os.path.join(work, "out"))
    elif op == "re-extract":
        # out/ is shared by the tools, so each one first makes its own complete extraction.
        empty_dir(os.path.join(work, "out"))
        run(work, tool.extract)


def command_of(tool, op):
    return {"create": tool.create, "list": tool.listing,
            "extract": tool.extract, "re-extract": tool.reextract}[op]


def check_tree(work):
    subprocess.run(["diff", "-r", "src", "out"], cwd=work, check=True)


def time_op(work, tool_list, op, rounds):
    """Times op in warm-up plus measured rounds, each tool once per round in order.
    Returns {tool name: [seconds per measured round]}."""
    times = {t.name: [] for t in tool_list if command_of(t, op)}
    total = WARMUP_ROUNDS + rounds
    for r in range(total):
        for tool in tool_list:
            cmd = command_of(tool, op)
            if cmd is None:
                continue
            prepare(work, tool, op)
            seconds = run(work, cmd)
            if r >= WARMUP_ROUNDS:
                times[tool.name].append(seconds)
            if tool.name == "kvttool" and op in ("extract", "re-extract") and r == total - 1:
                check_tree(work)
    return times


def bench_workload(base, name, quick, kvttool):
    """Returns (label, bytes in the tree, {tool: {op: [seconds...], op+"_kib": KiB}})."""
    label, make, rounds = WORKLOADS[name]
    if quick:
        rounds = QUICK_ROUNDS
    tool_list = tools(kvttool)
    work = tempfile.mkdtemp(prefix=f"kvt-bench-{name}-", dir=base)
    try:
        src = os.path.join(work, "src")
        os.makedirs(src)
        make(src)
        size = sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(src) for f in fs)
        results = {t.name: {} for t in tool_list}

        for tool_name, times in time_op(work, tool_list, "create", rounds).items():
            results[tool_name]["create"] = times
        for tool in tool_list:
            prepare(work, tool, "create")
            results[tool.name]["create_kib"] = peak_kib(work, tool.create)
            # This creation is the archive that list and extract read.
            os.replace(os.path.join(work, tool.archive), os.path.join(work, input_archive(tool)))
        remove(os.path.join(work, "in.copy"))  # cp -r extracts from src/

        for op in ("list", "extract", "re-extract"):
            for tool_name, times in time_op(work, tool_list, op, rounds).items():
                results[tool_name][op] = times
        for tool in tool_list:
            prepare(work, tool, "extract")
            results[tool.name]["extract_kib"] = peak_kib(work, tool.extract)
        return label, size, results
    finally:
        shutil.rmtree(work, ignore_errors=True)


def median_ratio(times, other):
    """Median of the per-round ratios times[i] / other[i]."""
    return statistics.median(a / b for a, b in zip(times, other))


def fmt_ms(times):
    return f"{statistics.median(times) * 1000:.1f}" if times else "-"


def fmt_ratio(r, op, ref):
    if op not in r or op not in ref:
        return "-"
    return f"{median_ratio(r[op], ref[op]):.2f}"


def table(name, label, size, results, where):
    tar, cp = results["GNU tar"], results["cp -r"]
    cp_ops = ("create", "extract", "re-extract")
    head = (["tool"] + [f"{op} ms" for op in OPS] + [f"{op} / tar" for op in OPS] +
            [f"{op} / cp" for op in cp_ops] + ["create peak KiB", "extract peak KiB"])
    lines = [f"### {name}: {label}, {size / MIB:.1f} MiB, on {where}", "",
             "| " + " | ".join(head) + " |", "|" + "---|" * len(head)]
    for tool, r in results.items():
        cells = ([tool] + [fmt_ms(r.get(op)) for op in OPS] +
                 [fmt_ratio(r, op, tar) for op in OPS] +
                 [fmt_ratio(r, op, cp) for op in cp_ops] +
                 [str(r["create_kib"]), str(r["extract_kib"])])
        lines.append("| " + " | ".join(cells) + " |")
    return "\n".join(lines) + "\n"


def ratio_table(runs):
    """kvttool / GNU tar per workload and operation (medians of the pair ratios)."""
    lines = ["### kvttool / GNU tar", "",
             "| workload | " + " | ".join(OPS) + " |", "|---|" + "---|" * len(OPS)]
    for name, where, results in runs:
        kvt, tar = results["kvttool"], results["GNU tar"]
        lines.append(f"| {name} ({where}) | " +
                     " | ".join(fmt_ratio(kvt, op, tar) for op in OPS) + " |")
    return "\n".join(lines) + "\n"


def machine_line():
    cpu = "unknown CPU"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    mem = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30

    def version(argv):
        return subprocess.run(argv, capture_output=True, text=True).stdout.splitlines()[0].strip()
    return (f"{cpu}, {os.cpu_count()} cores, {mem:.0f} GiB RAM; Linux {platform.release()}; "
            f"{version(['tar', '--version'])}; {version(['bsdtar', '--version'])}; "
            f"{version(['cpio', '--version'])}")


def replace_marked(path, begin, end, text):
    """Replaces the lines between the lines begin and end of the file with text.
    Returns False, leaving the file alone, when the file or both markers are missing."""
    try:
        with open(path) as f:
            lines = f.read().splitlines(keepends=True)
    except FileNotFoundError:
        return False
    stripped = [line.strip() for line in lines]
    if begin not in stripped and end not in stripped:
        return False
    if stripped.count(begin) != 1 or stripped.count(end) != 1:
        raise ValueError(f"{path}: expected one {begin} line and one {end} line")
    first, last = stripped.index(begin), stripped.index(end)
    if last < first:
        raise ValueError(f"{path}: {end} comes before {begin}")
    body = text if text.endswith("\n") else text + "\n"
    with open(path, "w") as f:
        f.writelines(lines[:first + 1])
        f.write(body)
        f.writelines(lines[last:])
    return True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kvttool", required=True)
    ap.add_argument("--output", help="markdown file whose bench:begin/end section is replaced")
    ap.add_argument("--quick", action="store_true", help=f"{QUICK_ROUNDS} rounds per operation")
    ap.add_argument("--tmpfs", default="/dev/shm")
    ap.add_argument("--disk", default="/var/tmp")
    ap.add_argument("--only", nargs="*", default=list(WORKLOADS))
    args = ap.parse_args()
    kvttool = os.path.abspath(args.kvttool)

    places = [(name, args.tmpfs, "tmpfs") for name in args.only]
    if "W2" in args.only:
        places.append(("W2", args.disk, "disk"))
    sections, runs = [], []
    for name, base, kind in places:
        label, size, results = bench_workload(base, name, args.quick, kvttool)
        sections.append(table(name, label, size, results, f"{kind} ({base})"))
        runs.append((name, kind, results))
        print(sections[-1], flush=True)
    sections.append(ratio_table(runs))
    print(sections[-1], flush=True)

    if args.output:
        rounds = ", ".join(f"{name} {QUICK_ROUNDS if args.quick else WORKLOADS[name][2]}"
                           for name in args.only)
        text = ("Produced by `bench/run.sh`" + (" --quick" if args.quick else "") +
                ". Each operation runs in rounds in which every tool runs once, in the order of "
                "the tables, so that kvttool and GNU tar are measured back to back; "
                f"{WARMUP_ROUNDS} warm-up rounds, then {rounds} measured rounds. "
                "Times are medians; a ratio is the median of the per-round ratios. "
                "extract writes into an empty target, re-extract over a target that already "
                "holds the same tool's extraction of the archive. Peak resident memory is "
                "from `/usr/bin/time -f %M` of one run. Ratios below 1 mean faster than the "
                "reference.\n\n"
                f"Machine: {machine_line()}\n\n" + "\n".join(sections))
        if not replace_marked(args.output, BENCH_BEGIN, BENCH_END, text):
            with open(args.output, "w") as f:
                f.write(f"# Performance\n\n{BENCH_BEGIN}\n{text}{BENCH_END}\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
