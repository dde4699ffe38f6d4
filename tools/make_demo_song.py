#!/usr/bin/env python3
"""Writes Quorvia's demo song: a 4-channel Protracker MOD with synthesised samples.

    tools/make_demo_song.py [OUT]      (default: data/demo.mod)

Everything is made here: the waveforms, the patterns and the order list. The song uses
portamento, tone portamento, vibrato, arpeggio, volume slides, set volume and panning, so
it also serves as the replay engine's golden reference. The output is deterministic.
"""
import math
import struct
import sys

# Protracker periods, octaves 1..3.
PERIODS = [
    856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
    428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226,
    214, 202, 190, 180, 170, 160, 151, 143, 135, 127, 120, 113,
]
NAMES = ["C-", "C#", "D-", "D#", "E-", "F-", "F#", "G-", "G#", "A-", "A#", "B-"]


def period(note):
    """'A-2' -> Amiga period."""
    semitone = NAMES.index(note[:2])
    octave = int(note[2])
    return PERIODS[(octave - 1) * 12 + semitone]


class Rng:
    """A small linear congruential generator, so the noise is the same on every machine."""

    def __init__(self, seed):
        self.state = seed

    def next(self):
        self.state = (self.state * 1103515245 + 12345) & 0x7FFFFFFF
        return (self.state >> 8) / float(1 << 23) * 2.0 - 1.0


def clip8(values):
    return bytes((max(-127, min(127, int(round(v)))) & 0xFF) for v in values)


def bass():
    # One cycle of a softened saw: the first harmonics of a sawtooth.
    n = 64
    return clip8(100 * sum(math.sin(2 * math.pi * h * i / n) / h for h in range(1, 7)) / 1.6 for i in range(n))


def lead():
    # A 25 % pulse, smoothed a little.
    n = 32
    raw = [90 if i < 8 else -30 for i in range(n)]
    return clip8((raw[i - 1] + 2 * raw[i] + raw[(i + 1) % n]) / 4 for i in range(n))


def chord():
    # A soft organ: fundamental, octave and twelfth.
    n = 32
    return clip8(
        70 * math.sin(2 * math.pi * i / n) + 30 * math.sin(4 * math.pi * i / n) + 15 * math.sin(6 * math.pi * i / n)
        for i in range(n))


def kick():
    out, phase = [], 0.0
    for i in range(2400):
        f = 150 * math.exp(-i / 500.0) + 40
        phase += 2 * math.pi * f / 8287.0
        out.append(120 * math.sin(phase) * math.exp(-i / 900.0))
    return clip8(out)


def snare():
    rng, out = Rng(7), []
    for i in range(2600):
        tone = 50 * math.sin(2 * math.pi * 190 * i / 8287.0) * math.exp(-i / 300.0)
        noise = 80 * rng.next() * math.exp(-i / 700.0)
        out.append(tone + noise)
    return clip8(out)


def hat():
    rng, out, last = Rng(11), [], 0.0
    for i in range(900):
        v = rng.next()
        out.append(90 * (v - last) / 2 * math.exp(-i / 160.0))
        last = v
    return clip8(out)


# name, data, volume, looped
SAMPLES = [
    ("bass", bass(), 50, True),
    ("lead", lead(), 44, True),
    ("chord", chord(), 30, True),
    ("kick", kick(), 64, False),
    ("snare", snare(), 52, False),
    ("hat", hat(), 36, False),
]
BASS, LEAD, CHORD, KICK, SNARE, HAT = 1, 2, 3, 4, 5, 6


class Pattern:
    def __init__(self):
        self.cells = [[(0, 0, 0, 0) for _ in range(4)] for _ in range(64)]

    def put(self, row, channel, note=None, instrument=0, effect=0, operand=0):
        p = period(note) if note else 0
        self.cells[row][channel] = (p, instrument, effect, operand)

    def effect(self, row, channel, effect, operand):
        p, i, _, _ = self.cells[row][channel]
        self.cells[row][channel] = (p, i, effect, operand)

    def encode(self):
        out = bytearray()
        for row in self.cells:
            for p, i, e, o in row:
                out += bytes([(i & 0xF0) | ((p >> 8) & 0x0F), p & 0xFF, ((i & 0x0F) << 4) | (e & 0x0F), o & 0xFF])
        return bytes(out)


# Am - F - C - G, 16 rows each.
CHORDS = [("A-1", 0x37), ("F-1", 0x47), ("C-2", 0x47), ("G-1", 0x47)]


def drums(p, fill=False):
    for bar in range(4):
        base = bar * 16
        p.put(base + 0, 3, "C-2", KICK)
        p.put(base + 8, 3, "C-2", KICK)
        p.put(base + 4, 3, "C-2", SNARE)
        p.put(base + 12, 3, "C-2", SNARE)
        for r in (2, 6, 10, 14):
            p.put(base + r, 3, "C-3", HAT, 0xC, 0x20 if r % 4 == 2 else 0x30)
    if fill:
        for r in (58, 60, 61, 62, 63):
            p.put(r, 3, "C-2", SNARE, 0xC, 0x18 + 8 * (r - 58))


def bassline(p, slides=False):
    for bar, (root, _) in enumerate(CHORDS):
        base = bar * 16
        octave_up = root[:2] + str(int(root[2]) + 1)
        for r, note in ((0, root), (3, root), (6, octave_up), (8, root), (11, root), (14, octave_up)):
            p.put(base + r, 0, note, BASS)
        if slides:
            # Slide up into the octave, then down out of the bar.
            p.effect(base + 6, 0, 0x1, 0x04)
            p.effect(base + 15, 0, 0x2, 0x06)


def chords(p, pan_moves=False):
    for bar, (root, arp) in enumerate(CHORDS):
        base = bar * 16
        note = root[:2] + str(int(root[2]) + 1)
        p.put(base, 2, note, CHORD, 0x0, arp)
        for r in range(1, 16):
            p.put(base + r, 2, None, 0, 0x0, arp)
        if pan_moves:
            p.put(base + 8, 2, None, 0, 0x8, 0x40 if bar % 2 == 0 else 0xC0)


MELODY_A = [
    (0, "E-3", 0), (4, "C-3", 0), (6, "D-3", 0), (8, "E-3", 0x448),
    (16, "F-3", 0), (20, "A-2", 0), (22, "C-3", 0), (24, "F-3", 0x448),
    (32, "G-3", 0), (36, "E-3", 0), (38, "C-3", 0), (40, "E-3", 0x456),
    (48, "D-3", 0), (52, "B-2", 0), (54, "G-2", 0), (56, "D-3", 0x448),
]
MELODY_B = [
    (0, "A-2", 0), (2, "C-3", 0x310), (8, "E-3", 0x448),
    (16, "F-3", 0), (18, "A-3", 0x308), (24, "G-3", 0x446),
    (32, "E-3", 0), (34, "G-3", 0x30C), (40, "C-3", 0x448),
    (48, "B-2", 0), (50, "D-3", 0x310), (56, "G-3", 0x448),
]


def melody(p, notes, fade_tail=True):
    for row, note, fx in notes:
        if fx:
            p.put(row, 1, note, LEAD, fx >> 8, fx & 0xFF)
        else:
            p.put(row, 1, note, LEAD)
        if fade_tail and fx and (fx >> 8) == 4:
            # Keep the vibrato going while the note dies away.
            for r in range(row + 1, min(row + 8, 64)):
                if p.cells[r][1] == (0, 0, 0, 0):
                    p.put(r, 1, None, 0, 0x6, 0x01)


def build():
    patterns = []
    # 0: intro, bass and drums, the bass fading in.
    p = Pattern()
    drums(p)
    bassline(p)
    p.effect(0, 0, 0xC, 0x10)
    for r in range(1, 16):
        if p.cells[r][0][0] == 0:
            p.put(r, 0, None, 0, 0xA, 0x20)
    patterns.append(p)
    # 1: chords join, panning back and forth.
    p = Pattern()
    drums(p)
    bassline(p)
    chords(p, pan_moves=True)
    patterns.append(p)
    # 2: the melody.
    p = Pattern()
    drums(p)
    bassline(p, slides=True)
    chords(p)
    melody(p, MELODY_A)
    patterns.append(p)
    # 3: melody with glides, drum fill.
    p = Pattern()
    drums(p, fill=True)
    bassline(p, slides=True)
    chords(p, pan_moves=True)
    melody(p, MELODY_B)
    patterns.append(p)
    # 4: ending: one long chord that fades out, then the song ends by a break.
    p = Pattern()
    p.put(0, 0, "A-1", BASS)
    p.put(0, 1, "A-2", LEAD, 0x4, 0x36)
    p.put(0, 2, "A-2", CHORD, 0x0, 0x37)
    p.put(0, 3, "C-2", KICK)
    for r in range(1, 25):
        # A slow fade: every other row, a little further down.
        if r % 2:
            p.put(r, 0, None, 0, 0xA, 0x01)
            p.put(r, 1, None, 0, 0x6, 0x01)
        else:
            p.put(r, 1, None, 0, 0x4, 0x00)
        p.put(r, 2, None, 0, 0x0, 0x37)
    for r in range(8, 25, 2):
        p.effect(r, 2, 0xA, 0x01)
    p.put(24, 3, None, 0, 0xD, 0x00)
    patterns.append(p)
    return patterns, [0, 1, 2, 3, 2, 3, 4]


def write(path):
    patterns, orders = build()
    out = bytearray()
    out += b"Quorvia demo".ljust(20, b"\0")
    for i in range(31):
        if i < len(SAMPLES):
            name, data, volume, looped = SAMPLES[i]
            words = len(data) // 2
            loop = (0, words) if looped else (0, 1)
            out += name.encode().ljust(22, b"\0") + struct.pack(">HBBHH", words, 0, volume, *loop)
        else:
            out += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    out += bytes([len(orders), 0x7F]) + bytes(orders).ljust(128, b"\0") + b"M.K."
    for p in patterns:
        out += p.encode()
    for _, data, _, _ in SAMPLES:
        out += data[: len(data) // 2 * 2]
    with open(path, "wb") as f:
        f.write(out)


if __name__ == "__main__":
    write(sys.argv[1] if len(sys.argv) > 1 else "data/demo.mod")
