#!/usr/bin/env python3
"""Draws the program icon (a tracker pattern with an oscilloscope wave over it) and writes
it as PNG files in the sizes the desktop uses:

    python3 tools/make_icon.py data/desktop/icons

gives data/desktop/icons/48x48/quorvia.png and 256x256/quorvia.png. Shapes are drawn at
four times the size and averaged down, so edges are smooth. Only the standard library."""
import math
import os
import struct
import sys
import zlib

BACKGROUND = (22, 28, 48)
FRAME = (70, 86, 130)
AMBER = (255, 192, 0)
SCOPE = (63, 255, 192)
SS = 4  # samples per pixel along each axis


def inside_rounded(x, y, size, radius, inset):
    lo, hi = inset, size - inset
    if x < lo or x > hi or y < lo or y > hi:
        return False
    cx = min(max(x, lo + radius), hi - radius)
    cy = min(max(y, lo + radius), hi - radius)
    return (x - cx) ** 2 + (y - cy) ** 2 <= radius ** 2


def colour_at(x, y, size):
    """Colour and alpha of the icon at (x, y) in a size x size square, y downwards."""
    u, v = x / size, y / size
    if not inside_rounded(u, v, 1.0, 0.16, 0.03):
        return (0, 0, 0), 0
    if not inside_rounded(u, v, 1.0, 0.13, 0.06):
        return FRAME, 255
    # Pattern rows: short amber bars in four channel columns, every other row.
    row = int((v - 0.12) / 0.085)
    in_rows = 0.12 <= v < 0.12 + 9 * 0.085 and row % 2 == 0
    column = (u - 0.14) / 0.19
    c = int(column)
    if in_rows and 0 <= c < 4 and 0.1 < column - c < 0.75 and (row * 7 + c * 3) % 5 != 0:
        return (AMBER[0] // 3, AMBER[1] // 3, AMBER[2] // 3 + 10), 255
    # The oscilloscope wave across the middle.
    wave = 0.5 + 0.22 * math.sin(u * 2 * math.pi * 1.5) * math.exp(-((u - 0.5) ** 2) * 3)
    if 0.1 < u < 0.9 and abs(v - wave) < 0.035:
        return SCOPE, 255
    # A bright row marker, as the playing row.
    if 0.1 < u < 0.9 and abs(v - 0.84) < 0.018:
        return AMBER, 255
    return BACKGROUND, 255


def render(size):
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            r = g = b = a = 0
            for sy in range(SS):
                for sx in range(SS):
                    (cr, cg, cb), ca = colour_at(px + (sx + 0.5) / SS, py + (sy + 0.5) / SS, size)
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            n = SS * SS
            if a:
                row += bytes((r // a, g // a, b // a, a // n))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\0" + r for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "data/desktop/icons"
    for size in (48, 256):
        folder = os.path.join(out, f"{size}x{size}")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, "quorvia.png"), "wb") as f:
            f.write(png(size, render(size)))


if __name__ == "__main__":
    main()
