// The voices' resonant low-pass filter: its coefficients, its responses as the mixing
// routines play them, and which voices go through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "mixer/mixer.h"
#include "mixer/voice_filter.h"
#include "tests/mixer_test_support.h"

namespace quorvia {
namespace {

using test::BareMixer;
using test::makeVoice;

constexpr int32_t kOne = 0x10000;

struct Routine {
    const char* name;
    MixRoutine fn;
};
const Routine kRoutines[] = {{"plain", mixPlain},
                             {"ramped", mixRamped},
                             {"interpolated", mixInterpolated},
                             {"interpolatedRamped", mixInterpolatedRamped}};

TEST(VoiceFilter, CoefficientsFollowCutoffResonanceAndRate) {
    // Reference values worked out independently from the filter's definition.
    struct Case {
        int32_t cutoff, resonance, rate;
        double a, b, c;
    };
    const Case cases[] = {
        {127 * 256, 0, 44100, 0.23550670450073988, 1.2063887781520541, -0.4418954826527942},   // 5124 Hz
        {0, 0, 44100, 0.00034089067700593357, 1.9810277993740326, -0.9813686900510384},        // 131 Hz
        {64 * 256, 64, 44100, 0.013554183580667267, 1.9542714652528905, -0.9678256488335577},  // 831 Hz
        {100 * 256, 120, 44100, 0.10840637129269254, 1.8591774194389927, -0.9675837907316853},
        {32 * 256 + 128, 0, 22050, 0.008222727015250737, 1.897266699936469, -0.9054894269517197},  // a fraction
        // 5124 Hz lies above 11025 / pi: limited there, which keeps full resonance stable.
        {127 * 256, 127, 11025, 2.8842643452925203, -1.1631982589693903, -0.7210660863231301},
        // Out of range settings are limited to the range.
        {40000, 127 + 50, 11025, 2.8842643452925203, -1.1631982589693903, -0.7210660863231301},
        {-5, -1, 44100, 0.00034089067700593357, 1.9810277993740326, -0.9813686900510384},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.cutoff << " " << k.resonance << " at " << k.rate);
        VoiceFilter f{};
        f.cutoff = k.cutoff;
        f.resonance = k.resonance;
        updateFilterCoefficients(f, k.rate);
        EXPECT_NEAR(f.a, k.a, 1e-12 * std::abs(k.a));
        EXPECT_NEAR(f.b, k.b, 1e-12 * std::abs(k.b));
        EXPECT_NEAR(f.c, k.c, 1e-12 * std::abs(k.c));
    }
    // Made again when the rate or a setting changes, and only then.
    VoiceFilter f{};
    f.cutoff = 64 * 256;
    updateFilterCoefficients(f, 44100);
    const double at44100 = f.a;
    updateFilterCoefficients(f, 22050);
    EXPECT_GT(f.a, at44100);
    f.a = 0;
    updateFilterCoefficients(f, 22050);
    EXPECT_EQ(f.a, 0);
    f.cutoff += 1;
    updateFilterCoefficients(f, 22050);
    EXPECT_GT(f.a, 0);
}

TEST(VoiceFilter, StableForEverySettingAtEveryRate) {
    // Both poles of 1 / (1 - b z^-1 - c z^-2) inside the unit circle: |c| < 1, |b| < 1 - c.
    for (int32_t rate : {11025, 22050, 44100, 48000, 96000}) {
        for (int32_t cutoff = 0; cutoff <= kFilterCutoffMax; cutoff += 64) {
            for (int32_t resonance = 0; resonance <= kFilterResonanceMax; ++resonance) {
                VoiceFilter f{};
                f.cutoff = cutoff;
                f.resonance = resonance;
                updateFilterCoefficients(f, rate);
                ASSERT_LT(std::abs(f.c), 1.0) << rate << " " << cutoff << " " << resonance;
                ASSERT_LT(std::abs(f.b), 1.0 - f.c) << rate << " " << cutoff << " " << resonance;
                ASSERT_NEAR(f.a + f.b + f.c, 1.0, 1e-12);
            }
        }
    }
}

// A 16-bit filtered voice at one sample per frame whose right gain is exactly 1 (volume
// 512, panning 255, the ramped gain settled), so the right accumulator shows the filter's
// output in every routine.
Voice filteredVoice(const std::vector<int16_t>& data, uint32_t loop, int32_t cutoff, int32_t resonance) {
    int32_t length = static_cast<int32_t>(data.size()) - 2;
    Voice v = makeVoice(data.data(), kVoice16Bit | kVoiceFiltered | loop, 0, length, kOne, 0, 0, 512, 255);
    v.volumeRight = 32768;
    v.filter.cutoff = cutoff;
    v.filter.resonance = resonance;
    return v;
}

std::vector<int32_t> mixRight(BareMixer& mixer, MixRoutine fn, int frames, int perCall = 176) {
    std::vector<int32_t> right;
    for (int done = 0; done < frames;) {
        int n = std::min(perCall, frames - done);
        std::vector<int32_t> out(2 * static_cast<size_t>(n), 0);
        fn(mixer, 1, out.data(), n);
        for (int f = 0; f < n; ++f) right.push_back(out[2 * static_cast<size_t>(f) + 1]);
        done += n;
    }
    return right;
}

TEST(VoiceFilter, ImpulseAndStepResponsesAreKnown) {
    std::vector<int16_t> impulse(66, 0);
    impulse[0] = 32767;
    std::vector<int16_t> step(1002, 16384);
    struct Case {
        int32_t cutoff, resonance;
        std::vector<int32_t> impulse;  // the first twelve outputs
        int32_t stepPeak, stepPeakFrame;
    };
    const Case cases[] = {
        {64 * 256, 0, {406, 758, 1060, 1314, 1522, 1686, 1812, 1900, 1954, 1976, 1972, 1946}, 18552, 31},
        {100 * 256, 120, {3552, 6604, 8842, 10048, 10126, 9102, 7126, 4442, 1364, -1764, -4598, -6842}, 30604, 8},
        {20 * 256, 127, {}, 31142, 93},
    };
    for (const Case& k : cases) {
        for (const Routine& r : kRoutines) {
            SCOPED_TRACE(testing::Message() << k.cutoff << " " << k.resonance << " " << r.name);
            if (!k.impulse.empty()) {
                BareMixer mixer;
                mixer.voices[0] = filteredVoice(impulse, 0, k.cutoff, k.resonance);
                EXPECT_EQ(mixRight(mixer, r.fn, 12), k.impulse);
            }
            // A constant looped sample: the resonance overshoots, then the output settles on
            // the input (a gain of 1 at 0 Hz).
            BareMixer mixer;
            mixer.voices[0] = filteredVoice(step, 1, k.cutoff, k.resonance);
            std::vector<int32_t> out = mixRight(mixer, r.fn, 20000);
            auto peak = std::max_element(out.begin(), out.end());
            EXPECT_EQ(*peak, k.stepPeak);
            EXPECT_EQ(peak - out.begin(), k.stepPeakFrame);
            EXPECT_NEAR(out.back(), 16384, 1);
        }
    }
}

TEST(VoiceFilter, AResonantPeakOnAFullScaleSampleHasSixDecibelsOfRoom) {
    // Full-scale samples through the resonance: the overshoot of a constant comes out whole
    // (it lies below twice full scale); a square at the cutoff (130.8 Hz at cutoff 0, a
    // period of 338 frames) at the highest resonance saturates at twice full scale, in
    // every routine.
    std::vector<int16_t> constant(1002, 32767), square(1016);
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i % 338) < 169 ? 32767 : -32767;
    struct Case {
        const std::vector<int16_t>* data;
        int32_t cutoff, resonance;
        int32_t peak;
    };
    const Case cases[] = {
        {&constant, 100 * 256, 120, 61204},
        {&constant, 20 * 256, 127, 62282},
        {&square, 0, 127, 65534},
    };
    for (const Case& k : cases) {
        for (const Routine& r : kRoutines) {
            SCOPED_TRACE(testing::Message() << k.cutoff << " " << k.resonance << " " << r.name);
            BareMixer mixer;
            mixer.voices[0] = filteredVoice(*k.data, 1, k.cutoff, k.resonance);
            std::vector<int32_t> out = mixRight(mixer, r.fn, 20000);
            EXPECT_EQ(*std::max_element(out.begin(), out.end()), k.peak);
        }
    }
}

TEST(VoiceFilter, FullCutoffStillFiltersAndUnfilteredVoicesIgnoreTheSettings) {
    // The highest frequency (alternating samples) through cutoff 127 keeps 0.0889 of its
    // level; the same voice without the flag plays it unchanged, whatever its settings say.
    std::vector<int16_t> alternating(1002);
    for (size_t i = 0; i < alternating.size(); ++i) alternating[i] = (i % 2) ? -16384 : 16384;
    BareMixer mixer;
    mixer.voices[0] = filteredVoice(alternating, 1, 127 * 256, 0);
    std::vector<int32_t> out = mixRight(mixer, mixPlain, 400);
    EXPECT_EQ(out[398], 1456);
    EXPECT_EQ(out[399], -1456);
    BareMixer plain;
    plain.voices[0] = filteredVoice(alternating, 1, 0, 127);
    plain.voices[0].flags &= ~kVoiceFiltered;
    out = mixRight(plain, mixPlain, 400);
    EXPECT_EQ(out[398], 16384);
    EXPECT_EQ(out[399], -16384);
}

TEST(VoiceFilter, StateFollowsTheSampleWhileSilentAndRestartsWithANewSound) {
    std::vector<int16_t> noise(2002);
    uint32_t seed = 1;
    for (auto& s : noise) s = static_cast<int16_t>((seed = seed * 1103515245u + 12345u) >> 16);
    for (const Routine& r : kRoutines) {
        SCOPED_TRACE(r.name);
        // Silent for 100 frames, then audible: the same outputs as a voice audible throughout.
        BareMixer reference;
        reference.voices[0] = filteredVoice(noise, 1, 50 * 256, 100);
        std::vector<int32_t> expected = mixRight(reference, r.fn, 112);
        BareMixer mixer;
        Voice& v = mixer.voices[0];
        v = filteredVoice(noise, 1, 50 * 256, 100);
        v.volume = 0;
        v.volumeRight = 0;
        mixRight(mixer, r.fn, 100);
        v.volume = 512;
        v.volumeRight = 32768;
        std::vector<int32_t> after = mixRight(mixer, r.fn, 12);
        EXPECT_TRUE(std::equal(after.begin(), after.end(), expected.begin() + 100));
    }
    // A note change starts the new sound's filter from silence, on the new sound's settings
    // (the old sound's are those it fades out with).
    std::vector<int16_t> impulse(66, 0);
    impulse[0] = 32767;
    BareMixer mixer;
    Voice& v = mixer.voices[0];
    v = filteredVoice(noise, 1, 100 * 256, 120);
    mixRight(mixer, mixPlain, 50);
    mixer.pendingVoices[0] = filteredVoice(impulse, 0, 64 * 256, 0);
    v.flags |= kVoiceNoteChange;
    EXPECT_EQ(mixRight(mixer, mixPlain, 3), (std::vector<int32_t>{406, 758, 1060}));
}

}  // namespace
}  // namespace quorvia
