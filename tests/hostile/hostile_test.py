"""Every archive of the hostile corpus (make_hostile.py), extracted through
the engine (ExtractKVT and ListKVT of libkvtunit, named by KVTUNIT_LIBRARY)
and through kvttool (named by KVTTOOL): the result code, the exit status, the
lines on standard error, and every entry of the target afterwards, with
nothing changed beside it."""

import ctypes
import os
import re
import shutil
import stat
import subprocess
import tempfile
import unittest

import make_hostile
from make_hostile import DIR, FIFO, hardlink, link

VICTIM = b"VICTIM: nothing may write here"

LIST_CALLBACK = ctypes.CFUNCTYPE(ctypes.c_int32, ctypes.c_void_p, ctypes.c_void_p)


def load_library():
    lib = ctypes.CDLL(os.environ["KVTUNIT_LIBRARY"])
    lib.ExtractKVT.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_void_p]
    lib.ExtractKVT.restype = ctypes.c_int32
    lib.ListKVT.argtypes = [ctypes.c_char_p, LIST_CALLBACK]
    lib.ListKVT.restype = ctypes.c_int32
    return lib


def plant(root, tree):
    """Makes tree (the form of make_hostile's trees) below root, the target
    in the scratch directory."""
    for rel, what in sorted(tree.items()):
        path = os.path.join(root, rel)
        if what == DIR:
            os.makedirs(path, exist_ok=True)
        elif what == FIFO:
            os.mkfifo(path)
        elif isinstance(what, link):
            os.symlink(what.target, path)
        elif isinstance(what, hardlink):
            os.link(os.path.join(os.path.dirname(root), what.target), path)
        else:
            with open(path, "wb") as f:
                f.write(what)


def scan(root, prefix=""):
    """Every entry below root, links not followed, in make_hostile's form."""
    out = {}
    for e in os.scandir(root):
        rel = prefix + e.name
        if e.is_symlink():
            out[rel] = link(os.readlink(e.path))
        elif stat.S_ISFIFO(e.stat(follow_symlinks=False).st_mode):
            out[rel] = FIFO
        elif e.is_dir():
            out[rel] = DIR
            out.update(scan(e.path, rel + "/"))
        else:
            with open(e.path, "rb") as f:
                out[rel] = f.read()
    return out


def shown(tree):
    """A tree as text lines, so that a difference prints readably."""
    return [f"{k}: {v if not isinstance(v, bytes) or len(v) < 40 else v[:40] + b'...'}"
            for k, v in sorted(tree.items())]


class HostileArchiveTest(unittest.TestCase):
    lib = None

    @classmethod
    def setUpClass(cls):
        cls.lib = load_library()

    def scratch(self, case):
        """scratch/{archive.kvt, victim.txt, outside/, t/ with the case's setup}."""
        root = tempfile.mkdtemp(prefix=f"kvt-hostile-{case.name}.")
        self.addCleanup(shutil.rmtree, root)
        with open(os.path.join(root, "archive.kvt"), "wb") as f:
            f.write(case.bytes)
        with open(os.path.join(root, "victim.txt"), "wb") as f:
            f.write(VICTIM)
        os.mkdir(os.path.join(root, "outside"))
        os.mkdir(os.path.join(root, "t"))
        plant(os.path.join(root, "t"), case.setup)
        return root

    def check_files(self, case, root):
        self.assertEqual(sorted(os.listdir(root)), ["archive.kvt", "outside", "t", "victim.txt"],
                         "something appeared beside the target")
        with open(os.path.join(root, "victim.txt"), "rb") as f:
            self.assertEqual(f.read(), VICTIM, "the file outside the target was written")
        self.assertEqual(os.listdir(os.path.join(root, "outside")), [],
                         "something was written into the directory outside the target")
        with open(os.path.join(root, "archive.kvt"), "rb") as f:
            self.assertEqual(f.read(), case.bytes, "the archive changed")
        tree = scan(os.path.join(root, "t"))
        if len(tree) > 100:  # the 2048-member case: compare without printing it all
            self.assertTrue(tree == case.tree, f"the target differs ({len(tree)} entries)")
        else:
            self.assertEqual(shown(tree), shown(case.tree))

    def run_engine(self, case):
        root = self.scratch(case)
        archive = os.path.join(root, "archive.kvt").encode()
        target = os.path.join(root, "t").encode()
        self.assertEqual(self.lib.ExtractKVT(archive, target, None), case.extracted, "ExtractKVT")
        calls = []
        callback = LIST_CALLBACK(lambda header, item: calls.append(item) or 0)
        listed = self.lib.ListKVT(archive, callback)
        self.assertEqual(listed, case.list_result(), "ListKVT")
        self.assertEqual(len(calls), 1 + listed if listed > 0 else 0, "list callbacks")
        self.check_files(case, root)

    def run_console(self, case):
        root = self.scratch(case)
        run = subprocess.run([os.environ["KVTTOOL"], "archive.kvt", "-d=t"], cwd=root,
                             stdin=subprocess.DEVNULL, capture_output=True, timeout=120)
        stderr = run.stderr.decode("latin-1").splitlines()
        self.assertEqual(run.returncode, case.status, "exit status; stderr:\n" + "\n".join(stderr))
        self.assertEqual(len(stderr), len(case.stderr), "lines on stderr:\n" + "\n".join(stderr))
        for line, pattern in zip(stderr, case.stderr):
            self.assertRegex(line, "^kvttool: " + pattern + "$")
        last = run.stdout.decode("latin-1").splitlines()[-1]
        self.assertEqual(last, f"{case.extracted} file(s) extracted.")
        self.check_files(case, root)


def add_tests():
    for case in make_hostile.cases():
        def engine(self, case=case):
            self.run_engine(case)

        def console(self, case=case):
            self.run_console(case)

        engine.__doc__ = console.__doc__ = case.what
        setattr(HostileArchiveTest, f"test_engine_{case.name}", engine)
        setattr(HostileArchiveTest, f"test_console_{case.name}", console)


add_tests()

if __name__ == "__main__":
    unittest.main()
