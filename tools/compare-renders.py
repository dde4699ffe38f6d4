#!/usr/bin/python3
"""Compares many songs as Quorvia plays them with how other players play them.

    tools/compare-renders.py [-c CLI] [-r RULES] [--lengths-only] SONG...

For each song it prints both Quorvia's length (quorvia-cli info, the first song inside the
module) and openmpt123's (--info --subsong 0) and how far apart they are in percent, then,
unless --lengths-only is given, the summary of tools/compare-players.py for the song: the
half seconds compared, those where ours differs from both other players while the two
agree, and those where ours differs from openmpt123, from xmp, and the two from each other.
A last line adds them up over the songs.
"""
import argparse
import json
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SUMMARY = re.compile(r"(\d+) half seconds; ours differs from both \(the two agreeing\) in (\d+); "
                     r"ours/openmpt123 (\d+), ours/xmp (\d+), openmpt123/xmp (\d+)")


def ours_length(cli, song, rules):
    out = subprocess.run([cli, "info", "--jsonl", "--rules", rules, song], capture_output=True, text=True)
    try:
        return float(json.loads(out.stdout.splitlines()[0]).get("durationSeconds") or 0)
    except (ValueError, IndexError):
        return 0.0


def openmpt_length(song):
    out = subprocess.run(["openmpt123", "--info", "--subsong", "0", song], capture_output=True, text=True)
    m = re.search(r"Duration\.*:\s*(?:(\d+):)?(\d+):(\d+(?:\.\d+)?)", out.stdout + out.stderr)
    if not m:
        return 0.0
    return float(m.group(1) or 0) * 3600 + float(m.group(2)) * 60 + float(m.group(3))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("-c", "--cli", default="build/quorvia-cli")
    parser.add_argument("-r", "--rules", default="tracker")
    parser.add_argument("--lengths-only", action="store_true")
    parser.add_argument("songs", nargs="+")
    args = parser.parse_args()
    print("%-36s %9s %9s %7s" % ("song", "ours s", "other s", "diff %") +
          ("" if args.lengths_only else " %6s %6s %6s %6s %6s" % ("halves", "both", "/mpt", "/xmp", "others")))
    totals = [0] * 5
    for song in args.songs:
        ours, theirs = ours_length(args.cli, song, args.rules), openmpt_length(song)
        diff = 100.0 * (ours - theirs) / theirs if theirs else float("nan")
        line = "%-36s %9.2f %9.2f %+7.2f" % (os.path.basename(song)[-36:], ours, theirs, diff)
        if not args.lengths_only:
            out = subprocess.run([os.path.join(HERE, "compare-players.py"), args.cli, song, "--rules", args.rules],
                                 capture_output=True, text=True)
            m = SUMMARY.search(out.stdout)
            if not m:
                print(line + "  comparison failed", flush=True)
                continue
            counts = [int(g) for g in m.groups()]
            totals = [t + c for t, c in zip(totals, counts)]
            line += " %6d %6d %6d %6d %6d" % tuple(counts)
        print(line, flush=True)
    if not args.lengths_only:
        print("%-36s %9s %9s %7s %6d %6d %6d %6d %6d" % ("all", "", "", "", *totals))


if __name__ == "__main__":
    sys.exit(main())
