#!/usr/bin/env python3
"""Whole-process benchmark of kvttool against the usual archivers.

Builds three workloads within the KVT format's limits, times create, list
and extract with hyperfine (medians; targets emptied before every run),
measures the peak resident memory of every create and extract with
/usr/bin/time, and prints and writes a table of medians and ratios.
"""
import argparse
import json
import math
import os
import platform
import random
import shutil
import subprocess
import sys
import tempfile

KIB = 1024
MIB = 1024 * KIB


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


WORKLOADS = {
    "W1": ("2000 x 4 KiB", make_w1, 20),
    "W2": ("400 mixed", make_w2, 10),
    "W3": ("4 x 256 MiB", make_w3, 5),
}


def tree_bytes(root):
    return sum(os.path.getsize(os.path.join(d, f)) for d, _, fs in os.walk(root) for f in fs)


def tools(kvttool):
    """Per tool: (create, list, extract) shell commands run in the work dir.
    src/ is the tree, out/ the extraction target, a.* the archive."""
    return {
        "kvttool": ("{k} a.kvt '-a=src/*' >/dev/null".format(k=kvttool),
                    "{k} in.kvt -v >/dev/null".format(k=kvttool),
                    "{k} in.kvt -d=out >/dev/null".format(k=kvttool)),
        "GNU tar": ("tar -cf a.tar -C src .",
                    "tar -tvf in.tar >/dev/null",
                    "tar -xf in.tar -C out"),
        "bsdtar": ("bsdtar -cf a.bsdtar -C src .",
                   "bsdtar -tvf in.bsdtar >/dev/null",
                   "bsdtar -xf in.bsdtar -C out"),
        "cpio": ("(cd src && find . | cpio -o -H newc --quiet > ../a.cpio)",
                 "cpio -itv --quiet < in.cpio >/dev/null",
                 "(cd out && cpio -idm --quiet < ../in.cpio)"),
        "cp -r": ("cp -r src a.copy", None, "cp -r src/. out"),
    }


ARCHIVE = {"kvttool": "a.kvt", "GNU tar": "a.tar", "bsdtar": "a.bsdtar",
           "cpio": "a.cpio", "cp -r": "a.copy"}


def hyperfine(work, command, prepare, runs):
    report = os.path.join(work, "hf.json")
    subprocess.run(["hyperfine", "--style", "none", "--warmup", "2", "--runs", str(runs),
                    "--prepare", prepare, "--export-json", report, command],
                   cwd=work, check=True, stdout=subprocess.DEVNULL)
    with open(report) as f:
        return json.load(f)["results"][0]["median"]


def peak_kib(work, command, prepare):
    subprocess.run(prepare, shell=True, cwd=work, check=True)
    out = subprocess.run(["/usr/bin/time", "-f", "%M", "sh", "-c", command], cwd=work,
                         check=True, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    return int(out.stderr.strip().splitlines()[-1])


def bench_workload(base, name, quick, kvttool):
    label, make, runs = WORKLOADS[name]
    if quick:
        runs = 3
    work = tempfile.mkdtemp(prefix=f"kvt-bench-{name}-", dir=base)
    try:
        src = os.path.join(work, "src")
        os.makedirs(src)
        make(src)
        size = tree_bytes(src)
        rows = {}
        for tool, (create, listing, extract) in tools(kvttool).items():
            archive = ARCHIVE[tool]
            rm_archive = f"rm -rf {archive}"
            r = {"create": hyperfine(work, create, rm_archive, runs)}
            r["create_kib"] = peak_kib(work, create, rm_archive)
            # The archive made by the last create run is the input of list/extract.
            in_name = "in" + os.path.splitext(archive)[1]
            subprocess.run(f"rm -rf {in_name} && mv {archive} {in_name}", shell=True, cwd=work,
                           check=True)
            if listing:
                r["list"] = hyperfine(work, listing, "true", runs)
            fresh = "rm -rf out && mkdir out"
            r["extract"] = hyperfine(work, extract, fresh, runs)
            r["extract_kib"] = peak_kib(work, extract, fresh)
            if tool == "kvttool":
                subprocess.run(["diff", "-r", "src", "out"], cwd=work, check=True)
            subprocess.run(f"rm -rf {in_name} out", shell=True, cwd=work, check=True)
            rows[tool] = r
        return label, size, rows
    finally:
        shutil.rmtree(work, ignore_errors=True)


def fmt_ms(seconds):
    return f"{seconds * 1000:.1f}"


def table(name, label, size, rows, where):
    tar, cp = rows["GNU tar"], rows["cp -r"]
    lines = [f"### {name}: {label}, {size / MIB:.1f} MiB, on {where}", "",
             "| tool | create ms | list ms | extract ms | create / tar | list / tar | "
             "extract / tar | create / cp | extract / cp | create peak KiB | extract peak KiB |",
             "|---|---|---|---|---|---|---|---|---|---|---|"]
    for tool, r in rows.items():
        lst = r.get("list")
        lines.append("| {} | {} | {} | {} | {:.2f} | {} | {:.2f} | {:.2f} | {:.2f} | {} | {} |".format(
            tool, fmt_ms(r["create"]), fmt_ms(lst) if lst else "-", fmt_ms(r["extract"]),
            r["create"] / tar["create"], f"{lst / tar['list']:.2f}" if lst else "-",
            r["extract"] / tar["extract"], r["create"] / cp["create"], r["extract"] / cp["extract"],
            r["create_kib"], r["extract_kib"]))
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
    tar = subprocess.run(["tar", "--version"], capture_output=True, text=True).stdout.splitlines()[0]
    return (f"{cpu}, {os.cpu_count()} cores, {mem:.0f} GiB RAM; Linux {platform.release()}; "
            f"{tar}; {subprocess.run(['bsdtar', '--version'], capture_output=True, text=True).stdout.strip()}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--kvttool", required=True)
    ap.add_argument("--output")
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--tmpfs", default="/dev/shm")
    ap.add_argument("--disk", default="/var/tmp")
    ap.add_argument("--only", nargs="*", default=list(WORKLOADS))
    args = ap.parse_args()

    sections = []
    for name in args.only:
        label, size, rows = bench_workload(args.tmpfs, name, args.quick, args.kvttool)
        sections.append(table(name, label, size, rows, f"tmpfs ({args.tmpfs})"))
        print(sections[-1], flush=True)
    if "W2" in args.only:
        label, size, rows = bench_workload(args.disk, "W2", args.quick, args.kvttool)
        sections.append(table("W2", label, size, rows, f"disk ({args.disk})"))
        print(sections[-1], flush=True)

    if args.output:
        with open(args.output, "w") as f:
            f.write("# Performance\n\n")
            f.write("Produced by `bench/run.sh`" + (" --quick" if args.quick else "") +
                    ": medians of repeated runs (hyperfine, 2 warm-up runs, the target emptied "
                    "before each run); peak resident memory from `/usr/bin/time -f %M` of one run. "
                    "Ratios below 1 mean faster than the reference.\n\n")
            f.write(f"Machine: {machine_line()}\n\n")
            f.write("\n".join(sections))
    return 0


if __name__ == "__main__":
    sys.exit(main())
