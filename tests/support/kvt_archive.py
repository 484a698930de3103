"""Builds KVT archives byte by byte, damaged ones included, and the members'
contents, for the Python tests, the hostile archive corpus, the fuzzers'
seeds and the console cases (through kvt_fixture.sh, by the command below).

Layout: a 16-byte header (FileCount, CompressionType, DataStart, Reserved),
FileCount entries of 53 bytes (FileName char[30], FileSize, Destination
char[15], FileNumber), the members' data back to back from DataStart, and the
trailer 26 0D 80 0B. Integers are unsigned 32-bit little-endian.

As a command it writes the bytes to standard output; texts are taken byte
for byte as the shell passes them:

    kvt_archive.py header FILECOUNT COMPRESSION DATASTART [RESERVED]
    kvt_archive.py entry NAME SIZE DESTINATION NUMBER [NAME SIZE DESTINATION NUMBER ...]
    kvt_archive.py text WIDTH TEXT
    kvt_archive.py trailer
    kvt_archive.py archive [--no-trailer] NAME DESTINATION DATA [NAME DESTINATION DATA ...]
"""

import os
import struct
import sys

TRAILER = b"\x26\x0d\x80\x0b"


def u32(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


def text(value, width):
    """value (str or bytes) NUL-padded to width; a value of exactly width
    bytes is stored with no NUL at all."""
    raw = value.encode("latin-1") if isinstance(value, str) else value
    if len(raw) > width:
        raise ValueError(f"{raw!r} is longer than {width} bytes")
    return raw + b"\0" * (width - len(raw))


def header(count, compression=1, data_start=None, reserved=0):
    """The header; DataStart by default right after a table of count entries."""
    start = 16 + 53 * count if data_start is None else data_start
    return u32(count) + u32(compression) + u32(start) + u32(reserved)


def entry(name, size, destination, number):
    return text(name, 30) + u32(size) + text(destination, 15) + u32(number)


def archive(members, file_count=None, compression=1, data_start=None, trailer=True):
    """members: (name, destination, data) or (name, destination, data, size)
    tuples; size, when given, is stored instead of len(data)."""
    count = len(members) if file_count is None else file_count
    start = 16 + 53 * len(members) if data_start is None else data_start
    out = header(count, compression, start)
    for i, m in enumerate(members):
        name, destination, data = m[0], m[1], m[2]
        size = m[3] if len(m) > 3 else len(data)
        out += entry(name, size, destination, i + 1)
    for m in members:
        out += m[2].encode("latin-1") if isinstance(m[2], str) else m[2]
    return out + (TRAILER if trailer else b"")


def content(size, seed):
    """Distinct, deterministic bytes, every byte value among them: the same
    as Content() of tests/support/test_support.h."""
    x = (seed * 2654435761 + 1) & 0xFFFFFFFF
    out = bytearray(size)
    for i in range(size):
        x = (x * 1103515245 + 12345) & 0xFFFFFFFF
        out[i] = (x >> 16) & 0xFF
    return bytes(out)


def _groups(args, size, what):
    if not args or len(args) % size:
        raise ValueError(f"{what}: expected groups of {size} arguments, got {len(args)}")
    return [args[i:i + size] for i in range(0, len(args), size)]


def _command(args):
    raw = [os.fsencode(a) for a in args[1:]]
    if not args:
        raise ValueError("no command")
    if args[0] == "header" and len(args) in (4, 5):
        return header(*(int(a) for a in args[1:]))
    if args[0] == "entry":
        return b"".join(entry(n, int(s), d, int(k)) for n, s, d, k in _groups(raw, 4, "entry"))
    if args[0] == "text" and len(args) == 3:
        return text(raw[1], int(args[1]))
    if args[0] == "trailer" and len(args) == 1:
        return TRAILER
    if args[0] == "archive":
        trailer = raw[:1] != [b"--no-trailer"]
        members = _groups(raw if trailer else raw[1:], 3, "archive")
        return archive([tuple(m) for m in members], trailer=trailer)
    raise ValueError("usage: " + " | ".join(line.split("kvt_archive.py ", 1)[1]
                                            for line in __doc__.splitlines() if "kvt_archive.py " in line))


def main():
    try:
        data = _command(sys.argv[1:])
    except ValueError as e:
        print(f"kvt_archive.py: {e}", file=sys.stderr)
        return 1
    sys.stdout.buffer.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
