#!/usr/bin/env python3
"""Writes the fuzzers' seed corpus: small well-formed and damaged archives for
index_fuzzer and extract_fuzzer, and "text NUL text" pairs for
wildcard_fuzzer (mask and name, or file name and Destination).

    make_seeds.py [OUT_DIR]     (default: corpus/ beside this script)

Each target's folder is emptied and rewritten, so the committed seeds are
exactly what this script makes.
"""

import hashlib
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from kvt_archive import archive  # noqa: E402


def archives():
    """Archives for the reader and the extractor, by a short label."""
    a = {}
    a["one_empty_member"] = archive([("empty", "\\", b"")])
    a["two_members"] = archive([("a.txt", "\\", b"abc"), ("b.txt", "/docs", b"hello")])
    a["nested_dirs"] = archive([("x", "/a", b"1"), ("y", "/a/b", b"22"), ("z", "a\\b\\c", b"333")])
    a["longest_fields"] = archive([("n" * 29, "/" + "d" * 13, b"x")])
    a["fields_without_nul"] = archive([("N" * 30, "/" + "D" * 14, b"xyz")])
    a["no_trailer"] = archive([("f", "\\", b"data")], trailer=False)
    a["gap_after_table"] = archive([("f", "\\", b"data")], data_start=16 + 53 + 4)[:69] + \
        b"JUNK" + b"data"
    a["data_cut_short"] = archive([("f", "\\", b"0123456789"), ("g", "\\", b"abc")])[:16 + 106 + 4]
    a["table_cut_short"] = archive([("f", "\\", b"x"), ("g", "\\", b"y")])[:16 + 60]
    a["header_short"] = archive([("f", "\\", b"x")])[:10]
    a["file_count_0"] = archive([("f", "\\", b"x")], file_count=0)
    a["file_count_2049"] = archive([("f", "\\", b"x")], file_count=2049)
    a["file_count_max"] = archive([("f", "\\", b"x")], file_count=0xFFFFFFFF)
    a["data_start_0"] = archive([("f", "\\", b"x")], data_start=0)
    a["data_start_past_end"] = archive([("f", "\\", b"x")], data_start=0xFFFFFFF0)
    a["compression_2"] = archive([("f", "\\", b"x")], compression=2)
    a["sizes_wrap"] = archive([("f", "\\", b"ab", 0xFFFFFFFF), ("g", "\\", b"", 3)])
    a["member_2gib"] = archive([("big", "\\", b"", 0x80000000), ("ok", "\\", b"ok")])
    a["parent_names"] = archive([("..", "\\", b"p"), ("../up", "\\", b"u"), (".", "\\", b"d"),
                                 ("", "\\", b"e"), ("ok", "\\", b"ok")])
    a["parent_dirs"] = archive([("f", "..", b"1"), ("g", "/../..", b"2"), ("h", "\\..\\x", b"3"),
                                ("i", "/a/../../b", b"4"), ("j", "/a/..", b"5")])
    a["absolute_forms"] = archive([("/etc/x", "\\", b"1"), ("\\x", "\\", b"2"), ("f", "//etc", b"3"),
                                   ("g", "\\\\srv\\x", b"4")])
    a["drive_letters"] = archive([("C:x", "\\", b"1"), ("C:\\x", "\\", b"2"), ("f", "C:", b"3"),
                                  ("g", "/C:\\w", b"4")])
    a["planted_names"] = archive([("link.txt", "\\", b"through the link"),
                                  ("old.txt", "\\", b"new"), ("sub", "\\", b"a dir there"),
                                  ("in", "/sub", b"in sub"), ("x", "/old.txt", b"under a file"),
                                  ("y", "/linkdir", b"through a dir link"),
                                  ("z", "/link.txt", b"under a file link")])
    a["duplicates"] = archive([("dup", "\\", b"first"), ("dup", "/", b"2nd"), ("dup", "/.", b"3")])
    a["missing_parent"] = archive([("f", "/a/b", b"1"), ("g", "/a", b"2"), ("h", "/a/b", b"3")])
    return a


def pairs():
    """Texts for the matcher and the path helpers: "a NUL b"."""
    return [
        b"*.*\0README", b"a?c\0abc", b"a?c\0ac", b"*a*\0banana", b"a**\0a", b"a*\0a",
        b"*.TXT\0a.txt", b"*?\0", b"**\0a", b"[ab]\0a", b"*a*a*a*a*b\0aaaaaaaaaaaaaaaaaaaa",
        b"C:\\temp\\*.*", b"/srv/data/*", b"\\\\srv\\share\\f", b"C:x", b"a/b/", b"/",
        b"..\0/a/../b", b"f.txt\0/..", b"f.txt\0\\docs\\old", b"c:f\0\\", b"a\\b\0docs",
        b"f\0/C:\\x", b"...\0/...", b"\xc3\xa9\0\xc3\x89",
    ]


def write(folder, blobs):
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for label, blob in blobs:
        # Named by content as libFuzzer names what it adds, with the label to say what it is.
        digest = hashlib.sha1(blob).hexdigest()[:12]
        with open(os.path.join(folder, f"{label}-{digest}"), "wb") as f:
            f.write(blob)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
    made = sorted(archives().items())
    write(os.path.join(out, "index"), made)
    write(os.path.join(out, "extract"), made)
    write(os.path.join(out, "wildcard"), [(f"pair{i:02d}", p) for i, p in enumerate(pairs())])
    print(f"{len(made)} archives for index and extract, {len(pairs())} texts for wildcard in {out}")


if __name__ == "__main__":
    main()
