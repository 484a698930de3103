"""kvttool (named by KVTTOOL) on an archive whose names hold control bytes,
run with standard output and standard error on pseudo-terminals and on pipes:
on a terminal the names are shown escaped, to a pipe every byte goes out as
the tool has always printed it. Each stream is decided on its own, so every
run is made with each of the four combinations."""

import errno
import os
import selectors
import shutil
import subprocess
import tempfile
import tty
import unittest

import kvt_archive  # tests/support

KVTTOOL = os.environ["KVTTOOL"]
BANNER = b"KVT tool v0.6, written by the KVT archiver team\n"

# Texts as stored, and as a terminal is to show them.
TITLE = (b"\x1b]0;pwned\x07.txt", b"\\x1b]0;pwned\\x07.txt")
CLEAR = (b"\x1b[2J.txt", b"\\x1b[2J.txt")
CR = (b"cr\rname.txt", b"cr\\x0dname.txt")
FORGED_LINE = b"File Size   = 0 byte(s)"
FORGED = (b"lf\n" + FORGED_LINE, b"lf\\x0a" + FORGED_LINE)
CSI = (b"csi\x9b.txt", b"csi\\x9b.txt")
C1 = (b"c1\xc2\x9b.txt", b"c1\\xc2\\x9b.txt")
UTF8 = ("zażółć 漢.txt".encode(), "zażółć 漢.txt".encode())
BELL_DIR = (b"d\x07", b"d\\x07")
UNSAFE = (b"a\x1b[2Jb/c", b"a\\x1b[2Jb/c")
ARCHIVE = (b"x\x1b[2J.kvt", b"x\\x1b[2J.kvt")
SWITCH = (b"-q\x1b[2J", b"-q\\x1b[2J")
NEW_ARCHIVE = (b"new\r.kvt", b"new\\x0d.kvt")

# (name, destination, data); the last one is refused by extraction.
MEMBERS = [(TITLE, (b"\\",) * 2, b"1"), (CLEAR, (b"\\",) * 2, b"22"), (CR, (b"\\",) * 2, b"3"),
           (FORGED, (b"\\",) * 2, b"4"), (CSI, (b"\\",) * 2, b"5"), (C1, (b"\\",) * 2, b"6"),
           (UTF8, (b"\\",) * 2, b"7"), ((b"in.txt",) * 2, tuple(b"/" + d for d in BELL_DIR), b"8"),
           (UNSAFE, (b"\\",) * 2, b"9")]
EXTRACTED = [TITLE, CLEAR, CR, FORGED, CSI, C1, UTF8,
             tuple(d + b"/in.txt" for d in BELL_DIR)]
# Bytes that must never reach a terminal raw from these names.
RAW_ON_TERMINAL = [b"\x1b", b"\r", b"\x07", b"\x9b"]


def listing(k):
    """kvttool ARCHIVE -v, its texts in form k (0 as stored, 1 as shown)."""
    start = 16 + 53 * len(MEMBERS)
    out = BANNER + (b"List of contents of KVT file: \nNumber of files    = %d\n"
                    b"Compression type   = 1\nStart of file data = byte offset %d\n\n"
                    b"Archive details: \n") % (len(MEMBERS), start)
    for number, (name, destination, data) in enumerate(MEMBERS, 1):
        out += (b"File number = %d\nFile Name   = %s\nFile Size   = %d byte(s)\n"
                b"Destination = %s\nStartOffset = byte %d\nEndOffset   = byte %d\n\n") % (
                    number, name[k], len(data), destination[k], start, start + len(data))
        start += len(data)
    return out


def extraction(k, prefix, switch_line=b""):
    """The standard output of an extraction of ARCHIVE below prefix."""
    out = BANNER + switch_line + b"Extracting files from archive: " + ARCHIVE[k] + \
        b"\nArchive contains %d file(s)\n" % len(MEMBERS)
    for number, path in enumerate(EXTRACTED, 1):
        out += b"Extracting file #%d: %s/%s...\n" % (number, prefix, path[k])
    return out + b"%d file(s) extracted.\n" % len(EXTRACTED)


def refused(k):
    return b'kvttool: %s: stored name "%s" leads outside the target directory; member #9 skipped\n' % (
        ARCHIVE[k], UNSAFE[k])


def capture(args, cwd, stdout_tty, stderr_tty):
    """Runs kvttool with each stream on a pseudo-terminal or a pipe and
    returns (status, stdout, stderr) as the reading side received them."""
    ends = []
    for on_tty in (stdout_tty, stderr_tty):
        if on_tty:
            reader, writer = os.openpty()
            tty.setraw(writer)  # no "\n" to "\r\n": the bytes arrive as written
        else:
            reader, writer = os.pipe()
        ends.append((reader, writer))
    try:
        process = subprocess.Popen([KVTTOOL, *args], cwd=cwd, stdin=subprocess.DEVNULL,
                                   stdout=ends[0][1], stderr=ends[1][1])
    finally:
        for _, writer in ends:
            os.close(writer)
    received = [b"", b""]
    with selectors.DefaultSelector() as selector:
        for i, (reader, _) in enumerate(ends):
            selector.register(reader, selectors.EVENT_READ, i)
        while selector.get_map():
            ready = selector.select(timeout=60)
            if not ready:
                process.kill()
                raise AssertionError(f"kvttool {args!r} printed nothing for 60 s")
            for key, _ in ready:
                try:
                    chunk = os.read(key.fd, 65536)
                except OSError as e:
                    if e.errno != errno.EIO:  # a terminal's reading side once the writer is gone
                        raise
                    chunk = b""
                if chunk:
                    received[key.data] += chunk
                else:
                    selector.unregister(key.fd)
                    os.close(key.fd)
    return process.wait(timeout=60), received[0], received[1]


class TerminalOutputTest(unittest.TestCase):
    def setUp(self):
        self.scratch = os.path.realpath(tempfile.mkdtemp(prefix="kvt-terminal-"))
        self.addCleanup(shutil.rmtree, self.scratch)
        members = [(name[0], destination[0], data) for name, destination, data in MEMBERS]
        with open(os.path.join(os.fsencode(self.scratch), ARCHIVE[0]), "wb") as f:
            f.write(kvt_archive.archive(members))

    def check_runs(self, runs):
        """runs: (what, arguments, exit status, stdout(k, directory), stderr(k),
        check(directory, stdout, stdout_tty) or None), where k is 1 for the text
        a terminal is to show, 0 for the bytes as they were always printed, and
        directory the run's own current directory, holding the archive."""
        for what, args, status, stdout, stderr, check in runs:
            for stdout_tty in (True, False):
                for stderr_tty in (True, False):
                    with self.subTest(what, stdout_tty=stdout_tty, stderr_tty=stderr_tty):
                        cwd = tempfile.mkdtemp(dir=self.scratch)
                        shutil.copy(os.path.join(self.scratch, os.fsdecode(ARCHIVE[0])), cwd)
                        got_status, out, err = capture(args, cwd, stdout_tty, stderr_tty)
                        self.assertEqual(got_status, status)
                        self.assertEqual(out, stdout(int(stdout_tty), os.fsencode(cwd)))
                        self.assertEqual(err, stderr(int(stderr_tty)))
                        for stream, on_tty in ((out, stdout_tty), (err, stderr_tty)):
                            if on_tty:
                                for raw in RAW_ON_TERMINAL:
                                    self.assertNotIn(raw, stream)
                        if check:
                            check(os.fsencode(cwd), out, stdout_tty)

    def test_list(self):
        def check(_, out, stdout_tty):
            # Escaped, the forged line stays inside the name's line.
            self.assertEqual(FORGED_LINE in out.split(b"\n"), not stdout_tty)
            self.assertIn(b"File Name   = " + UTF8[0] + b"\n", out)
        self.check_runs([("list", [ARCHIVE[0], b"-v"], 0, lambda k, _: listing(k),
                          lambda k: b"", check)])

    def test_extract(self):
        def check(cwd, out, _):
            # Shown escaped or not, the files bear the names as stored.
            self.assertEqual(sorted(os.listdir(os.path.join(cwd, b"t"))),
                             sorted([path[0] for path in EXTRACTED[:-1]] + [BELL_DIR[0]]))
            self.assertIn(b"t/" + UTF8[0] + b"...\n", out)

        def switch_line(k):
            return b'Unrecognised switch "%s" - extracting to current directory.\n' % SWITCH[k]
        self.check_runs([
            ("extract", [ARCHIVE[0], b"-d=t"], 1, lambda k, _: extraction(k, b"t"), refused, check),
            ("unrecognised switch", [ARCHIVE[0], SWITCH[0]], 1,
             lambda k, cwd: extraction(k, cwd, switch_line(k)), refused, None),
        ])

    def test_create(self):
        source = os.path.join(os.fsencode(self.scratch), b"src")
        os.mkdir(source)
        with open(os.path.join(source, TITLE[0]), "wb") as f:
            f.write(b"1")
        source_arg = b"-a=" + source + b"/*"

        def stdout(k, _):
            return BANNER + (b"Creating archive: %s\nArchive should contain 1 file(s)\n"
                             b"Adding file #1: %s/%s...\n1 file(s) archived.\n") % (
                                 NEW_ARCHIVE[k], source, TITLE[k])
        self.check_runs([("create", [NEW_ARCHIVE[0], source_arg], 0, stdout, lambda k: b"", None)])


if __name__ == "__main__":
    unittest.main()
