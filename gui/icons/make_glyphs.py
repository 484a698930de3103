#!/usr/bin/env python3
"""Writes the tool-bar glyphs and the window icon as XPM files.

Each glyph is one 32 x 16 image holding two 16 x 16 pictures side by side:
the normal one, then the disabled one (its shape in grey with a white
highlight one pixel down and right). The window icon is the extract glyph
drawn twice as large. Run from anywhere; the files land beside this script.
"""
import os

PALETTE = {  # sixteen colours at most, '.' is transparent
    ".": "None", "k": "#000000", "w": "#FFFFFF", "y": "#FFFF00", "o": "#808000",
    "g": "#008000", "l": "#00C000", "r": "#FF0000", "m": "#800000", "s": "#C0C0C0",
    "d": "#808080", "n": "#000080", "b": "#0000FF",
}

NEW = """
................
...kkkkkkkk.....
...kwwwwwwkk....
...kwwwwwwkwk...
...kwwwwwwkkkk..
...kwwwwwwwwwk..
...kwddddddwwk..
...kwwwwwwwwwk..
...kwddddddwwk..
...kwwwwwwwwwk..
...kwddddddwwk..
...kwwwwwwwwwk..
...kwddddddwwk..
...kwwwwwwwwwk..
...kkkkkkkkkkk..
................
"""

OPEN = """
................
................
.kkkkk..........
kyyyyyk.........
kyyyyyykkkkkkkk.
kywwwwwwwwwwwwk.
kywyyyyyyyyyyyk.
kywyyyyyyyyyyyk.
kywyyyyyyyyyyyk.
kywyyyyyyyyyyyk.
kywyyyyyyyyyyyk.
kyyyyyyyyyyyyyk.
koooooooooooook.
kkkkkkkkkkkkkkk.
................
................
"""

EXTRACT = """
......kkkk......
.....kllllk.....
....kllllllk....
...kllllllllk...
..kkkkllllkkkk..
.....kllllk.....
.kkkkkllllkkkkk.
.kmmmmllllmmmmk.
.kmmmmkkkkmmmmk.
.kkkkkkkkkkkkkk.
.kssssssssssssk.
.ksssskkkkssssk.
.kssssssssssssk.
.kssssssssssssk.
.kkkkkkkkkkkkkk.
................
"""

EXIT = """
................
.kkkkkkkk.......
.knnnnnnk.......
.knnnnnnk.......
.knnnnnnk...r...
.knnnnnnk...rr..
.knnnnyrrrrrrrr.
.knnnnnnk...rr..
.knnnnnnk...r...
.knnnnnnk.......
.knnnnnnk.......
.knnnnnnk.......
.kkkkkkkk.......
................
................
................
"""


def rows(art):
    lines = [line for line in art.strip().splitlines()]
    assert len(lines) == 16 and all(len(line) == 16 for line in lines), art
    return lines


def disabled(lines):
    out = [["."] * 16 for _ in range(16)]
    for y, line in enumerate(lines):
        for x, c in enumerate(line):
            if c != "." and y + 1 < 16 and x + 1 < 16 and lines[y + 1][x + 1] == ".":
                out[y + 1][x + 1] = "w"
    for y, line in enumerate(lines):
        for x, c in enumerate(line):
            if c != ".":
                out[y][x] = "d"
    return ["".join(r) for r in out]


def write_xpm(path, name, lines):
    width, height = len(lines[0]), len(lines)
    used = sorted({c for line in lines for c in line})
    assert len(used) <= 16
    with open(path, "w", encoding="ascii") as f:
        f.write("/* XPM */\n")
        f.write(f"static const char *{name}[] = {{\n")
        f.write(f'"{width} {height} {len(used)} 1",\n')
        for c in used:
            f.write(f'"{c} c {PALETTE[c]}",\n')
        f.write(",\n".join(f'"{line}"' for line in lines))
        f.write("\n};\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    for name, art in (("new", NEW), ("open", OPEN), ("extract", EXTRACT), ("exit", EXIT)):
        normal = rows(art)
        glyph = [a + b for a, b in zip(normal, disabled(normal))]
        write_xpm(os.path.join(here, f"{name}.xpm"), f"{name}_glyph", glyph)
    big = ["".join(ch * 2 for ch in line) for line in rows(EXTRACT) for _ in range(2)]
    write_xpm(os.path.join(here, "kvt.xpm"), "kvt_icon", big)


if __name__ == "__main__":
    main()
