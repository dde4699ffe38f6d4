#!/usr/bin/python3
"""Compares a song as Quorvia plays it with two other widely used players, half second by
half second: the level in eight octave bands from 62.5 Hz (each render's overall gain taken
out) and the strongest pitch class. All three render at 44100 Hz with linear interpolation.

    tools/compare-players.py build/quorvia-cli song.it [--subsong N] [--seconds S] [--rules R]

A band differs by more than 3 dB among the bands within 30 dB of the loudest; a pitch class
differs where ours holds less than 80 % of the strength of the others' strongest. Prints every
half second where Quorvia differs from both others while the two agree, and a summary line:
windows, ours against each other player, the two others against each other.
"""
import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np

RATE = 44100
WINDOW = RATE // 2
BANDS = [62.5 * 2 ** k for k in range(8)]  # lower edges: 62.5 Hz .. 8 kHz
BAND_TOLERANCE_DB = 3.0
BAND_RANGE_DB = 30.0
PITCH_SHARE = 0.8
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def mono(stereo):
    return stereo.reshape(-1, 2).mean(axis=1)


def render_quorvia(cli, song, subsong, rules, folder):
    out = os.path.join(folder, "quorvia.raw")
    subprocess.run([cli, "render", "--interpolation", "linear", "--rate", str(RATE), "-a", "none",
                    "--rules", rules, "--subsong", str(subsong + 1), "-o", out, song],
                   check=True, stdout=subprocess.DEVNULL)
    return mono(np.fromfile(out, dtype="<i2").astype(np.float64) / 32768.0)


def render_openmpt(song, subsong, folder):
    copy = os.path.join(folder, "openmpt" + os.path.splitext(song)[1])
    with open(song, "rb") as src, open(copy, "wb") as dst:
        dst.write(src.read())
    subprocess.run(["openmpt123", "--samplerate", str(RATE), "--filter", "2", "--subsong", str(subsong),
                    "--output-type", "raw", "--force", "--render", copy],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return mono(np.fromfile(copy + ".raw", dtype="<f4").astype(np.float64))


def render_xmp(song, subsong, folder):
    out = os.path.join(folder, "xmp.raw")
    subprocess.run(["xmp", "--norc", "--nocmd", "-q", "-i", "linear", "-f", str(RATE), "-z", str(subsong),
                    "-o", out, song],
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return mono(np.fromfile(out, dtype="<i2").astype(np.float64) / 32768.0)


def features(signal, windows):
    """Per half second: band levels in dB (overall gain out) and the pitch-class strengths."""
    freqs = np.fft.rfftfreq(WINDOW, 1.0 / RATE)
    hann = np.hanning(WINDOW)
    band_of = np.full(freqs.shape, -1)
    for b, low in enumerate(BANDS):
        band_of[(freqs >= low) & (freqs < 2 * low)] = b
    pitched = (freqs >= 55.0) & (freqs <= 5000.0)
    pitch_class = np.zeros(freqs.shape, dtype=int)
    pitch_class[pitched] = np.round(12 * np.log2(freqs[pitched] / 261.6256)).astype(int) % 12
    levels, classes = [], []
    for w in range(windows):
        chunk = signal[w * WINDOW:(w + 1) * WINDOW]
        if len(chunk) < WINDOW:
            chunk = np.pad(chunk, (0, WINDOW - len(chunk)))
        power = np.abs(np.fft.rfft(chunk * hann)) ** 2
        levels.append([10 * np.log10(power[band_of == b].sum() + 1e-12) for b in range(len(BANDS))])
        classes.append(np.bincount(pitch_class[pitched], weights=power[pitched], minlength=12))
    levels = np.array(levels)
    loud = levels.max(axis=1) > levels.max() - 60.0
    gain = np.median(levels[loud].mean(axis=1)) if loud.any() else 0.0
    return levels - gain, np.array(classes), loud


def differ(a, b):
    """Why half second a differs from b ('' when it does not)."""
    (la, ca), (lb, cb) = a, b
    top = max(la.max(), lb.max())
    judged = (la > top - BAND_RANGE_DB) | (lb > top - BAND_RANGE_DB)
    worst = np.argmax(np.where(judged, np.abs(la - lb), 0.0))
    if judged[worst] and abs(la[worst] - lb[worst]) > BAND_TOLERANCE_DB:
        return "%+.1f dB at %g Hz" % (la[worst] - lb[worst], BANDS[worst])
    strongest = int(np.argmax(cb))
    if cb[strongest] > 0 and ca[strongest] < PITCH_SHARE * ca.max() and np.argmax(ca) != strongest:
        return "pitch class %s where the other has %s" % (NAMES[int(np.argmax(ca))], NAMES[strongest])
    return ""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("cli")
    parser.add_argument("song")
    parser.add_argument("--subsong", type=int, default=0, help="from 0, as the other players count")
    parser.add_argument("--seconds", type=float, default=0.0, help="compare only this many seconds")
    parser.add_argument("--rules", default="tracker")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        signals = [render_quorvia(args.cli, args.song, args.subsong, args.rules, folder),
                   render_openmpt(args.song, args.subsong, folder),
                   render_xmp(args.song, args.subsong, folder)]
    length = min(len(s) for s in signals)
    if args.seconds > 0:
        length = min(length, int(args.seconds * RATE))
    windows = length // WINDOW
    feats = [features(s, windows) for s in signals]
    counts = {"ours-openmpt": 0, "ours-xmp": 0, "openmpt-xmp": 0, "ours-both": 0}
    for w in range(windows):
        if not (feats[0][2][w] or feats[1][2][w] or feats[2][2][w]):
            continue
        f = [(feats[k][0][w], feats[k][1][w]) for k in range(3)]
        d1, d2, d12 = differ(f[0], f[1]), differ(f[0], f[2]), differ(f[1], f[2])
        counts["ours-openmpt"] += bool(d1)
        counts["ours-xmp"] += bool(d2)
        counts["openmpt-xmp"] += bool(d12)
        if d1 and d2 and not d12:
            counts["ours-both"] += 1
            print("%7.1f s  %s (against xmp: %s)" % (w * 0.5, d1, d2))
    print("%s: %d half seconds; ours differs from both (the two agreeing) in %d; ours/openmpt123 %d, "
          "ours/xmp %d, openmpt123/xmp %d" % (os.path.basename(args.song), windows, counts["ours-both"],
                                              counts["ours-openmpt"], counts["ours-xmp"], counts["openmpt-xmp"]))


if __name__ == "__main__":
    sys.exit(main())
