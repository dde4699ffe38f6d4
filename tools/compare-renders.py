#!/usr/bin/python3
"""Compares songs as Quorvia plays them with how openmpt123 plays them.

    tools/compare-renders.py [-c CLI] [-r RULES] [-x OPTION]... [--lengths-only] SONG...

For each song it prints both players' lengths (quorvia-cli info, the first song inside the
module; openmpt123 --info --subsong 0) and how far apart they are in percent. Unless
--lengths-only is given, both players then render the song at 44100 Hz with linear
interpolation (-x adds an option to Quorvia's render, e.g. -x=--no-ramping), and every
half second of the two renders is compared:

  level  the energy in eight octave bands from 62.5 Hz (to 16 kHz), each render's overall
         gain taken out (the median difference of the bands); a band differs by more than
         3 dB among the bands within 30 dB of the loudest of the half second;
  pitch  the strongest pitch class (the bands' FFT bins folded onto twelve semitones from
         A = 440 Hz); it differs where ours has less than 80 % of the strength the other
         render's strongest class has in ours.

Half seconds in which either render is quieter than -60 dB are left out. It prints the
number of half seconds compared, how many differ in level and in pitch, and the first few
of them (s: what differs). Needs python3-numpy (tools/install-deps.sh).
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import wave

import numpy as np

RATE = 44100
HALF = RATE // 2
BANDS = [62.5 * 2**k for k in range(9)]  # edges: 8 octave bands
NAMES = ["A", "A#", "B", "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#"]


def ours_length(cli, song, rules):
    out = subprocess.run([cli, "info", "--jsonl", "--rules", rules, song], capture_output=True, text=True)
    if out.returncode != 0 or not out.stdout.strip():
        out = subprocess.run([cli, "info", "--jsonl", song], capture_output=True, text=True)
    try:
        return float(json.loads(out.stdout.splitlines()[0]).get("durationSeconds") or 0)
    except (ValueError, IndexError):
        return 0.0


def openmpt_length(song):
    out = subprocess.run(["openmpt123", "--info", "--subsong", "0", song], capture_output=True, text=True)
    m = re.search(r"Duration\.*:\s*(?:(\d+):)?(\d+):(\d+(?:\.\d+)?)", out.stdout + out.stderr)
    if not m:
        return 0.0
    hours = float(m.group(1) or 0)
    return hours * 3600 + float(m.group(2)) * 60 + float(m.group(3))


def read_wav(path):
    with wave.open(path) as w:
        data = np.frombuffer(w.readframes(w.getnframes()), dtype=np.int16).astype(np.float64)
        return data.reshape(-1, w.getnchannels()).mean(axis=1)


def render(cli, song, rules, folder, extra):
    ours = os.path.join(folder, "ours.wav")
    theirs = os.path.join(folder, "theirs.wav")
    subprocess.run([cli, "render", song, "--rules", rules, "--interpolation", "linear", "-a", "none", "-o", ours] + extra,
                   check=True, capture_output=True)
    subprocess.run(["openmpt123", "--batch", "--quiet", "--force", "--no-float", "--samplerate", str(RATE),
                    "--filter", "2", "--subsong", "0", "-o", theirs, song], check=True, capture_output=True)
    return read_wav(ours), read_wav(theirs)


def analyse(x):
    """Band levels (dB) and pitch-class strengths of one half second."""
    window = np.hanning(len(x))
    spectrum = np.abs(np.fft.rfft(x * window)) ** 2
    freqs = np.fft.rfftfreq(len(x), 1.0 / RATE)
    levels = []
    for lo, hi in zip(BANDS, BANDS[1:]):
        levels.append(10 * np.log10(spectrum[(freqs >= lo) & (freqs < hi)].sum() + 1e-9))
    levels.append(10 * np.log10(spectrum[freqs >= BANDS[-1]].sum() + 1e-9))
    chroma = np.zeros(12)
    use = (freqs >= 55) & (freqs < 5000)
    classes = np.round(12 * np.log2(freqs[use] / 440.0)).astype(int) % 12
    np.add.at(chroma, classes, spectrum[use])
    return np.array(levels), chroma


def compare(a, b):
    n = min(len(a), len(b)) // HALF
    compared, level_diffs, pitch_diffs = 0, [], []
    floor = (32768 * 10 ** (-60 / 20)) ** 2
    for k in range(n):
        x, y = a[k * HALF:(k + 1) * HALF], b[k * HALF:(k + 1) * HALF]
        if np.mean(x * x) < floor or np.mean(y * y) < floor:
            continue
        compared += 1
        lx, cx = analyse(x)
        ly, cy = analyse(y)
        loud = ly >= ly.max() - 30
        d = lx - ly
        d -= np.median(d[loud])
        bad = np.where(loud & (np.abs(d) > 3))[0]
        if len(bad):
            level_diffs.append("%.1f: %+.1f dB at %g Hz" % (k / 2, d[bad[0]], BANDS[bad[0]]))
        strongest = int(np.argmax(cy))
        if cx[strongest] < 0.8 * cx.max():
            pitch_diffs.append("%.1f: %s where the other has %s" % (k / 2, NAMES[int(np.argmax(cx))], NAMES[strongest]))
    return compared, level_diffs, pitch_diffs


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-c", "--cli", default="build/quorvia-cli")
    parser.add_argument("-r", "--rules", default="tracker")
    parser.add_argument("-x", "--ours-option", action="append", default=[])
    parser.add_argument("--lengths-only", action="store_true")
    parser.add_argument("songs", nargs="+")
    args = parser.parse_args()
    print("%-40s %9s %9s %7s" % ("song", "ours s", "other s", "diff %") +
          ("" if args.lengths_only else " %6s %6s %6s  first differences" % ("halves", "level", "pitch")))
    for song in args.songs:
        ours, theirs = ours_length(args.cli, song, args.rules), openmpt_length(song)
        diff = 100.0 * (ours - theirs) / theirs if theirs else float("nan")
        line = "%-40s %9.2f %9.2f %+7.2f" % (os.path.basename(song)[-40:], ours, theirs, diff)
        if not args.lengths_only:
            with tempfile.TemporaryDirectory() as folder:
                try:
                    a, b = render(args.cli, song, args.rules, folder, args.ours_option)
                except subprocess.CalledProcessError:
                    print(line + "  render failed")
                    continue
            compared, level, pitch = compare(a, b)
            line += " %6d %6d %6d  %s" % (compared, len(level), len(pitch), "; ".join((level + pitch)[:3]))
        print(line, flush=True)


if __name__ == "__main__":
    sys.exit(main())
