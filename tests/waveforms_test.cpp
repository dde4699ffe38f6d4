// The shared modulation waveforms: both resolutions' shapes at the points that define them,
// wrapping positions, and the two roundings of a scaled value.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/core/waveforms.h"

namespace quorvia {
namespace {

TEST(Waveforms, ShapesAtTheirDefiningPoints) {
    struct Case {
        const char* set;
        WaveShape shape;
        int position;
        int expected;
    };
    const Case cases[] = {
        // Coarse: the sine's top and bottom, the halves mirrored.
        {"coarse", WaveShape::Sine, 0, 0},
        {"coarse", WaveShape::Sine, 16, 255},
        {"coarse", WaveShape::Sine, 5, 120},
        {"coarse", WaveShape::Sine, 37, -120},
        {"coarse", WaveShape::Sine, 48, -255},
        // The ramp climbs through each half, falling at the middle.
        {"coarse", WaveShape::Ramp, 0, 0},
        {"coarse", WaveShape::Ramp, 31, 248},
        {"coarse", WaveShape::Ramp, 32, -255},
        {"coarse", WaveShape::Ramp, 63, -7},
        {"coarse", WaveShape::Square, 31, 255},
        {"coarse", WaveShape::Square, 32, -255},
        // Positions wrap at the cycle, negative ones too.
        {"coarse", WaveShape::Sine, 64 + 16, 255},
        {"coarse", WaveShape::Sine, -16, -255},
        // Fine: the sine, the ramp falling over the whole cycle, the unipolar square.
        {"fine", WaveShape::Sine, 16, 24},
        {"fine", WaveShape::Sine, 64, 64},
        {"fine", WaveShape::Sine, 192, -64},
        {"fine", WaveShape::Sine, 255, -2},
        {"fine", WaveShape::Ramp, 0, 64},
        {"fine", WaveShape::Ramp, 128, 0},
        {"fine", WaveShape::Ramp, 255, -64},
        {"fine", WaveShape::Square, 127, 64},
        {"fine", WaveShape::Square, 128, 0},
        {"fine", WaveShape::Sine, 256 + 64, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " shape " + std::to_string(static_cast<int>(c.shape)) + " at " +
                     std::to_string(c.position));
        const WaveformSet& set = std::string(c.set) == "coarse" ? kCoarseWaveforms : kFineWaveforms;
        EXPECT_EQ(waveValue(set, c.shape, c.position), c.expected);
    }
    // Every value of every shape stays within the set's amplitude.
    for (const WaveformSet* set : {&kCoarseWaveforms, &kFineWaveforms})
        for (WaveShape shape : {WaveShape::Sine, WaveShape::Ramp, WaveShape::Square})
            for (int p = 0; p < set->steps; ++p) ASSERT_LE(std::abs(waveValue(*set, shape, p)), set->amplitude);
}

TEST(Waveforms, ScalingRoundsBySet) {
    struct Case {
        int32_t wave, factor;
        int shift;
        int32_t towardZero, towardMinusInfinity;
    };
    const Case cases[] = {
        {45, 8, 6, 5, 5},        // 5.625 either way
        {-45, 8, 6, -5, -6},     // the halves differ only below zero
        {-255, 15, 7, -29, -30},
        {45, -8, 6, -5, -6},     // a negative factor rounds like a negative wave
        {-64, 4, 0, -256, -256},  // no shift, no fraction
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.wave) + " x " + std::to_string(c.factor) + " >> " + std::to_string(c.shift));
        EXPECT_EQ(scaleWave(kCoarseWaveforms, c.wave, c.factor, c.shift), c.towardZero);
        EXPECT_EQ(scaleWave(kFineWaveforms, c.wave, c.factor, c.shift), c.towardMinusInfinity);
    }
}

}  // namespace
}  // namespace quorvia
