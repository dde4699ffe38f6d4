#include "mixer/voice_filter.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quorvia {

void updateFilterCoefficients(VoiceFilter& filter, int32_t rate) {
    const int32_t cutoff = std::clamp(filter.cutoff, 0, kFilterCutoffMax);
    const int32_t resonance = std::clamp(filter.resonance, 0, kFilterResonanceMax);
    if (filter.madeRate == rate && rate > 0 && filter.madeCutoff == cutoff && filter.madeResonance == resonance) return;
    filter.madeCutoff = cutoff;
    filter.madeResonance = resonance;
    filter.madeRate = rate;

    // Cutoff frequency: 110 Hz x 2^(1/4 + c/24), two octaves above A2 per 48 steps.
    const double steps = static_cast<double>(cutoff) / kFilterCutoffOne;
    const double frequency = 110.0 * std::exp2(0.25 + steps / 24.0);
    // r: the output rate over the cutoff's angular frequency; at least 1/2.
    const double r = std::max(static_cast<double>(std::max(rate, 1)) / (2.0 * std::numbers::pi * frequency), 0.5);
    // Damping: resonance 0..127 lowers it by up to 24 dB.
    const double damping = std::pow(10.0, -(24.0 * resonance / 128.0) / 20.0);
    const double d = damping * r + damping - 1.0;
    const double e = r * r;
    const double scale = 1.0 / (1.0 + d + e);
    filter.a = scale;
    filter.b = (d + 2.0 * e) * scale;
    filter.c = -e * scale;
    // What the outputs before a block, y[s-1] and y[s-2], add to the block's k-th output.
    double u1 = 1, u2 = 0, v1 = 0, v2 = 1;
    for (int k = 0; k < kFilterBlock; ++k) {
        const double u = filter.b * u1 + filter.c * u2;
        const double v = filter.b * v1 + filter.c * v2;
        filter.g1[k] = u;
        filter.g2[k] = v;
        u2 = u1;
        u1 = u;
        v2 = v1;
        v1 = v;
    }
}

}  // namespace quorvia
