#!/usr/bin/env python3
"""Usage: same_but_stamp.py FILE1 FILE2

Exits 0 when the two files are the same but, in a Windows program or DLL
(PE), for the time stamp and the checksum over the file: strip writes both
anew each time it copies one, so the zip's and the installer's copies of one
build's kvt.exe differ there and nowhere else. Other files must be equal.
"""
import struct
import sys


def without_stamp(path):
    data = bytearray(open(path, "rb").read())
    if data[:2] == b"MZ" and len(data) >= 0x40:
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] == b"PE\0\0" and len(data) >= pe + 92:
            data[pe + 8:pe + 12] = bytes(4)  # COFF header: TimeDateStamp
            data[pe + 88:pe + 92] = bytes(4)  # optional header (pe + 24): CheckSum at 64
    return bytes(data)


sys.exit(0 if without_stamp(sys.argv[1]) == without_stamp(sys.argv[2]) else 1)
