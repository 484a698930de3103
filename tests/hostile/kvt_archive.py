"""Builds KVT archives byte by byte, damaged ones included, for the hostile
archive corpus and the fuzzers' seeds.

Layout: a 16-byte header (FileCount, CompressionType, DataStart, Reserved),
FileCount entries of 53 bytes (FileName char[30], FileSize, Destination
char[15], FileNumber), the members' data back to back from DataStart, and the
trailer 26 0D 80 0B. Integers are unsigned 32-bit little-endian.
"""

import struct

TRAILER = b"\x26\x0d\x80\x0b"


def text(value, width):
    """value (str or bytes) NUL-padded to width; a value of exactly width
    bytes is stored with no NUL at all."""
    raw = value.encode("latin-1") if isinstance(value, str) else value
    if len(raw) > width:
        raise ValueError(f"{raw!r} is longer than {width} bytes")
    return raw + b"\0" * (width - len(raw))


def entry(name, size, destination, number):
    return text(name, 30) + struct.pack("<I", size & 0xFFFFFFFF) + text(destination, 15) + \
        struct.pack("<I", number & 0xFFFFFFFF)


def archive(members, file_count=None, compression=1, data_start=None, trailer=True):
    """members: (name, destination, data) or (name, destination, data, size)
    tuples; size, when given, is stored instead of len(data)."""
    count = len(members) if file_count is None else file_count
    start = 16 + 53 * len(members) if data_start is None else data_start
    out = struct.pack("<IIII", count & 0xFFFFFFFF, compression, start & 0xFFFFFFFF, 0)
    for i, m in enumerate(members):
        name, destination, data = m[0], m[1], m[2]
        size = m[3] if len(m) > 3 else len(data)
        out += entry(name, size, destination, i + 1)
    for m in members:
        out += m[2].encode("latin-1") if isinstance(m[2], str) else m[2]
    return out + (TRAILER if trailer else b"")
