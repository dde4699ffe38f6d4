// The resonant low-pass filter a voice can play through: its settings and state, the
// coefficients worked out from the settings at the output rate, and one step of the filter.
//
//   VoiceFilter f{};  f.cutoff = 64 * 256;  f.resonance = 0;
//   updateFilterCoefficients(f, 44100);      // a 2-pole low-pass at about 770 Hz
//   FilterSteps steps(f);
//   int32_t y = steps.step(x);               // the next output for the input x, at half scale
//   steps.store(f);                          // the history kept for the next call
//
// The filter works in double precision: its poles sit close to the unit circle at low
// cutoffs (radius 0.99 and more), where a short fixed-point state turns rounding into
// audible noise. Every step is one fixed sequence of IEEE operations, so a render is the
// same on every run and on every code path that calls filterStep.
#pragma once

#include <cmath>
#include <cstdint>

namespace quorvia {

// Cutoff is given in 1/256 steps of the 0..127 scale, so that an envelope can move it by
// fractions.
inline constexpr int32_t kFilterCutoffOne = 256;
inline constexpr int32_t kFilterCutoffMax = 127 * kFilterCutoffOne;
inline constexpr int32_t kFilterResonanceMax = 127;
// The filter hands its outputs to the gains at half scale, and the gains shift them by one
// bit less than a sample's (15): a resonant peak on a full-scale sample has 6 dB of room
// (outputs up to +-65534) before it saturates. A full-scale square at the cutoff with a
// little resonance needs it: the tracker plays it about 4 dB louder than the square, unclipped.
inline constexpr int kFilteredGainShift = 14;
// The filter works in blocks of this many samples (see FilterSteps); longer blocks measured
// slower (the response from silence within a block is itself a chain).
inline constexpr int32_t kFilterBlock = 4;

// Cleared with zero bytes like the voice that holds it; the coefficients are then made on
// first use.
struct VoiceFilter {
    int32_t cutoff;     // 0..kFilterCutoffMax: 0 about 131 Hz, the maximum about 5.1 kHz
    int32_t resonance;  // 0..127: 0 none, 127 a peak of about +24 dB at the cutoff
    // The settings and output rate the coefficients below were made for (rate 0: none).
    int32_t madeCutoff;
    int32_t madeResonance;
    int32_t madeRate;
    // y[n] = a x[n] + b y[n-1] + c y[n-2]; a + b + c = 1 (a gain of 1 at 0 Hz). Taken in
    // blocks of kFilterBlock samples: y[s+k] = X[k] + g1[k] y[s-1] + g2[k] y[s-2], where X
    // is the block's own response from silence and g1, g2 carry the two outputs before it.
    double a, b, c;
    double g1[kFilterBlock], g2[kFilterBlock];
    // The history: the two outputs before the current block, the block's last two X
    // values, its last output but one (kept for the next block) and the place in the block.
    double y1, y2, xLast, xBefore, penultimate;
    int32_t phase;  // 0..kFilterBlock-1
};

// Makes the coefficients for the filter's settings (limited to their ranges) at `rate`
// frames a second, unless they were made for exactly these already. At low rates the
// cutoff is limited to rate / pi, which keeps the filter stable at any resonance.
void updateFilterCoefficients(VoiceFilter& filter, int32_t rate);

// Clears the history: the next output is the filter's first.
inline void clearFilterHistory(VoiceFilter& filter) {
    filter.y1 = filter.y2 = filter.xLast = filter.xBefore = filter.penultimate = 0;
    filter.phase = 0;
}

// The filter's steps on locals: coefficients and history copied in, the history written
// back with store().
//
// The samples go in blocks of kFilterBlock, counted from the last clear. Within a block each output
// is its share from the block's inputs (a short recursion that starts from zero in every
// block) plus the share of the two outputs before the block. Only the latter links one
// block to the next: a multiply and two adds per block, where the plain recursion
// waits on a multiply and an add for every sample, so the processor works on several
// samples at once. Both are the exact recursion (its state-space step applied k times), so
// the filter is as stable as the plain one. Every output is one fixed sequence of
// operations that depends only on its place in its block, so the result is the same
// however the samples are split into calls, and on every path: next() for one sample,
// the vector loop in the mixing routines for whole blocks.
struct FilterSteps {
    explicit FilterSteps(const VoiceFilter& f)
        : a(f.a), b(f.b), c(f.c), y1(f.y1), y2(f.y2), xLast(f.xLast), xBefore(f.xBefore), penultimate(f.penultimate),
          phase(f.phase & (kFilterBlock - 1)) {
        for (int k = 0; k < kFilterBlock; ++k) {
            g1[k] = f.g1[k];
            g2[k] = f.g2[k];
        }
    }
    void store(VoiceFilter& f) const {
        f.y1 = y1;
        f.y2 = y2;
        f.xLast = xLast;
        f.xBefore = xBefore;
        f.penultimate = penultimate;
        f.phase = phase;
    }

    // The next output for the input x at half scale, limited to 16 bits (a resonant peak
    // more than 6 dB above a full-scale sample saturates); the history keeps the unlimited
    // value.
    int32_t step(int32_t x) { return limit(next(x)); }

    // The two halves of step: the recursion, and the limit with the conversion to an
    // integer (which vector code may do on its own for several outputs at once).
    double next(double input) {
        double x;
        if (phase == 0)
            x = a * input;
        else if (phase == 1)
            x = a * input + b * xLast;
        else
            x = a * input + c * xBefore + b * xLast;
        const double y = x + (g1[phase] * y1 + g2[phase] * y2);
        xBefore = xLast;
        xLast = x;
        if (phase == kFilterBlock - 2) penultimate = y;
        if (phase == kFilterBlock - 1) {
            y2 = penultimate;
            y1 = y;
        }
        phase = (phase + 1) & (kFilterBlock - 1);
        return y;
    }
    static int32_t limit(double y) {
        // Written so that anything that is not a number lands on the lower limit, as the
        // vector maximum does; rounded to the nearest (even) integer, as the vector
        // conversion does in the default rounding mode, so that halving adds no bias.
        y *= 0.5;
        double limited = y > -32768.0 ? (y < 32767.0 ? y : 32767.0) : -32768.0;
        return static_cast<int32_t>(std::nearbyint(limited));
    }

    double a, b, c;
    double g1[kFilterBlock], g2[kFilterBlock];
    double y1, y2, xLast, xBefore, penultimate;
    int32_t phase;
};

}  // namespace quorvia
