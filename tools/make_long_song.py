#!/usr/bin/env python3
"""Writes a long made-up MOD for timing renders: a quiet note held for most of the song,
then a chord of the four channels for its last pattern.

    tools/make_long_song.py OUT [MINUTES] [QUIET] [LOUD]

MINUTES (default 10) is the song's length, roughly; QUIET and LOUD (0..64, defaults 16 and
40) are the volumes of the held note and of the closing chord, so the song's loudest part,
and with it the amplification `render` chooses, comes at the end: with the defaults x2
(loud 24: x4, loud 64: none). Deterministic output.
"""
import math
import struct
import sys


def cell(period=0, sample=0, effect=0, param=0):
    return bytes([(sample & 0xF0) | (period >> 8), period & 0xFF, ((sample & 0x0F) << 4) | effect, param])


def pattern(rows):
    """rows: {row: [cell per channel]}; 64 rows of 4 channels."""
    data = bytearray()
    for row in range(64):
        cells = rows.get(row, [])
        for channel in range(4):
            data += cells[channel] if channel < len(cells) else cell()
    return bytes(data)


def main():
    out = sys.argv[1]
    minutes = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    quiet = int(sys.argv[3]) if len(sys.argv) > 3 else 16
    loud = int(sys.argv[4]) if len(sys.argv) > 4 else 40
    # Speed 31 at 125 BPM: 0.62 s a row, 39.7 s a pattern.
    patterns = max(2, min(128, round(minutes * 60 / 39.68)))
    wave = bytes((int(round(100 * math.sin(2 * math.pi * i / 64))) & 0xFF) for i in range(64))
    header = b"long song".ljust(20, b"\0")
    header += b"sine".ljust(22, b"\0") + struct.pack(">HBBHH", len(wave) // 2, 0, 64, 0, len(wave) // 2)
    header += (b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)) * 30
    orders = [0] * (patterns - 1) + [1]
    header += bytes([len(orders), 127]) + bytes(orders).ljust(128, b"\0") + b"M.K."
    held = pattern({0: [cell(428, 1, 0xC, quiet), cell(0, 0, 0xF, 31)]})
    chord = pattern({0: [cell(p, 1, 0xC, loud) for p in (428, 339, 285, 214)]})
    with open(out, "wb") as f:
        f.write(header + held + chord + wave)


if __name__ == "__main__":
    main()
