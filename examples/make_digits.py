#!/usr/bin/python3
"""Writes digits.csv: 300 noisy 8 x 8 pictures of the digits 0-9, 30 of each.

Each digit is the program's own screen glyph (the 8 x 8 console font the build
embeds), moved by up to one pixel either way, with its ink and background
shaded at random. Values are 0 (blank) to 16 (full ink); the last column is
the digit as a label, quoted so that it reads as text. The random numbers come from a fixed seed, so the file
is the same at every run: python3 make_digits.py > digits.csv
"""

import gzip
import random
import sys

FONT = "/usr/share/consolefonts/Lat15-VGA8.psf.gz"
PER_DIGIT = 30
SEED = 8


def digit_glyphs(path):
    """The 8 rows of bits of each of '0'..'9', found through the font's Unicode table."""
    data = gzip.open(path).read()
    if data[:2] != b"\x36\x04":
        sys.exit(f"{path}: not a PSF1 font")
    mode, height = data[2], data[3]
    count = 512 if mode & 1 else 256
    if height != 8 or not mode & 2:
        sys.exit(f"{path}: not an 8 x 8 font with a Unicode table")
    table = data[4 + count * height :]
    glyphs = {}
    pos = 0
    for index in range(count):
        while True:
            code = int.from_bytes(table[pos : pos + 2], "little")
            pos += 2
            if code == 0xFFFF:
                break
            if 0x30 <= code <= 0x39 and code not in glyphs:
                start = 4 + index * height
                glyphs[code] = list(data[start : start + height])
    return [glyphs[0x30 + d] for d in range(10)]


def main():
    rng = random.Random(SEED)
    glyphs = digit_glyphs(FONT)
    out = sys.stdout
    out.write(",".join(f"p{r}{c}" for r in range(8) for c in range(8)) + ",digit\n")
    for n in range(10 * PER_DIGIT):
        digit = n % 10
        rows = glyphs[digit]
        dx, dy = rng.randint(-1, 1), rng.randint(-1, 1)
        values = []
        for r in range(8):
            for c in range(8):
                sr, sc = r - dy, c - dx
                ink = 0 <= sr < 8 and 0 <= sc < 8 and rows[sr] >> (7 - sc) & 1
                values.append(rng.randint(11, 16) if ink else rng.choice((0, 0, 0, 0, 1, 2, 3)))
        out.write(",".join(str(v) for v in values) + f',"{digit}"\n')


if __name__ == "__main__":
    main()
