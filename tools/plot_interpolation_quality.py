#!/usr/bin/env python3
"""Plots what each interpolation kind lets through besides the intended tones.

    QV_QUALITY_CSV=/tmp/quality.csv build/quorvia_tests --gtest_filter='InterpolationQuality.*'
    tools/plot_interpolation_quality.py /tmp/quality.csv docs/interpolation-quality.png

Reads the figures the quality test writes (kind, ratio, dB) and draws one line per kind over
the step ratios, with the limits the test holds the sinc and cubic kinds to. Needs
matplotlib (Debian: python3-matplotlib).
"""
import csv
import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    figures = {}
    with open(sys.argv[1], newline="") as f:
        for row in csv.DictReader(f):
            figures.setdefault(row["kind"], []).append((float(row["ratio"]), float(row["dB"])))

    fig, ax = plt.subplots(figsize=(8, 4.5), dpi=100)
    for kind, points in figures.items():
        points.sort()
        ax.plot([p[0] for p in points], [p[1] for p in points], marker="o", label=kind)
    ax.plot([0.125, 4], [-60, -60], color="grey", linestyle="--", linewidth=1)
    ax.text(0.13, -58, "sinc limit (-60 dB, every ratio)", color="grey", fontsize=8)
    ax.plot([0.125, 1], [-25, -25], color="grey", linestyle=":", linewidth=1)
    ax.text(0.13, -23, "cubic limit (-25 dB, ratios up to 1)", color="grey", fontsize=8)
    ax.set_xscale("log", base=2)
    ax.set_xticks([0.125, 0.25, 0.5, 1, 2, 4])
    ax.set_xticklabels(["1/8", "1/4", "1/2", "1", "2", "4"])
    ax.set_xlabel("step (sample frames per output frame at 44.1 kHz)")
    ax.set_ylabel("everything but the intended tones, dB")
    ax.set_title("Two sines (1/64 and 1/4 of the sample rate), looped")
    ax.set_ylim(-90, 5)
    ax.grid(True, which="both", alpha=0.3)
    ax.legend(loc="lower left")
    fig.tight_layout()
    fig.savefig(sys.argv[2])
    return 0


if __name__ == "__main__":
    sys.exit(main())
