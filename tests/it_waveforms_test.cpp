// Impulse Tracker's waveforms and the offsets they give: vibrato, tremolo, panbrello, the
// sample's auto-vibrato, and the seeded generator behind the random ones.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/tracker/it_random.h"
#include "engine/tracker/it_waveforms.h"

namespace quorvia {
namespace {

TEST(ItWaveforms, TablesAndWaveformNumbers) {
    ItRandom random;
    struct Case {
        uint8_t waveform, position;
        int expected;
    };
    for (const Case& c : {Case{kWaveSine, 0, 0}, {kWaveSine, 64, 64}, {kWaveSine, 16, 24}, {kWaveSine, 192, -64},
                          {kWaveSine, 255, -2}, {kWaveRampDown, 0, 64}, {kWaveRampDown, 1, 63}, {kWaveRampDown, 128, 0},
                          {kWaveRampDown, 255, -64}, {kWaveSquare, 0, 64}, {kWaveSquare, 127, 64},
                          {kWaveSquare, 128, 0}, {kWaveSquare, 255, 0}, {7, 64, 64}}) {
        SCOPED_TRACE(std::to_string(c.waveform) + " at " + std::to_string(c.position));
        EXPECT_EQ(itWaveValue(c.waveform, c.position, random), c.expected);
    }
    // Random: a new value on every call, within -64..63.
    std::set<int> seen;
    for (int i = 0; i < 200; ++i) {
        int v = itWaveValue(kWaveRandom, 0, random);
        ASSERT_GE(v, -64);
        ASSERT_LE(v, 63);
        seen.insert(v);
    }
    EXPECT_GT(seen.size(), 60u);
}

// The first ticks after a trigger, the position moved by the effect's speed before the
// value is read (vibrato, tremolo) or after it (panbrello).
std::vector<int> offsets(int speedStep, bool stepFirst, int count, int (*offset)(int wave)) {
    ItRandom random;
    uint8_t position = 0;
    std::vector<int> out;
    for (int t = 0; t < count; ++t) {
        if (stepFirst) position = static_cast<uint8_t>(position + speedStep);
        out.push_back(offset(itWaveValue(kWaveSine, position, random)));
        if (!stepFirst) position = static_cast<uint8_t>(position + speedStep);
    }
    return out;
}

TEST(ItWaveforms, EffectDepths) {
    // H48: 12, 22, 29, 32 units, of which a linear slide applies 12, 20, 28, 32.
    EXPECT_EQ(offsets(16, true, 4, [](int w) { return itVibratoUnits(w, 8, false, false); }),
              (std::vector<int>{12, 22, 29, 32}));
    EXPECT_EQ(offsets(16, true, 2, [](int w) { return itVibratoUnits(w, 8, true, false); }),
              (std::vector<int>{3, 5}));  // U48: a quarter
    EXPECT_EQ(offsets(16, true, 2, [](int w) { return itVibratoUnits(w, 8, false, true); }),
              (std::vector<int>{-24, -45}));  // Old Effects: doubled, turned round
    EXPECT_EQ(itVibratoUnits(-24, 8, false, false), -12);
    EXPECT_EQ(itVibratoUnits(-45, 8, false, false), -23);  // rounded toward minus infinity
    // R48 sine: +6, +11.25, +14.75, +16 (x256).
    EXPECT_EQ(offsets(16, true, 4, [](int w) { return itTremolo256(w, 8); }),
              (std::vector<int>{1536, 2880, 3776, 4096}));
    EXPECT_EQ(itTremolo256(64, 15), 30 * 256);   // R4F: +-30
    EXPECT_EQ(itPanbrello256(-64, 8), -16 * 256);  // Y48: +-16
}

Sample vibratoSample(uint8_t waveform, uint8_t speed, uint8_t depth, uint8_t rate) {
    Sample s;
    s.autoVibratoWaveform = waveform;
    s.autoVibratoSpeed = speed;
    s.autoVibratoDepth = depth;
    s.autoVibratoSweep = rate;
    return s;
}

TEST(ItWaveforms, AutoVibratoTickByTick) {
    struct Case {
        std::string name;
        Sample sample;
        std::vector<int> expected;
        int32_t startDepth256 = 0;
    };
    const std::vector<Case> cases = {
        // Depth 0.5, 1, 1.5, ... of a steady +64: offsets of depth x 64 / 64, rounded down.
        {"sweep grows the depth", vibratoSample(kWaveSquare, 1, 4, 128), {0, 1, 1, 2, 2, 3, 3, 4, 4, 4}},
        {"full depth 32 peaks at 32 units", vibratoSample(kWaveSine, 64, 32, 255), {0, 32, 0, -32, 0}, 32 * 256},
        {"rate 0: none at all, even for a square", vibratoSample(kWaveSquare, 8, 32, 0), {0, 0, 0}},
        {"ramp down from the top", vibratoSample(kWaveRampDown, 128, 16, 255), {16, 0, 16, 0}, 16 * 256},
        {"the depth stops at the sample's", vibratoSample(kWaveSquare, 0, 2, 200), {0, 1, 2, 2, 2}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ItRandom random;
        AutoVibratoState state{0, c.startDepth256};
        std::vector<int> got;
        for (size_t t = 0; t < c.expected.size(); ++t) got.push_back(itAutoVibratoStep(state, c.sample, random));
        EXPECT_EQ(got, c.expected);
    }
}

TEST(ItRandom, SeededAndBounded) {
    ItRandom a(99), b(99), c(100), zero(0), standard;
    std::vector<uint32_t> va, vb, vc, vz, vs;
    for (int i = 0; i < 8; ++i) {
        va.push_back(a.next());
        vb.push_back(b.next());
        vc.push_back(c.next());
        vz.push_back(zero.next());
        vs.push_back(standard.next());
    }
    EXPECT_EQ(va, vb);
    EXPECT_NE(va, vc);
    EXPECT_EQ(vz, vs);  // seed 0 cannot drive the generator: the default seed replaces it
    a.seed(99);
    EXPECT_EQ(a.next(), va[0]);

    int low = 0, high = 0, lowest = 99, highest = -99;
    for (int i = 0; i < 4000; ++i) {
        int v = a.symmetric(10);
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
        (v < 0 ? low : high) += v != 0;
        int w = a.below(3);
        ASSERT_GE(w, 0);
        ASSERT_LT(w, 3);
    }
    EXPECT_EQ(lowest, -10);
    EXPECT_EQ(highest, 10);
    EXPECT_NEAR(low, high, 300);
    EXPECT_EQ(a.below(0), 0);
    EXPECT_EQ(a.symmetric(-5), 0);
    EXPECT_LE(std::abs(a.symmetric(INT32_MAX)), 0x3FFFFFFF);
}

}  // namespace
}  // namespace quorvia
