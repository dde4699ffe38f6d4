#!/usr/bin/env python3
"""Whole-process render speed against other players, side by side in one run.

    tools/bench-players.py [-n RUNS] [-c CLI] [DIR]

Every song of DIR (default: $QV_CORPUS_DIR or /work/corpus/songs) that quorvia-cli gives a
length is rendered once to a WAV file in a scratch directory by each of

    quorvia      quorvia-cli render SONG --interpolation sinc -o out.wav
    openmpt123   openmpt123 --batch --quiet --samplerate 44100 -o out.wav --force SONG
                 (its default: 8-tap windowed sinc)
    xmp          xmp -q -o out.wav SONG (its default: cubic spline)

song after song, the players taking turns, RUNS times over. For each player it prints the
median over the runs of the total wall-clock and CPU (user + system) time and the audio
seconds per CPU second; on a busy machine the CPU figure is the fair one. A player missing
from the machine is left out.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def run_timed(command):
    """Runs a command with its output discarded; returns (wall s, cpu s, exit status)."""
    start = time.monotonic()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    return time.monotonic() - start, usage.ru_utime + usage.ru_stime, process.returncode


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("-n", "--runs", type=int, default=3)
    parser.add_argument("-c", "--cli", default=os.path.join(here, "..", "build", "quorvia-cli"))
    parser.add_argument("dir", nargs="?", default=os.environ.get("QV_CORPUS_DIR", "/work/corpus/songs"))
    args = parser.parse_args()

    listing = subprocess.run([args.cli, "info", "--jsonl", "-r", args.dir], capture_output=True, text=True).stdout
    songs = [(d["file"], d["durationSeconds"]) for d in map(json.loads, listing.splitlines()) if d.get("durationSeconds")]
    audio = sum(seconds for _, seconds in songs)
    scratch = tempfile.mkdtemp()
    out = os.path.join(scratch, "out.wav")
    players = {
        "quorvia (sinc)": lambda song: [args.cli, "render", song, "--interpolation", "sinc", "-o", out],
        "openmpt123 (default)": lambda song: ["openmpt123", "--batch", "--quiet", "--samplerate", "44100", "-o", out,
                                              "--force", song],
        "xmp (default)": lambda song: ["xmp", "-q", "-o", out, song],
    }
    players = {name: make for name, make in players.items() if shutil.which(make("x")[0])}
    totals = {name: [] for name in players}
    failures = {name: 0 for name in players}
    try:
        for _ in range(args.runs):
            run = {name: [0.0, 0.0] for name in players}
            for song, _ in songs:
                for name, make in players.items():
                    wall, cpu, status = run_timed(make(song))
                    run[name][0] += wall
                    run[name][1] += cpu
                    if status != 0:
                        failures[name] += 1
            for name in players:
                totals[name].append(run[name])
    finally:
        shutil.rmtree(scratch, ignore_errors=True)

    print(f"{len(songs)} songs, {audio:.0f} s of audio, median of {args.runs} runs")
    print(f"{'player':24} {'wall s':>9} {'cpu s':>9} {'x real time (cpu)':>18} {'failed':>7}")
    for name in players:
        wall = statistics.median(t[0] for t in totals[name])
        cpu = statistics.median(t[1] for t in totals[name])
        print(f"{name:24} {wall:9.1f} {cpu:9.1f} {audio / cpu:18.0f} {failures[name] // args.runs:7}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
