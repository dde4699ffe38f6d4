// The shared auto-vibrato: the coarse rules' mirrored halves and the rounding of an
// inverted wave, the sweep counted in ticks against the depth growing by the rate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/auto_vibrato.h"

namespace quorvia {
namespace {

int32_t offsetAt(const AutoVibratoRules& rules, const AutoVibrato& v, const AutoVibratoState& state) {
    return autoVibratoOffset(rules, v, state, autoVibratoWave(rules, v, state));
}

TEST(AutoVibrato, PeriodRulesRoundTheMagnitudeAndInvertBeforeScaling) {
    struct Case {
        std::string name;
        AutoVibrato v;
        uint8_t position;
        int32_t expected;
    };
    const std::vector<Case> cases = {
        {"sine top", {WaveShape::Sine, false, 0, 64, 0}, 64, 31},  // 255 x 64 / 512 = 31.9
        {"sine bottom mirrors the top", {WaveShape::Sine, false, 0, 64, 0}, 192, -31},
        {"ramp step 5 of depth 1 drops to 0", {WaveShape::FullRamp, false, 0, 1, 0}, 20, 0},
        {"inverted ramp rounds down to -1", {WaveShape::FullRamp, true, 0, 1, 0}, 20, -1},
        {"inverted ramp's second half: +1", {WaveShape::FullRamp, true, 0, 1, 0}, 148, 1},
        {"ramp's second half", {WaveShape::FullRamp, false, 0, 64, 0}, 148, -26},  // 214 x 64 / 512
        {"the position's low two bits do not count", {WaveShape::Sine, false, 0, 64, 0}, 67, 31},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AutoVibratoState state{c.position, 0};
        EXPECT_EQ(offsetAt(kPeriodAutoVibrato, c.v, state), c.expected);
    }
}

TEST(AutoVibrato, SweepByRules) {
    // Ticks to full depth: a square of 31 reaches it over 4 ticks, then holds.
    const AutoVibrato square{WaveShape::Square, false, 0, 64, 4};
    AutoVibratoState ticks;
    std::vector<int32_t> got;
    for (int t = 0; t < 6; ++t) {
        got.push_back(offsetAt(kPeriodAutoVibrato, square, ticks));
        sweepAutoVibrato(kPeriodAutoVibrato, square, ticks);
    }
    EXPECT_EQ(got, (std::vector<int32_t>{0, 7, 15, 23, 31, 31}));

    // Depth growing by the rate: 200/256 a tick up to the depth of 2, on the fine square.
    const AutoVibrato fine{WaveShape::Square, false, 0, 2, 200};
    AutoVibratoState grows;
    got.clear();
    for (int t = 0; t < 5; ++t) {
        sweepAutoVibrato(kPitchUnitAutoVibrato, fine, grows);
        got.push_back(offsetAt(kPitchUnitAutoVibrato, fine, grows));
    }
    EXPECT_EQ(got, (std::vector<int32_t>{0, 1, 2, 2, 2}));
    EXPECT_EQ(grows.sweep, 2 * 256);

    // The position wraps; the speed moves it.
    AutoVibratoState moving{250, 0};
    moveAutoVibrato({WaveShape::Sine, false, 10, 0, 0}, moving);
    EXPECT_EQ(moving.position, 4);
}

}  // namespace
}  // namespace quorvia
