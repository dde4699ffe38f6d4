// The value of an envelope between two of its points: the straight line from (ax, ay) to
// (bx, by) read at a tick position, with the rounding a tracker uses.
//
//   envelopeLineValue(0, 0, 4, 64, 1, EnvelopeLineRounding::WeightedBlend);   // 16
#pragma once

#include <algorithm>
#include <cstdint>

namespace quorvia {

enum class EnvelopeLineRounding : uint8_t {
    // The first point's weight, (bx - position) / (bx - ax) in 1/65536 dropped toward zero
    // and kept within 0..1, blends both values; the blend's fraction is dropped toward
    // minus infinity. A position outside the two points reads the nearer one; two points on
    // one tick read as one tick apart.
    WeightedBlend,
    // ay plus the step (by - ay) x (position - ax) / (bx - ax), dropped toward zero; the
    // caller keeps ax < position < bx.
    StepTowardZero,
};

inline int32_t envelopeLineValue(int32_t ax, int32_t ay, int32_t bx, int32_t by, int32_t position,
                                 EnvelopeLineRounding rounding) {
    if (rounding == EnvelopeLineRounding::StepTowardZero)
        // In 64 bits: a span of up to 65535 ticks times a full step of the value.
        return ay + static_cast<int32_t>(int64_t{by - ay} * (position - ax) / (bx - ax));
    int64_t dx = int64_t{bx} - ax;
    if (dx == 0) dx = 1;
    const int64_t w = std::clamp<int64_t>(((int64_t{bx} - position) * 65536) / dx, 0, 65536);
    return static_cast<int32_t>((ay * w + by * (65536 - w)) >> 16);
}

}  // namespace quorvia
