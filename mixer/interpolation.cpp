#include "mixer/interpolation.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace quorvia {
namespace {

constexpr int32_t kOne = 1 << kFirCoefficientBits;

// The sinc kind's stop band: at least this far down (a Kaiser window's design rule), and
// beginning at this fraction of the output's half rate (20 kHz at 44.1 kHz), where a
// sample played faster than the output rate must have lost what would land above it.
constexpr double kSincAttenuationDb = 66.0;
constexpr double kStopFraction = 20000.0 / 22050.0;
// Up to a step of 1 the 8 taps put their -6 dB point here (in cycles per sample frame):
// low enough that the images of a tone at a quarter of the sample's rate are in the stop
// band, high enough to keep the treble below.
constexpr double kBaseCutoff = 0.46;

// Modified Bessel function of the first kind, order 0, for x >= 0: the polynomial
// approximations of Abramowitz and Stegun (9.8.1, 9.8.2), within 2e-7 of it, far below
// what a 14-bit coefficient keeps (the tables are made at every start, so this is kept
// cheap).
double besselI0(double x) {
    if (x < 3.75) {
        const double t = (x / 3.75) * (x / 3.75);
        return 1 + t * (3.5156229 + t * (3.0899424 + t * (1.2067492 + t * (0.2659732 + t * (0.0360768 + t * 0.0045813)))));
    }
    const double t = 3.75 / x;
    return std::exp(x) / std::sqrt(x) *
           (0.39894228 + t * (0.01328592 + t * (0.00225319 + t * (-0.00157565 + t * (0.00916281 + t * (-0.02057706 +
            t * (0.02635537 + t * (-0.01647633 + t * 0.00392377))))))));
}

// One table row per phase: the weights turned into integers that sum to exactly kOne (the
// rounding's remainder goes to the largest weight), so a constant passes unchanged.
template <typename Weight>
std::vector<int16_t> makeRows(int taps, int phaseBits, Weight weight) {
    const int phases = 1 << phaseBits;
    std::vector<int16_t> rows(static_cast<size_t>(phases) * static_cast<size_t>(taps));
    std::vector<double> w(static_cast<size_t>(taps));
    for (int p = 0; p < phases; ++p) {
        const double frac = static_cast<double>(p) / phases;
        double sum = 0;
        for (int t = 0; t < taps; ++t) sum += w[static_cast<size_t>(t)] = weight(t, frac);
        int16_t* row = rows.data() + static_cast<size_t>(p) * static_cast<size_t>(taps);
        int32_t total = 0;
        int largest = 0;
        for (int t = 0; t < taps; ++t) {
            row[t] = static_cast<int16_t>(std::lround(w[static_cast<size_t>(t)] / sum * kOne));
            total += row[t];
            if (std::abs(row[t]) > std::abs(row[largest])) largest = t;
        }
        row[largest] = static_cast<int16_t>(row[largest] + (kOne - total));
    }
    return rows;
}

struct OwnedTable {
    std::vector<int16_t> rows;
    FirTable table;
};

OwnedTable makeTable(int taps, int phaseBits, auto weight) {
    OwnedTable t;
    t.rows = makeRows(taps, phaseBits, weight);
    t.table = {t.rows.data(), taps, taps / 2 - 1, 16 - phaseBits};
    return t;
}

// Catmull-Rom: the cubic through the two frames around the position whose slopes there
// are those of the lines through their neighbours.
OwnedTable makeCubic() {
    return makeTable(4, 11, [](int t, double f) {
        const double f2 = f * f, f3 = f2 * f;
        switch (t) {
            case 0: return (-f3 + 2 * f2 - f) / 2;
            case 1: return (3 * f3 - 5 * f2 + 2) / 2;
            case 2: return (-3 * f3 + 4 * f2 + f) / 2;
            default: return (f3 - f2) / 2;
        }
    });
}

// The Kaiser window over a table's taps, one row per phase. It depends only on the taps and
// the phases (every table has the same stop band, so the same shape), so tables of one size
// share it; and it is even in the distance from the position, so the row of phase p is the
// row of phase (phases - p) backwards: the distances there are exactly the negated ones, so
// the values are the same to the bit and only half the rows need the Bessel function.
std::vector<double> makeKaiserWindow(int taps, int phaseBits) {
    const double beta = 0.1102 * (kSincAttenuationDb - 8.7);
    const double half = taps / 2.0;
    const double norm = besselI0(beta);
    const int phases = 1 << phaseBits;
    const auto at = [taps](int p, int t) { return static_cast<size_t>(p) * static_cast<size_t>(taps) + static_cast<size_t>(t); };
    std::vector<double> window(static_cast<size_t>(phases) * static_cast<size_t>(taps));
    for (int p = 0; p < phases; ++p) {
        const double f = static_cast<double>(p) / phases;
        for (int t = 0; t < taps; ++t) {
            if (p > phases / 2) {
                window[at(p, t)] = window[at(phases - p, taps - 1 - t)];
                continue;
            }
            const double d = (t - (taps / 2 - 1)) - f;  // distance from the position, in frames
            const double r = d / half;
            window[at(p, t)] = r * r >= 1 ? 0.0 : besselI0(beta * std::sqrt(1 - r * r)) / norm;
        }
    }
    return window;
}

// A Kaiser-windowed sinc of `taps` taps with its -6 dB point at `cutoff` cycles per frame,
// over a window made by makeKaiserWindow for the same taps and phases.
// The sines of a row's taps lie a fixed angle apart, so each row takes one sine and
// cosine and turns them on by that angle from tap to tap.
OwnedTable makeSinc(int taps, int phaseBits, double cutoff, const std::vector<double>& window) {
    const int phases = 1 << phaseBits;
    const double turn = 2 * std::numbers::pi * cutoff;  // the angle from one tap to the next
    const double turnCos = std::cos(turn), turnSin = std::sin(turn);
    double rowFrac = -1, sine = 0, cosine = 0;
    return makeTable(taps, phaseBits, [=, &window](int t, double f) mutable {
        const double d = (t - (taps / 2 - 1)) - f;  // distance from the position, in frames
        if (t == 0 || f != rowFrac) {
            rowFrac = f;
            sine = std::sin(turn * d);
            cosine = std::cos(turn * d);
        } else {
            const double s = sine * turnCos + cosine * turnSin;
            cosine = cosine * turnCos - sine * turnSin;
            sine = s;
        }
        const size_t p = static_cast<size_t>(f * phases);  // exact: f is p / phases
        const double x = std::numbers::pi * 2 * cutoff * d;
        const double sinc = std::abs(x) < 1e-9 ? 1.0 : sine / x;
        return 2 * cutoff * sinc * window[p * static_cast<size_t>(taps) + static_cast<size_t>(t)];
    });
}

// The sinc classes above a step of 1, each for the steps up to its ratio: quarters up to 4,
// then wider. Each has about 12 taps per whole ratio (in eights, up to kMaxFirTaps): the
// fewest that keep the stop band from 20 kHz on 60 dB down with the tones below it still
// passing.
constexpr double kFastRatios[] = {1.25, 1.5, 1.75, 2, 2.25, 2.5, 2.75, 3, 3.25, 3.5, 3.75, 4, 5, 6, 7, 8, 10, 12, 14, 16};
constexpr int kFastClasses = static_cast<int>(std::size(kFastRatios));

struct Tables {
    OwnedTable cubic = makeCubic();
    OwnedTable sinc = makeSinc(8, 11, kBaseCutoff, makeKaiserWindow(8, 11));
    std::vector<OwnedTable> fast;
    uint32_t fastSteps[kFastClasses];  // the largest step of each class, 16.16
    Tables() {
        fast.reserve(kFastClasses);
        for (int c = 0; c < kFastClasses; ++c) fastSteps[c] = static_cast<uint32_t>(kFastRatios[c] * 65536);
        // The classes come in order of their taps, so each window is made once and kept
        // while the next classes have the same taps.
        std::vector<double> window;
        int windowTaps = 0;
        for (double ratio : kFastRatios) {
            const int taps = std::min(kMaxFirTaps, 8 * static_cast<int>(std::ceil(1.5 * ratio)));
            if (taps != windowTaps) window = makeKaiserWindow(taps, 10), windowTaps = taps;
            const double transition = (kSincAttenuationDb - 7.95) / (14.36 * (taps - 1));
            const double stop = 0.5 * kStopFraction / ratio;
            fast.push_back(makeSinc(taps, 10, std::max(stop - transition / 2, 0.25 * stop), window));
        }
    }
};

const Tables& tables() {
    static const Tables t;
    return t;
}

}  // namespace

const char* interpolationName(Interpolation kind) {
    switch (kind) {
        case Interpolation::None: return "none";
        case Interpolation::Linear: return "linear";
        case Interpolation::Cubic: return "cubic";
        case Interpolation::Sinc: return "sinc";
    }
    return "none";
}

std::optional<Interpolation> interpolationFromName(std::string_view name) {
    for (Interpolation kind : kInterpolations)
        if (name == interpolationName(kind)) return kind;
    return std::nullopt;
}

const FirTable& cubicTable() { return tables().cubic.table; }

const FirTable& sincTable(uint32_t step) {
    const Tables& t = tables();
    if (step <= 0x10000) return t.sinc.table;
    for (int c = 0; c < kFastClasses; ++c)
        if (step <= t.fastSteps[c]) return t.fast[static_cast<size_t>(c)].table;
    return t.fast.back().table;
}

void prepareInterpolationTables() { (void)tables(); }

}  // namespace quorvia
