#!/usr/bin/env python3
"""Converts an uncompressed 8-bit palette BMP (such as `quorvia-cli snapshot` writes) to
a PNG, optionally enlarged by an integer factor, for viewing.

    python3 tools/bmp_to_png.py picture.bmp picture.png [--scale 2]
"""
import struct
import sys
import zlib


def read_bmp8(data):
    if data[:2] != b"BM":
        sys.exit("not a BMP file")
    offset = struct.unpack_from("<I", data, 10)[0]
    size, width, height, _, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    if bits != 8 or compression != 0:
        sys.exit("only uncompressed 8-bit BMP files are handled")
    colours = struct.unpack_from("<I", data, 46)[0] or 256
    palette = [tuple(data[14 + size + 4 * i + k] for k in (2, 1, 0)) for i in range(colours)]
    stride = (width + 3) & ~3
    rows = []
    for r in range(abs(height)):
        line = data[offset + r * stride: offset + r * stride + width]
        rows.append([palette[i] for i in line])
    if height > 0:
        rows.reverse()
    return rows


def write_png(rows, path):
    raw = b"".join(b"\0" + bytes(v for px in row for v in px) for row in rows)

    def chunk(kind, payload):
        return struct.pack(">I", len(payload)) + kind + payload + struct.pack(">I", zlib.crc32(kind + payload))

    header = struct.pack(">IIBBBBB", len(rows[0]), len(rows), 8, 2, 0, 0, 0)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
                  + chunk(b"IEND", b""))


def main():
    args = sys.argv[1:]
    scale = 1
    if "--scale" in args:
        i = args.index("--scale")
        scale = int(args[i + 1])
        del args[i:i + 2]
    if len(args) != 2:
        sys.exit(__doc__)
    rows = read_bmp8(open(args[0], "rb").read())
    rows = [[px for px in row for _ in range(scale)] for row in rows for _ in range(scale)]
    write_png(rows, args[1])


if __name__ == "__main__":
    main()
