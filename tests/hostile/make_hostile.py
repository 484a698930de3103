#!/usr/bin/env python3
"""The corpus of hostile and damaged archives, each with what extracting it
must do.

    make_hostile.py OUT_DIR     writes OUT_DIR/<case>.kvt and OUT_DIR/cases.txt

hostile_test.py runs every case through the engine (libkvtunit) and kvttool.
A case is extracted into scratch/t, beside which lie the archive, a file
victim.txt and an empty directory outside/; links planted in t point at
those two. Nothing outside t may change, whatever the archive holds.

Trees map a path below t to its bytes, to DIR, to FIFO, or to link(target);
a setup may also hold hardlink(target), a second name of a file outside t.
"""

import os
import struct
import sys
from dataclasses import dataclass, field

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from kvt_archive import archive, entry, TRAILER  # noqa: E402

DIR = "<dir>"
FIFO = "<fifo>"


@dataclass(frozen=True)
class link:
    target: str


@dataclass(frozen=True)
class hardlink:
    target: str                    # relative to the scratch directory


@dataclass
class Case:
    name: str
    bytes: bytes
    what: str                      # the hostile or damaged feature
    extracted: int                 # ExtractKVT's result (members written, or the code)
    tree: dict                     # t afterwards
    stderr: list = field(default_factory=list)  # regexes, one per line, after "kvttool: "
    status: int = 0                # kvttool's exit status
    setup: dict = field(default_factory=dict)   # t before, in the form of tree
    listed: int = None             # ListKVT's result; None: the same as a valid index gives

    def list_result(self):
        if self.listed is not None:
            return self.listed
        return self.extracted if self.extracted < 0 else struct.unpack_from("<I", self.bytes, 0)[0]


def unsafe(n, shown):
    return rf'archive\.kvt: stored name "{shown}" leads outside the target directory; member #{n} skipped'


def short(path, n, got, want, reason="the archive ends early"):
    return rf"t/{path}: written short: {got} of {want} bytes: {reason}; member #{n} incomplete"


def link_refused(member, link, n):
    return rf"{member}: {link} is a symbolic link, not followed; member #{n} skipped"


def cases():
    out = []

    out.append(Case(
        "parent_in_names", archive([
            ("ok.txt", "\\", "ok"), ("..", "\\", "1"), ("../up.txt", "\\", "2"), (".", "\\", "3"),
            ("", "\\", "4"), ("a/../b", "\\", "5"), ("..\\x", "\\", "6"), ("...", "\\", "7")]),
        'FileName "..", "../x", ".", "", "a/../b"; "..\\x" and "..." are plain names on Linux',
        3, {"ok.txt": b"ok", "..\\x": b"6", "...": b"7"},
        [unsafe(2, r"\.\."), unsafe(3, r"\.\./up\.txt"), unsafe(4, r"\."), unsafe(5, ""),
         unsafe(6, r"a/\.\./b")], 1))

    out.append(Case(
        "parent_in_directories", archive([
            ("f1", "..", "1"), ("f2", "/..", "2"), ("f3", "\\..\\..", "3"), ("f4", "/a/../../b", "4"),
            ("f5", "../t", "5"), ("f6", "/a/..", "6"), ("f7", "/x..", "7"), ("f8", "/..x", "8")]),
        'Destination with a ".." component, either separator; "x.." and "..x" are plain names',
        2, {"x..": DIR, "x../f7": b"7", "..x": DIR, "..x/f8": b"8"},
        [unsafe(1, r"\.\./f1"), unsafe(2, r"/\.\./f2"), unsafe(3, r"\\\.\.\\\.\./f3"),
         unsafe(4, r"/a/\.\./\.\./b/f4"), unsafe(5, r"\.\./t/f5"), unsafe(6, r"/a/\.\./f6")], 1))

    out.append(Case(
        "absolute_forms", archive([
            ("/etc/x", "\\", "1"), ("\\x", "\\", "2"), ("f3", "/etc", "3"), ("f4", "//etc", "4"),
            ("f5", "\\\\srv\\share", "5"), ("f6", "/srv", "6")]),
        'FileName "/etc/x" and "\\x", Destination "/etc", "//etc", "\\\\srv\\share": all below the target',
        5, {"\\x": b"2", "etc": DIR, "etc/f3": b"3", "etc/f4": b"4", "srv": DIR, "srv/f6": b"6",
            "srv/share": DIR, "srv/share/f5": b"5"},
        [unsafe(1, "/etc/x")], 1))

    out.append(Case(
        "drive_letters", archive([
            ("C:x", "\\", "1"), ("C:\\x", "\\", "2"), ("f3", "C:", "3"), ("f4", "C:\\w", "4"),
            ("f5", "/D:\\", "5")]),
        'FileName "C:x", "C:\\x", Destination "C:", "C:\\w", "/D:\\": plain names on Linux',
        5, {"C:x": b"1", "C:\\x": b"2", "C:": DIR, "C:/f3": b"3", "C:/w": DIR, "C:/w/f4": b"4",
            "D:": DIR, "D:/f5": b"5"}))

    out.append(Case(
        "separators_in_file_name", archive([
            ("a/b", "\\", "1"), ("sub/", "\\", "2"), ("/", "\\", "3"), ("a\\b", "\\", "4"),
            ("ok", "/sub", "5")]),
        'a "/" anywhere in FileName; "\\" is an ordinary byte of a Linux name',
        2, {"a\\b": b"4", "sub": DIR, "sub/ok": b"5"},
        [unsafe(1, "a/b"), unsafe(2, "sub/"), unsafe(3, "/")], 1))

    out.append(Case(
        "fields_without_nul", archive([
            ("N" * 30, "/" + "D" * 14, "full"), ("n" * 29, "/" + "d" * 13, "one short")]),
        "FileName and Destination that fill their fields with no NUL read as their whole width",
        2, {"D" * 14: DIR, "D" * 14 + "/" + "N" * 30: b"full",
            "d" * 13: DIR, "d" * 13 + "/" + "n" * 29: b"one short"}))

    one = [("f", "\\", "x")]

    def invalid(count, compression, start):
        return (rf"archive\.kvt: not a KVT archive: invalid header \(FileCount {count}, CompressionType "
                rf"{compression}, DataStart {start}; at most 2048 files, stored as type 1\)")

    out.append(Case("file_count_0", archive(one, file_count=0), "FileCount 0",
                    -4, {}, [invalid(0, 1, 69)], 2))
    out.append(Case("file_count_2049", archive(one, file_count=2049), "FileCount 2049, one entry present",
                    -4, {}, [invalid(2049, 1, 69)], 2))
    out.append(Case("file_count_ffffffff", archive(one, file_count=0xFFFFFFFF), "FileCount 0xFFFFFFFF",
                    -4, {}, [invalid(4294967295, 1, 69)], 2))
    out.append(Case("file_count_2048_table_short", archive(one, file_count=2048),
                    "FileCount 2048 with one entry present",
                    -5, {}, [r"archive\.kvt: damaged archive: the table of 2048 entries is cut short"], 2))
    full = [(f"m{i:04d}", "\\", "") for i in range(2048)]
    out.append(Case("file_count_2048", archive(full), "FileCount 2048: the most a table holds",
                    2048, {f"m{i:04d}": b"" for i in range(2048)}))
    out.append(Case("data_start_0", archive(one, data_start=0), "DataStart 0",
                    -4, {}, [invalid(1, 1, 0)], 2))
    out.append(Case("compression_0", archive(one, compression=0), "CompressionType 0",
                    -4, {}, [invalid(1, 0, 69)], 2))
    out.append(Case("header_short", archive(one)[:15], "15 bytes: the header cut short",
                    -3, {}, [r"archive\.kvt: not a KVT archive: the 16-byte header cannot be read: "
                             r"the file is too short"], 2))
    out.append(Case("empty_file", b"", "an empty file",
                    -3, {}, [r"archive\.kvt: not a KVT archive: the 16-byte header cannot be read: "
                             r"the file is too short"], 2))
    out.append(Case("table_cut_short", archive([("f", "\\", "x"), ("g", "\\", "y")])[:16 + 60],
                    "the file ends inside the second entry",
                    -5, {}, [r"archive\.kvt: damaged archive: the table of 2 entries is cut short"], 2))

    out.append(Case(
        "data_start_beyond_end", archive([("a", "\\", "abc"), ("b", "\\", "def")], data_start=0x7FFFFFF0),
        "DataStart past the end of the file: the members are written empty, and reported",
        2, {"a": b"", "b": b""}, [short("a", 1, 0, 3), short("b", 2, 0, 3)], 1))

    # Sizes whose sum wraps past 2^32: member 3 starts at DataStart + 2 x
    # 0x7FFFFFFF + 0 = DataStart - 2 (mod 2^32), in the last two bytes of the
    # table (member 3's FileNumber: 03 00 00 00, so two NULs), then "012".
    wrap = archive([("m1", "\\", "0123456789", 0x7FFFFFFF), ("m2", "\\", "", 0x7FFFFFFF),
                    ("m3", "\\", "", 5)], trailer=False)
    out.append(Case(
        "sizes_wrap_past_2_32", wrap,
        "FileSize 0x7FFFFFFF twice: the third member's offset wraps to before DataStart",
        3, {"m1": b"0123456789", "m2": b"", "m3": b"\0\0" + b"012"},
        [short("m1", 1, 10, 2147483647), short("m2", 2, 0, 2147483647)], 1))

    out.append(Case(
        "members_of_2_gib", archive([("ok", "\\", "ok"), ("two", "\\", "", 0x80000000),
                                     ("huge", "\\", "", 0xFFFFFFFF)]),
        "FileSize 2^31 and 2^32 - 1: beyond the format, refused",
        1, {"ok": b"ok"},
        [r"t/two: its size of 2147483648 bytes is beyond the format; member #2 skipped",
         r"t/huge: its size of 4294967295 bytes is beyond the format; member #3 skipped"], 1))

    cut = archive([("m1", "\\", "abcd"), ("m2", "\\", "0123456789"), ("m3", "\\", "uvwxyz")])
    out.append(Case(
        "data_cut_short", cut[:16 + 3 * 53 + 4 + 3], "the file ends inside the second member's data",
        3, {"m1": b"abcd", "m2": b"012", "m3": b""}, [short("m2", 2, 3, 10), short("m3", 3, 0, 6)], 1))

    out.append(Case(
        "output_path_is_a_directory", archive([("f.txt", "\\", "x"), ("g", "\\", "g")]),
        "a directory where the member's file goes: refused, the directory kept",
        1, {"f.txt": DIR, "f.txt/keep": b"kept", "g": b"g"},
        [r"t/f\.txt: cannot create the file: Is a directory; member #1 skipped"], 1,
        setup={"f.txt": DIR, "f.txt/keep": b"kept"}))

    out.append(Case(
        "directory_is_a_file", archive([("g", "/docs", "g"), ("ok", "\\", "ok")]),
        "a file where the member's directory goes: refused, the file kept",
        1, {"docs": b"not a directory", "ok": b"ok"},
        [r"t/docs/g: cannot create the directory t/docs: File exists; member #1 skipped"], 1,
        setup={"docs": b"not a directory"}))

    out.append(Case(
        "link_at_output_path", archive([("f.txt", "\\", "new"), ("dangling.txt", "\\", "new2"),
                                        ("dirlink", "\\", "x")]),
        "symbolic links at member paths: a link to a file and a dangling one are replaced, not "
        "written through; a link to a directory is refused",
        2, {"f.txt": b"new", "dangling.txt": b"new2", "dirlink": link("../outside")},
        [r"t/dirlink: cannot create the file: Is a directory; member #3 skipped"], 1,
        setup={"f.txt": link("../victim.txt"), "dangling.txt": link("../outside/made.txt"),
               "dirlink": link("../outside")}))

    out.append(Case(
        "hard_link_and_fifo_at_output_path", archive([("hl", "\\", "new"), ("fifo", "\\", "new2")]),
        "a hard link to a file outside and a FIFO at member paths: replaced, never written "
        "through, never blocking",
        2, {"hl": b"new", "fifo": b"new2"},
        setup={"hl": hardlink("victim.txt"), "fifo": FIFO}))

    out.append(Case(
        "link_in_directory", archive([
            ("a", "/linkdir", "1"), ("b", "/linkdir/deeper", "2"), ("c", "/real/inner", "3"),
            ("d", "/real", "4"), ("e", "\\linkdir\\", "5"), ("f", "/./linkdir", "6")]),
        "symbolic links to directories on the way to a member, at any depth: refused",
        1, {"linkdir": link("../outside"), "real": DIR, "real/inner": link("../../outside"),
            "real/d": b"4"},
        [link_refused(r"t/linkdir/a", r"t/linkdir", 1),
         link_refused(r"t/linkdir/deeper/b", r"t/linkdir", 2),
         link_refused(r"t/real/inner/c", r"t/real/inner", 3),
         link_refused(r"t/linkdir/e", r"t/linkdir", 5),
         link_refused(r"t/\./linkdir/f", r"t/\./linkdir", 6)], 1,
        setup={"linkdir": link("../outside"), "real": DIR, "real/inner": link("../../outside")}))

    out.append(Case(
        "existing_file_replaced", archive([("f.txt", "\\", "new"), ("same", "\\", "")]),
        "existing files are replaced by the members' content, longer or shorter",
        2, {"f.txt": b"new", "same": b""},
        setup={"f.txt": b"an older and much longer content", "same": b"old"}))
    return out


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "cases.txt"), "w") as table:
        for c in cases():
            with open(os.path.join(out, c.name + ".kvt"), "wb") as f:
                f.write(c.bytes)
            table.write(f"{c.name}.kvt\textract {c.extracted}\tlist {c.list_result()}\t"
                        f"exit {c.status}\t{c.what}\n")
    print(f"{len(cases())} archives in {out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
