"""Tests of the kvtunit Python module against the built library (named by
KVTUNIT_LIBRARY): round trips, the listing objects, progress calls, the
result codes, and exceptions raised inside progress functions."""

import os
import pathlib
import re
import shutil
import tempfile
import unittest

import kvtunit
import kvt_archive
from kvt_archive import content


class ScratchTest(unittest.TestCase):
    def setUp(self):
        self._dir = tempfile.TemporaryDirectory(prefix="kvtunit-py.")
        self.root = pathlib.Path(self._dir.name)
        self.addCleanup(self._dir.cleanup)
        cwd = os.getcwd()
        self.addCleanup(os.chdir, cwd)

    def write(self, relative, data: bytes):
        path = self.root / relative
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(data)
        return path

    def make_tree(self, files):
        """files: {relative path: bytes}; returns the source directory."""
        for relative, data in files.items():
            self.write(pathlib.Path("src") / relative, data)
        return self.root / "src"

    def listed_order(self, archive):
        return [m.name for m in kvtunit.list_archive(archive).members]


# A non-UTF-8 byte in a name survives listing (as a surrogate) and extraction.
ODD_NAME = os.fsdecode(b"caf\xe9.bin")

TREE = {
    "empty.txt": b"",
    "block.bin": content(1024, 1),
    "docs/odd.bin": content(1500, 2),
    "docs/" + ODD_NAME: content(3000, 3),
}


class RoundTripTest(ScratchTest):
    def test_create_list_extract(self):
        src = self.make_tree(TREE)
        archive = self.root / "tree.kvt"
        self.assertEqual(kvtunit.create(archive, os.path.join(src, "*")), len(TREE))

        header, members = kvtunit.list_archive(archive)
        self.assertEqual(header, kvtunit.Header(len(TREE), 1, 16 + 53 * len(TREE), 0))
        self.assertEqual(
            sorted((m.destination, m.name, m.size) for m in members),
            sorted(("/docs" if "/" in rel else "\\", os.path.basename(rel), len(data))
                   for rel, data in TREE.items()))
        self.assertEqual([m.number for m in members], list(range(1, len(TREE) + 1)))
        start = header.data_start
        for m in members:
            self.assertEqual((m.start_offset, m.end_offset), (start, start + m.size))
            start = m.end_offset
        self.assertEqual(os.path.getsize(archive), start + 4)
        self.assertIn(b"caf\xe9.bin", [os.fsencode(m.name) for m in members])

        target = self.root / "out"
        target.mkdir()
        self.assertEqual(kvtunit.extract(archive, target), len(TREE))
        for rel, data in TREE.items():
            self.assertEqual((target / rel).read_bytes(), data, rel)

    def test_paths_as_bytes_and_no_target(self):
        src = self.make_tree({"a.txt": b"alpha", "sub/b.txt": b"beta"})
        archive = os.fsencode(self.root / "bytes.kvt")
        self.assertEqual(kvtunit.create(archive, os.fsencode(src) + b"/*.txt"), 2)
        target = self.root / "here"
        target.mkdir()
        os.chdir(target)
        self.assertEqual(kvtunit.extract(archive), 2)  # into the current directory
        self.assertEqual(os.getcwd(), str(target))
        self.assertEqual((target / "a.txt").read_bytes(), b"alpha")
        self.assertEqual((target / "sub" / "b.txt").read_bytes(), b"beta")

    def test_unsafe_member_is_not_written(self):
        # The second member climbs out of the target.
        members = [("good.txt", "\\", b"ok"), ("escape.txt", "/..", b"evil")]
        unsafe = self.write("unsafe.kvt", kvt_archive.archive(members, trailer=False))
        target = self.root / "t" / "inner"
        target.mkdir(parents=True)
        self.assertEqual(kvtunit.extract(unsafe, target), 1)
        self.assertEqual((target / "good.txt").read_bytes(), b"ok")
        self.assertFalse((target.parent / "escape.txt").exists())


class ProgressTest(ScratchTest):
    FILES = {"zero": b"", "one_k": content(1024, 4), "odd": content(1500, 5)}

    def setUp(self):
        super().setUp()
        self.src = self.make_tree(self.FILES)
        self.archive = str(self.root / "p.kvt")
        self.calls = []

    def record(self, *call):
        self.calls.append(call)

    def test_creation_calls(self):
        self.assertEqual(kvtunit.create(self.archive, str(self.src) + "/*", self.record), 3)
        expected = [(self.archive, -1, -1, kvtunit.START)]
        for index, name in enumerate(self.listed_order(self.archive), start=1):
            data = self.FILES[name]
            path = os.path.join(self.src, name)
            expected.append((path, index, len(data), kvtunit.MEMBER))
            expected += [(path, index, len(data), len(data[b:b + 1024]))
                         for b in range(0, len(data), 1024)]
        expected.append((self.archive, -2, -2, kvtunit.END))
        self.assertEqual(self.calls, expected)

    def test_extraction_calls(self):
        kvtunit.create(self.archive, str(self.src) + "/*")
        target = self.root / "out"
        target.mkdir()
        self.assertEqual(kvtunit.extract(self.archive, str(target), self.record), 3)
        expected = [(self.archive, -1, -1, kvtunit.START)]
        for index, name in enumerate(self.listed_order(self.archive), start=1):
            size = len(self.FILES[name])
            path = os.path.join(target, name)
            expected += [(path, index, size, kvtunit.MEMBER), (path, index, size, size)]
        expected.append((self.archive, -2, -2, kvtunit.END))
        self.assertEqual(self.calls, expected)

    def test_exception_in_progress_surfaces_after_the_call(self):
        class Stop(Exception):
            pass

        kvtunit.create(self.archive, str(self.src) + "/*")
        target = self.root / "out"
        target.mkdir()
        created = str(self.root / "again.kvt")
        operations = {
            "extract": (lambda p: kvtunit.extract(self.archive, target, p),
                        lambda: sorted(os.listdir(target)) == sorted(self.FILES)),
            "create": (lambda p: kvtunit.create(created, str(self.src) + "/*", p),
                       lambda: len(kvtunit.list_archive(created).members) == 3),
        }
        for raise_at in (kvtunit.START, kvtunit.MEMBER, kvtunit.END):
            for name, (run, finished) in operations.items():
                with self.subTest(operation=name, raise_at=raise_at):
                    seen = []

                    def progress(path, index, size, written):
                        seen.append(written)
                        if written == raise_at:
                            raise Stop(name)

                    with self.assertRaises(Stop) as caught:
                        run(progress)
                    self.assertEqual(caught.exception.args, (name,))
                    # Not called again once it raised, and the work went on to its end.
                    self.assertEqual(seen[-1], raise_at)
                    self.assertEqual(seen.count(raise_at), 1)
                    self.assertTrue(finished())

    def test_keyboard_interrupt_in_progress_is_kept_too(self):
        def progress(*_):
            raise KeyboardInterrupt

        with self.assertRaises(KeyboardInterrupt):
            kvtunit.create(self.archive, str(self.src) + "/*", progress)
        self.assertEqual(len(kvtunit.list_archive(self.archive).members), 3)


class ErrorCodeTest(ScratchTest):
    def assert_code(self, code, call):
        with self.assertRaises(kvtunit.KvtError) as caught:
            call()
        error = caught.exception
        self.assertEqual(error.code, code)
        self.assertEqual(error.meaning, kvtunit.MEANINGS[code])
        self.assertIn(f"[{code}]", str(error))

    def test_index_cannot_be_read(self):
        one = kvt_archive.entry("a", 1, "\\", 1)
        cases = [
            ("blank name", None, -1),
            ("missing file", None, -2),
            ("short header", kvt_archive.header(1)[:10], -3),
            ("no files", kvt_archive.header(0, data_start=16), -4),
            ("data start 0", kvt_archive.header(1, data_start=0) + one, -4),
            ("compression 2", kvt_archive.header(1, compression=2) + one, -4),
            ("more than 2048", kvt_archive.header(2049), -4),
            ("table cut short", kvt_archive.header(3) + one + one[:20], -5),
        ]
        for label, data, code in cases:
            with self.subTest(label):
                if label == "blank name":
                    path = " \t "
                elif data is None:
                    path = self.root / "missing.kvt"
                else:
                    path = self.write(label.replace(" ", "_") + ".kvt", data)
                self.assert_code(code, lambda: kvtunit.list_archive(path))
                target = self.root / "target"
                target.mkdir(exist_ok=True)
                self.assert_code(code, lambda: kvtunit.extract(path, target))
                self.assertEqual(os.listdir(target), [])

    def test_archive_name_with_blanks_is_read_by_the_trimmed_name(self):
        # The index and the data come from one open of the trimmed name, even
        # with a file of the untrimmed name beside it.
        self.make_tree({"a.txt": b"from trimmed"})
        archive = self.root / "a.kvt"
        kvtunit.create(archive, str(self.root / "src" / "*"))
        (self.root / " a.kvt").write_bytes(b"not an archive at all")
        os.chdir(self.root)
        target = self.root / "out"
        self.assertEqual(kvtunit.extract(" a.kvt", target), 1)
        self.assertEqual((target / "a.txt").read_bytes(), b"from trimmed")

    def test_round_trip_of_folders_holding_only_folders_into_a_new_nested_target(self):
        files = {"a/b/c.txt": b"c", "top.txt": b"t", "x/y/z/w.bin": bytes(range(256)),
                 "x/y/v.txt": b"v"}
        self.make_tree(files)
        archive = self.root / "t.kvt"
        self.assertEqual(kvtunit.create(archive, str(self.root / "src" / "*")), len(files))
        target = self.root / "new" / "nested" / "target"
        self.assertEqual(kvtunit.extract(archive, target), len(files))
        found = {str(p.relative_to(target)): p.read_bytes()
                 for p in target.rglob("*") if p.is_file()}
        self.assertEqual(found, files)

    def test_listing_always_passes_a_callback(self):
        # -200 (no callback) cannot come from list_archive; the raw function
        # shows it on the same archive.
        self.make_tree({"a.txt": b"a"})
        archive = self.root / "a.kvt"
        kvtunit.create(archive, str(self.root / "src" / "*"))
        self.assertEqual(len(kvtunit.list_archive(archive).members), 1)
        raw = kvtunit.default_library().cdll
        self.assertEqual(raw.ListKVT(os.fsencode(archive), None), -200)
        self.assertEqual(raw.ListKVT(os.fsencode(self.root / "missing.kvt"), None), -2)

    def test_creation_refused(self):
        cases = [
            ("archive in a missing directory", {"a.txt": b"a"}, "no/such/dir/a.kvt", -300),
            ("empty archive name", {"a.txt": b"a"}, "", -300),
            ("archive name ending in a blank", {"a.txt": b"a"}, "made.kvt ", -300),
            ("archive name ending in a line feed", {"a.txt": b"a"}, "made.kvt\n", -300),
            ("name of 30 characters", {"n" * 26 + ".txt": b"a"}, "a.kvt", -302),
            ("directory of 15 characters", {"d" * 14 + "/a.txt": b"a"}, "a.kvt", -302),
        ]
        for label, files, archive_name, code in cases:
            with self.subTest(label):
                src = self.root / label.replace(" ", "_")
                for rel, data in files.items():
                    (src / rel).parent.mkdir(parents=True, exist_ok=True)
                    (src / rel).write_bytes(data)
                archive = str(self.root / archive_name) if archive_name else ""
                self.assert_code(code, lambda: kvtunit.create(archive, str(src) + "/*"))
                if archive:
                    self.assertFalse(os.path.exists(archive))

    def test_creation_limits(self):
        many = self.root / "many"
        many.mkdir()
        for i in range(2049):
            (many / f"f{i}").touch()
        self.assert_code(-301, lambda: kvtunit.create(self.root / "many.kvt", str(many) + "/*"))
        self.assertFalse((self.root / "many.kvt").exists())

        big = self.root / "big"
        big.mkdir()
        with open(big / "huge.bin", "wb") as f:
            f.truncate(1 << 31)  # sparse: nothing is read before the refusal
        self.assert_code(-303, lambda: kvtunit.create(self.root / "big.kvt", str(big) + "/*"))
        self.assertFalse((self.root / "big.kvt").exists())

    def test_nothing_found_is_not_an_error(self):
        (self.root / "empty").mkdir()
        self.assertEqual(kvtunit.create(self.root / "e.kvt", str(self.root / "empty") + "/*"), 0)
        self.assertFalse((self.root / "e.kvt").exists())

    def test_every_code_of_the_header_has_a_meaning(self):
        header = pathlib.Path(os.environ["KVTUNIT_HEADER"]).read_text()
        codes = {int(c) for c in re.findall(r"#define KVT_ERR_\w+ \((-\d+)\)", header)}
        self.assertGreaterEqual(len(codes), 12)
        self.assertEqual(codes, set(kvtunit.MEANINGS))


class NulInNameTest(ScratchTest):
    """The library reads a name up to its first NUL: a name holding one is
    refused before the library is called, or it would stand for the name
    before the NUL (here always one that works)."""

    def test_a_nul_in_any_name_is_refused_before_the_call(self):
        src = self.make_tree({"a.txt": b"alpha"})
        archive = str(self.root / "a.kvt")
        self.assertEqual(kvtunit.create(archive, str(src) + "/*"), 1)
        target = self.root / "out"
        target.mkdir()
        created = str(self.root / "new.kvt")
        spec = str(src) + "/*"
        # (function, the argument given a NUL, the call): `nul` turns a
        # working value into one holding a NUL, `p` is a progress function.
        cases = [
            ("list_archive", "path", lambda nul, p: kvtunit.list_archive(nul(archive))),
            ("extract", "archive", lambda nul, p: kvtunit.extract(nul(archive), target, p)),
            ("extract", "target", lambda nul, p: kvtunit.extract(archive, nul(str(target)), p)),
            ("create", "archive", lambda nul, p: kvtunit.create(nul(created), spec, p)),
            ("create", "filespec", lambda nul, p: kvtunit.create(created, nul(spec), p)),
        ]
        forms = {
            "str, NUL inside": lambda s: s + "\0.other",
            "str, NUL at the end": lambda s: s + "\0",
            "bytes, NUL inside": lambda s: os.fsencode(s) + b"\0.other",
        }
        for function, argument, call in cases:
            for form, nul in forms.items():
                with self.subTest(function=function, argument=argument, form=form):
                    calls = []
                    with self.assertRaises(ValueError) as caught:
                        call(nul, lambda *c: calls.append(c))
                    self.assertIn(f"the {argument} argument holds a NUL character",
                                  str(caught.exception))
                    self.assertEqual(calls, [], "the library was called")
                    self.assertEqual(os.listdir(target), [])
                    self.assertFalse(os.path.exists(created))


class LibraryTest(unittest.TestCase):
    def test_identity(self):
        self.assertEqual(kvtunit.version(), 6)
        title, version, author = kvtunit.identity()
        self.assertEqual((title, version), ("KVT tool", " v0.6"))
        self.assertTrue(author.startswith(" ") and len(author) > 1 and "\n" not in author)

    def test_explicit_path_before_environment(self):
        path = os.environ["KVTUNIT_LIBRARY"]
        saved = os.environ["KVTUNIT_LIBRARY"]
        os.environ["KVTUNIT_LIBRARY"] = "/nonexistent/libkvtunit.so"
        try:
            self.assertEqual(kvtunit.Library(path).version(), 6)
            with self.assertRaises(OSError):
                kvtunit.Library()
        finally:
            os.environ["KVTUNIT_LIBRARY"] = saved


class FindingTheLibraryTest(unittest.TestCase):
    """Where the module looks for the library installed with it."""

    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, self.dir)
        self.saved = kvtunit._LIBRARY_DIR_FROM_MODULE
        self.addCleanup(setattr, kvtunit, "_LIBRARY_DIR_FROM_MODULE", self.saved)

    def touch(self, relative):
        path = os.path.join(self.dir, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        open(path, "wb").close()
        return path

    def test_windows_takes_the_dll_of_the_interpreters_width(self):
        x86, x64 = self.touch("x86/kvtunit.dll"), self.touch("x64/kvtunit.dll")
        find = kvtunit._installed_library
        self.assertEqual(find(self.dir, "win32", 4), x86)
        self.assertEqual(find(self.dir, "win32", 8), x64)
        os.remove(x64)
        beside = self.touch("kvtunit.dll")
        # Never the other width's: a 64-bit process cannot load a 32-bit DLL.
        self.assertEqual(find(self.dir, "win32", 8), beside)
        os.remove(beside)
        self.assertIsNone(find(self.dir, "win32", 8))

    def test_an_installed_copy_finds_the_library_from_where_it_lies(self):
        module_dir = os.path.join(self.dir, "lib", "python3", "dist-packages")
        os.makedirs(module_dir)
        kvtunit._LIBRARY_DIR_FROM_MODULE = "../../x86_64-linux-gnu"
        self.assertIsNone(kvtunit._installed_library(module_dir, "linux", 8))
        library = self.touch("lib/x86_64-linux-gnu/" + kvtunit.SONAME)
        self.assertEqual(os.path.realpath(kvtunit._installed_library(module_dir, "linux", 8)),
                         os.path.realpath(library))
        # The module of the source tree records nothing: the loader searches.
        kvtunit._LIBRARY_DIR_FROM_MODULE = None
        self.assertIsNone(kvtunit._installed_library(module_dir, "linux", 8))


if __name__ == "__main__":
    unittest.main()
