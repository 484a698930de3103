#!/usr/bin/env python3
"""Converts the XPM glyphs and icon beside this script for the Win32 face.

Usage: xpm_to_win.py OUTDIR

Writes new.bmp, open.bmp, extract.bmp and exit.bmp (24-bit bitmaps, 32 x 16,
the transparent pixels in magenta, which the tool bar masks out) and kvt.ico
(32 x 32, 32-bit colour with an AND mask). Reads only the XPM form that
make_glyphs.py writes: one character per pixel, colours as #RRGGBB or None.
"""
import os
import re
import struct
import sys

MASK = (255, 0, 255)  # the tool bar's transparent colour


def read_xpm(path):
    with open(path, encoding="ascii") as f:
        strings = re.findall(r'"([^"]*)"', f.read())
    width, height, ncolors, cpp = (int(v) for v in strings[0].split()[:4])
    if cpp != 1:
        raise ValueError(f"{path}: {cpp} characters per pixel")
    colours = {}
    for line in strings[1:1 + ncolors]:
        key, _, value = line[0], line[1:].split()[0], line[1:].split()[1]
        if value.lower() == "none":
            colours[key] = None
        elif re.fullmatch(r"#[0-9A-Fa-f]{6}", value):
            colours[key] = tuple(int(value[i:i + 2], 16) for i in (1, 3, 5))
        else:
            raise ValueError(f"{path}: colour {value!r}")
    rows = strings[1 + ncolors:1 + ncolors + height]
    if len(rows) != height or any(len(r) != width for r in rows):
        raise ValueError(f"{path}: not {width} x {height}")
    return [[colours[c] for c in row] for row in rows]


def bmp_bytes(pixels):
    """A bottom-up 24-bit BMP, transparent pixels in MASK."""
    height, width = len(pixels), len(pixels[0])
    stride = (width * 3 + 3) & ~3
    body = bytearray()
    for row in reversed(pixels):
        line = bytearray()
        for p in row:
            r, g, b = p if p is not None else MASK
            line += bytes((b, g, r))
        body += line + bytes(stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(body), 2835, 2835, 0, 0)
    header = struct.pack("<2sIHHI", b"BM", 14 + len(info) + len(body), 0, 0, 14 + len(info))
    return header + info + bytes(body)


def ico_bytes(pixels):
    """One 32-bit image with its AND mask (1 where transparent)."""
    height, width = len(pixels), len(pixels[0])
    xor = bytearray()
    for row in reversed(pixels):
        for p in row:
            xor += bytes((p[2], p[1], p[0], 255)) if p is not None else bytes(4)
    mask_stride = ((width + 31) // 32) * 4
    mask = bytearray()
    for row in reversed(pixels):
        bits = bytearray(mask_stride)
        for x, p in enumerate(row):
            if p is None:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    info = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(xor) + len(mask), 0, 0, 0, 0)
    image = info + bytes(xor) + bytes(mask)
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip().splitlines()[2])
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name in ("new", "open", "extract", "exit"):
        pixels = read_xpm(os.path.join(here, f"{name}.xpm"))
        if (len(pixels[0]), len(pixels)) != (32, 16):
            sys.exit(f"{name}.xpm: a glyph is 32 x 16")
        with open(os.path.join(out, f"{name}.bmp"), "wb") as f:
            f.write(bmp_bytes(pixels))
    with open(os.path.join(out, "kvt.ico"), "wb") as f:
        f.write(ico_bytes(read_xpm(os.path.join(here, "kvt.xpm"))))


if __name__ == "__main__":
    main()
