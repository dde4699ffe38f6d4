// The line between two envelope points under both roundings: rising and falling lines,
// positions outside the points, two points on one tick.
#include <gtest/gtest.h>

#include "engine/core/envelope_line.h"

namespace quorvia {
namespace {

TEST(EnvelopeLine, ValuesByRounding) {
    struct Case {
        const char* name;
        EnvelopeLineRounding rounding;
        // The line runs from (ax, ay) to (bx, by), x in ticks and y in envelope values; position
        // is the tick to read.
        int32_t ax, ay, bx, by, position, expected;
    };
    constexpr auto kBlend = EnvelopeLineRounding::WeightedBlend;
    constexpr auto kStep = EnvelopeLineRounding::StepTowardZero;
    // Falling from 64 to 0 over 3 ticks, tick 1 lies at 42.67: the step drops 21.33 to 21 and
    // gives 43, while the blend gives 42. Points sharing a tick leave a span of 0 to divide by, so
    // the second value must win from that tick on. The longest span multiplies 16384 by 65534,
    // about half of what an int32_t holds.
    const Case cases[] = {
        {"blend: a quarter of the way up", kBlend, 0, 0, 4, 64, 1, 16},
        {"blend: rising, the fraction dropped", kBlend, 0, 0, 3, 64, 1, 21},
        {"blend: falling, the weight's fraction dropped first", kBlend, 0, 64, 3, 0, 1, 42},
        {"blend: before the first point", kBlend, 10, 20, 20, 40, 5, 20},
        {"blend: past the second point", kBlend, 10, 20, 20, 40, 25, 40},
        {"blend: two points on one tick, before it", kBlend, 5, 20, 5, 40, 4, 20},
        {"blend: two points on one tick, at it", kBlend, 5, 20, 5, 40, 5, 40},
        {"step: rising", kStep, 0, 0, 3, 64, 1, 21},
        {"step: falling, toward zero", kStep, 0, 64, 3, 0, 1, 43},
        {"step: through zero", kStep, 0, -32 * 256, 2, 32 * 256, 1, 0},
        {"step: the longest span", kStep, 0, -32 * 256, 65535, 32 * 256, 65534, 32 * 256 - 1},
    };
    for (const Case& c : cases) {
        // Names the case in a failure, since EXPECT_EQ lets the loop run on.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(envelopeLineValue(c.ax, c.ay, c.bx, c.by, c.position, c.rounding), c.expected);
    }
}

}  // namespace
}  // namespace quorvia
