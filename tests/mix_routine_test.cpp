// The voice-mixing routines: exact sample values, loop behaviour at the boundaries, the
// note-change fade, and that no voice ever reads outside its sample or writes outside the
// frames it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "mixer/mixer.h"
#include "module/module.h"
#include "tests/mixer_test_support.h"

namespace quorvia {
namespace {

using test::BareMixer;
using test::makeVoice;
using test::reciprocalOf;

constexpr int32_t kOne = 0x10000;  // a step of one sample per frame

// Accumulators for `frames` frames followed by sentinel frames that no routine may touch.
struct MixTarget {
    static constexpr int kSentinelFrames = 16;
    static constexpr int32_t kSentinel = 0x5A5A5A5A;
    explicit MixTarget(int count) : frames(count), acc(2 * (count + kSentinelFrames), 0) {
        std::fill(acc.begin() + 2 * count, acc.end(), kSentinel);
    }
    int32_t* data() { return acc.data(); }
    int32_t left(int frame) const { return acc[2 * frame]; }
    int32_t right(int frame) const { return acc[2 * frame + 1]; }
    bool sentinelIntact() const {
        return std::all_of(acc.begin() + 2 * frames, acc.end(), [](int32_t v) { return v == kSentinel; });
    }
    int frames;
    std::vector<int32_t> acc;
};

struct Routine {
    const char* name;
    MixRoutine fn;
    Interpolation kind;
    bool ramp;
    bool interpolate() const { return kind == Interpolation::Linear; }
};
// The routines of none and linear, whose values these tests spell out.
const Routine kRoutines[] = {
    {"plain", mixPlain, Interpolation::None, false},
    {"ramped", mixRamped, Interpolation::None, true},
    {"interpolated", mixInterpolated, Interpolation::Linear, false},
    {"interpolatedRamped", mixInterpolatedRamped, Interpolation::Linear, true},
};
// Those and the filter kinds', whose values the model works out from their tables.
const Routine kAllRoutines[] = {
    kRoutines[0], kRoutines[1], kRoutines[2], kRoutines[3],
    {"cubic", mixCubic, Interpolation::Cubic, false},
    {"cubicRamped", mixCubicRamped, Interpolation::Cubic, true},
    {"sinc", mixSinc, Interpolation::Sinc, false},
    {"sincRamped", mixSincRamped, Interpolation::Sinc, true},
};

// Sample frames with the guard room of a song's sample memory around them: frame(0) is the
// first frame, and kSampleGuardFrames frames before and after it can be read (zero unless
// set).
template <typename T>
struct GuardedFrames {
    explicit GuardedFrames(size_t count) : store(count + 2 * kSampleGuardFrames) {}
    T* data() { return store.data() + kSampleGuardFrames; }
    T& operator[](int64_t i) { return store[static_cast<size_t>(i + kSampleGuardFrames)]; }
    std::vector<T> store;
};

int32_t plainGain(int32_t factor, int32_t volume) { return (factor * volume) >> 1; }

TEST(MixRoutine, SampleScalingAndGainsAreExact) {
    // 8-bit -128 enters as -32768; 16-bit values as they are. Gains from panning and volume.
    struct Case {
        bool sixteen;
        int sample;
        int32_t volume, panning;
    };
    const Case cases[] = {
        {false, -128, 255, 128}, {false, 127, 255, 0}, {false, -1, 508, 255},
        {true, -32768, 508, 64}, {true, 12345, 100, 200}, {true, 32767, 0, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sample " << c.sample << " volume " << c.volume << " pan " << c.panning);
        int8_t d8[4] = {static_cast<int8_t>(c.sample), static_cast<int8_t>(c.sample), 0, 0};
        int16_t d16[4] = {static_cast<int16_t>(c.sample), static_cast<int16_t>(c.sample), 0, 0};
        BareMixer mixer;
        mixer.voices[0] = c.sixteen ? makeVoice(d16, kVoice16Bit, 0, 2, kOne / 2, 0, 0, c.volume, c.panning)
                                    : makeVoice(d8, 0, 0, 2, kOne / 2, 0, 0, c.volume, c.panning);
        MixTarget out(2);
        mixPlain(mixer, 1, out.data(), 2);
        int32_t s16 = c.sixteen ? c.sample : c.sample * 256;
        int32_t gl = plainGain(std::min(255 - c.panning, 128), c.volume);
        int32_t gr = plainGain(std::min(c.panning, 128), c.volume);
        EXPECT_EQ(out.left(0), (s16 * gl) >> 15);
        EXPECT_EQ(out.right(0), (s16 * gr) >> 15);
        EXPECT_EQ(mixer.voices[0].volumeLeft, gl);
        EXPECT_EQ(mixer.voices[0].volumeRight, gr);
    }
    // Centre panning: 127 and 128; -128 at full volume and centre gives exactly -16192/-16320.
    int8_t low[3] = {-128, -128, -128};
    BareMixer mixer;
    mixer.voices[0] = makeVoice(low, 0, 0, 2, kOne / 4);
    MixTarget out(1);
    mixPlain(mixer, 1, out.data(), 1);
    EXPECT_EQ(out.left(0), -16192);
    EXPECT_EQ(out.right(0), -16320);
}

TEST(MixRoutine, LinearPanLawAndSurround) {
    // Each side in proportion to the distance from the other edge; surround inverts the right.
    struct Case {
        int32_t panning;
        uint32_t flags;
        int32_t left, right;  // gain factors of 128
    };
    const Case cases[] = {
        {0, kVoicePanLinear, 128, 0},
        {128, kVoicePanLinear, 64, 64},
        {255, kVoicePanLinear, 0, 128},
        {64, kVoicePanLinear, 96, 32},
        {128, kVoicePanLinear | kVoiceSurround, 64, -64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan " << c.panning << " flags " << c.flags);
        int16_t data[4] = {1000, 1000, 1000, 0};  // a forward loop over the first two
        for (const Routine& r : kRoutines) {
            BareMixer mixer;
            mixer.voices[0] = makeVoice(data, kVoice16Bit | 1u | c.flags, 0, 2, kOne / 4, 0, 0, 256, c.panning);
            MixTarget out(64);
            r.fn(mixer, 1, out.data(), 64);
            if (!r.ramp) {
                EXPECT_EQ(mixer.voices[0].volumeLeft, plainGain(c.left, 256)) << r.name;
                EXPECT_EQ(mixer.voices[0].volumeRight, plainGain(c.right, 256)) << r.name;
            }
            EXPECT_EQ(out.right(63) < 0, c.right < 0) << r.name;
            EXPECT_EQ(out.right(63) == 0, c.right == 0) << r.name;
        }
    }
}

TEST(MixRoutine, SquareRootPanLaw) {
    // Each side round(65536 x sqrt(share / 256)) of the full gain, the left side's share
    // 256 - panning: a centred voice 3 dB down on each side, the left never silent.
    struct Case {
        int32_t panning;
        int32_t left, right;  // plain gains at volume 256
    };
    const Case cases[] = {
        {0, 16384, 0},
        {64, 14189, 8192},
        {128, 11585, 11585},
        {255, 1024, 16352},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan " << c.panning);
        int16_t data[4] = {1000, 1000, 1000, 0};
        for (const Routine& r : kRoutines) {
            if (r.ramp) continue;
            BareMixer mixer;
            mixer.voices[0] =
                makeVoice(data, kVoice16Bit | 1u | kVoicePanSquareRoot, 0, 2, kOne / 4, 0, 0, 256, c.panning);
            MixTarget out(64);
            r.fn(mixer, 1, out.data(), 64);
            EXPECT_EQ(mixer.voices[0].volumeLeft, c.left) << r.name;
            EXPECT_EQ(mixer.voices[0].volumeRight, c.right) << r.name;
        }
    }
}

TEST(MixRoutine, InterpolationUsesTopTwelveFractionBits) {
    // v = (s0 * 4096 + (frac >> 4) * (s1 - s0)) >> 12, then scaled by the gain.
    struct Case {
        int s0, s1;
        int32_t frac;
    };
    const Case cases[] = {{0, 100, 0x8000}, {-128, 127, 0xFFFF}, {50, -50, 0x0010}, {10, 20, 0x000F}, {-1, 0, 0x4000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.s0 << " -> " << c.s1 << " at " << c.frac);
        int8_t data[4] = {static_cast<int8_t>(c.s0), static_cast<int8_t>(c.s1), static_cast<int8_t>(c.s1), 0};
        BareMixer mixer;
        mixer.voices[0] = makeVoice(data, 0, 0, 2, 0x100, 0, c.frac, 508, 128);
        MixTarget out(1);
        mixInterpolated(mixer, 1, out.data(), 1);
        int32_t a = c.s0 * 256, b = c.s1 * 256;
        int32_t v = (a * 4096 + (c.frac >> 4) * (b - a)) >> 12;
        EXPECT_EQ(out.right(0), (v * 32512) >> 15);
        // Without interpolation the sample at the integer position alone counts.
        BareMixer plain;
        plain.voices[0] = makeVoice(data, 0, 0, 2, 0x100, 0, c.frac, 508, 128);
        MixTarget out2(1);
        mixPlain(plain, 1, out2.data(), 1);
        EXPECT_EQ(out2.right(0), (a * 32512) >> 15);
    }
}

// A 16-bit sample whose values are twice their index (guard sample included). Mixed
// without interpolation at volume 256 and panning 255 (right gain 16384, one half), the
// right accumulator shows the index that was read.
std::vector<int16_t> indexRamp(int length) {
    std::vector<int16_t> d(static_cast<size_t>(length) + 2);
    for (int i = 0; i < length + 2; ++i) d[static_cast<size_t>(i)] = static_cast<int16_t>(2 * std::min(i, length - 1));
    return d;
}

std::vector<int> readIndices(const MixTarget& out, int frames) {
    std::vector<int> r;
    for (int f = 0; f < frames; ++f) r.push_back(out.right(f));
    return r;
}

TEST(MixRoutine, OneShotEndsInsideTheCall) {
    for (const Routine& r : kRoutines) {
        SCOPED_TRACE(r.name);
        auto data = indexRamp(100);
        BareMixer mixer;
        // 10 samples before the end at step 1.0: ten frames sound, the rest stay silent.
        mixer.voices[0] = makeVoice(data.data(), kVoice16Bit, 0, 100, kOne, 90, 0, 256, 255);
        if (r.ramp) mixer.voices[0].volumeRight = mixer.voices[0].volumeLeft = 0;
        MixTarget out(40);
        r.fn(mixer, 1, out.data(), 40);
        EXPECT_FALSE(mixer.voices[0].flags & kVoiceActive);
        if (!r.ramp) {
            for (int f = 0; f < 10; ++f) EXPECT_EQ(out.right(f), 90 + f) << f;
        }
        for (int f = 10; f < 40; ++f) EXPECT_EQ(out.right(f), 0) << f;
        EXPECT_TRUE(out.sentinelIntact());
        // An inactive voice adds nothing in later calls.
        MixTarget again(40);
        r.fn(mixer, 1, again.data(), 40);
        for (int f = 0; f < 40; ++f) EXPECT_EQ(again.right(f), 0);
    }
}

TEST(MixRoutine, ForwardLoopWrapKeepsTheFraction) {
    // Loop 100..200; from 199.5 one frame at step 4.0 reaches 203.5 and continues at 103.5,
    // on the run path and on the frame-by-frame path alike.
    auto data = indexRamp(300);
    for (int32_t step : {4 * kOne, 4 * kOne + 1}) {
        for (const Routine& r : kRoutines) {
            SCOPED_TRACE(r.name);
            BareMixer mixer;
            mixer.voices[0] = makeVoice(data.data(), kVoice16Bit | 1, 100, 200, step, 199, 0x8000);
            MixTarget out(1);
            r.fn(mixer, 1, out.data(), 1);
            EXPECT_EQ(mixer.voices[0].position, 103);
            EXPECT_EQ(mixer.voices[0].positionFrac, step == 4 * kOne ? 0x8000 : 0x8001);
        }
    }
    // Overshooting by more than one loop length lands on the loop start, fraction kept.
    BareMixer mixer;
    mixer.voices[0] = makeVoice(data.data(), kVoice16Bit | 1, 100, 104, 9 * kOne, 103, 0x1234);
    MixTarget out(1);
    mixPlain(mixer, 1, out.data(), 1);
    EXPECT_EQ(mixer.voices[0].position, 100);
    EXPECT_EQ(mixer.voices[0].positionFrac, 0x1234);
}

TEST(MixRoutine, BidirectionalLoopTurnsAtBothEnds) {
    auto data = indexRamp(300);
    for (bool shortLoop : {false, true}) {
        for (const Routine& r : kRoutines) {
            SCOPED_TRACE(testing::Message() << r.name << (shortLoop ? " short loop" : " long loop"));
            // Long loop 100..200 at step 1.5 (run path); short loop 100..104 (frame by frame).
            int32_t end = shortLoop ? 104 : 200;
            BareMixer mixer;
            Voice& v = mixer.voices[0];
            v = makeVoice(data.data(), kVoice16Bit | 2, 100, end, kOne + kOne / 2, end - 1, 0x8000);
            MixTarget out(1);
            r.fn(mixer, 1, out.data(), 1);  // end-0.5 + 1.5 = end + 1: turn
            EXPECT_EQ(v.position, end - 1);
            EXPECT_EQ(v.positionFrac, 0);
            EXPECT_TRUE(v.flags & kVoiceBackward);
            v.position = 101;
            v.positionFrac = 0x4000;
            MixTarget out2(1);
            r.fn(mixer, 1, out2.data(), 1);  // 101.25 - 1.5 = 99.75: turn at the start
            EXPECT_EQ(v.position, 100);
            EXPECT_EQ(v.positionFrac, 0);
            EXPECT_FALSE(v.flags & kVoiceBackward);
            EXPECT_TRUE(v.flags & kVoiceActive);
        }
    }
}

TEST(MixRoutine, ExactPingPongLastsTwiceItsLengthLessOne) {
    // Loop 10..14 at step 1: 10, 11, 12, 13, 13, 12, 11, then 10 again (7 frames a cycle),
    // by the run path and frame by frame alike (the loop is long enough in frames for runs
    // once the step is small).
    auto data = indexRamp(40);
    for (const Routine& r : kRoutines) {
        if (r.ramp) continue;
        SCOPED_TRACE(r.name);
        BareMixer mixer;
        mixer.voices[0] = makeVoice(data.data(), kVoice16Bit | 2 | kVoicePingPongExact, 10, 14, kOne, 10, 0, 256, 255);
        MixTarget out(15);
        r.fn(mixer, 1, out.data(), 15);
        EXPECT_EQ(readIndices(out, 15), (std::vector<int>{10, 11, 12, 13, 13, 12, 11, 10, 11, 12, 13, 13, 12, 11, 10}));
    }
    // Steps that do not divide the loop: a cycle of 2L - 1 frames of distance takes a whole
    // number of output frames (10 frames at 19/16: one cycle in 16; 4 frames at 7/4: four
    // cycles in 16), so the voice is back where it started after every 16 frames, on the
    // run path and frame by frame. (The plain turn drops the overshoot and drifts.)
    struct Loop {
        int32_t start, end, step;
    };
    for (const Loop& loop : {Loop{10, 20, 19 * kOne / 16}, Loop{10, 14, 7 * kOne / 4}}) {
        const int32_t loopStart = loop.start, loopEnd = loop.end, step = loop.step;
        for (const Routine& r : kRoutines) {
            SCOPED_TRACE(testing::Message() << r.name << " loop end " << loopEnd);
            BareMixer mixer;
            Voice& v = mixer.voices[0];
            v = makeVoice(data.data(), kVoice16Bit | 2 | kVoicePingPongExact, loopStart, loopEnd, step, loopStart + 3,
                          0x1234);
            for (int cycle = 0; cycle < 5; ++cycle) {
                MixTarget out(16);
                r.fn(mixer, 1, out.data(), 16);
                ASSERT_TRUE(out.sentinelIntact());
                EXPECT_EQ(v.position, loopStart + 3);
                EXPECT_EQ(v.positionFrac, 0x1234);
                EXPECT_FALSE(v.flags & kVoiceBackward);
            }
        }
    }
    // A step far larger than the loop folds into it at once.
    for (const Routine& r : kRoutines) {
        SCOPED_TRACE(r.name);
        BareMixer mixer;
        Voice& v = mixer.voices[0];
        v = makeVoice(data.data(), kVoice16Bit | 2 | kVoicePingPongExact, 10, 12, 1000 * kOne + 0x100, 10);
        MixTarget out(64);
        r.fn(mixer, 1, out.data(), 64);
        EXPECT_TRUE(out.sentinelIntact());
        EXPECT_GE(v.position, 10);
        EXPECT_LT(v.position, 12);
    }
}

TEST(MixRoutine, ShortLoopWrapsEveryPass) {
    // A 4-sample loop at step 1.0 lasts 4 frames (< 8): mixed frame by frame, wrapping
    // correctly every 4 frames, with the same result for a whole call or single frames.
    auto data = indexRamp(50);
    for (const Routine& r : kRoutines) {
        if (r.ramp) continue;
        SCOPED_TRACE(r.name);
        BareMixer mixer;
        mixer.voices[0] = makeVoice(data.data(), kVoice16Bit | 1, 10, 14, kOne, 8, 0, 256, 255);
        MixTarget out(14);
        r.fn(mixer, 1, out.data(), 14);
        EXPECT_EQ(readIndices(out, 14), (std::vector<int>{8, 9, 10, 11, 12, 13, 10, 11, 12, 13, 10, 11, 12, 13}));
        EXPECT_EQ(mixer.voices[0].position, 10);
        BareMixer stepwise;
        stepwise.voices[0] = makeVoice(data.data(), kVoice16Bit | 1, 10, 14, kOne, 8, 0, 256, 255);
        std::vector<int> one;
        for (int f = 0; f < 14; ++f) {
            MixTarget o(1);
            r.fn(stepwise, 1, o.data(), 1);
            one.push_back(o.right(0));
        }
        EXPECT_EQ(one, readIndices(out, 14));
    }
}

TEST(MixRoutine, RunLengthNeverStopsShortOfTheLoopEnd) {
    // With step 37449 a distance of 100 samples takes exactly 176 frames; the truncated
    // reciprocal alone gives 175, after which a wrap would put the position one sample in
    // front of the loop (at -1 for a loop starting at 0).
    constexpr int32_t step = 37449;
    ASSERT_EQ(((((uint64_t{100} << 16) * reciprocalOf(step)) >> 16) + 0xFFFF) >> 16, 175u);
    // The sample starts one byte into the buffer, so a read in front of it shows (77)
    // instead of the last loop sample (5) that frame 175 must read.
    std::vector<int8_t> buffer(103, 1);
    buffer[0] = 77;
    buffer[100] = 5;
    const int8_t* data = buffer.data() + 1;
    for (const Routine& r : kRoutines) {
        SCOPED_TRACE(r.name);
        BareMixer mixer;
        mixer.voices[0] = makeVoice(data, 1, 0, 100, step, 0, 0, 508, 255);
        mixer.voices[0].volumeRight = 32512;  // settled, for the ramped routines
        MixTarget out(176);
        r.fn(mixer, 1, out.data(), 176);
        const Voice& v = mixer.voices[0];
        EXPECT_EQ(v.position, 0);
        EXPECT_EQ(v.positionFrac, static_cast<int32_t>((176u * step) & 0xFFFF));
        int32_t last = out.right(175);
        if (r.interpolate())  // between index 99 (5) and the guard sample (1) at fraction 0.9996
            EXPECT_EQ(last, (((5 * 256) * 4096 + (65511 >> 4) * (256 - 5 * 256)) >> 12) * 32512 >> 15);
        else
            EXPECT_EQ(last, (5 * 256 * 32512) >> 15);
        EXPECT_TRUE(out.sentinelIntact());
    }
}

TEST(MixRoutine, BackwardRunNeverWritesPastTheCall) {
    // Moving backwards at 0.25 from 10.75 with one frame left: the position stays above the
    // loop start (10.5), so the one frame is mixed and the voice keeps going backwards.
    auto data = indexRamp(40);
    for (const Routine& r : kRoutines) {
        SCOPED_TRACE(r.name);
        BareMixer mixer;
        Voice& v = mixer.voices[0];
        v = makeVoice(data.data(), kVoice16Bit | 2, 10, 30, kOne / 4, 10, 0xC000);
        v.flags |= kVoiceBackward;
        MixTarget out(1);
        r.fn(mixer, 1, out.data(), 1);
        EXPECT_TRUE(out.sentinelIntact());
        EXPECT_EQ(v.position, 10);
        EXPECT_EQ(v.positionFrac, 0x8000);
        EXPECT_TRUE(v.flags & kVoiceBackward);
    }
}

// The exact ping-pong turn, mirror by mirror: at E - 1/2 going forward, at S going
// backward, until the position lies in [S, E).
void reflect(Voice& v) {
    const int64_t start = int64_t{v.loopStart} << 16, end = int64_t{v.loopEnd} << 16;
    int64_t p = (int64_t{v.position} << 16) + v.positionFrac;
    bool back = v.flags & kVoiceBackward;
    while (p < start || p >= end) {
        if (p >= end) {
            p = 2 * end - kOne - p;
            back = true;
        } else {
            p = 2 * start - p;
            back = false;
        }
    }
    v.position = static_cast<int32_t>(p >> 16);
    v.positionFrac = static_cast<int32_t>(p & 0xFFFF);
    v.flags = back ? (v.flags | kVoiceBackward) : (v.flags & ~kVoiceBackward);
}

// Frame-by-frame model of a voice: read, filter if the voice has its filter on, add, step,
// then apply the loop rule. Unramped,
// the gains are the plain targets; ramped, they start at the voice's gains and move by
// (target - gain) / frames after every frame, and end on the target. `turnAtStart`: the run path turns when a
// backward step reaches the loop start exactly, the frame-by-frame path only below it.
void modelMix(Voice& v, const Routine& routine, std::vector<int32_t>& out, int frames, bool turnAtStart) {
    const bool interpolate = routine.interpolate();
    int32_t fl = std::min(255 - v.panning, 128), fr = std::min(v.panning, 128);
    int32_t gl = plainGain(fl, v.volume);
    int32_t gr = plainGain(fr, v.volume);
    int32_t rampLeft = 0, rampRight = 0;
    if (routine.ramp) {
        gl = v.volumeLeft;
        gr = v.volumeRight;
        rampLeft = (((fl * v.volume) >> 5 << 4) - gl) / frames;
        rampRight = (((fr * v.volume) >> 5 << 4) - gr) / frames;
    }
    auto s16 = [&](int32_t i) -> int32_t {
        return (v.flags & kVoice16Bit) ? static_cast<const int16_t*>(v.data)[i]
                                      : static_cast<const int8_t*>(v.data)[i] * 256;
    };
    uint32_t mode = v.flags & kVoiceLoopMask;
    const bool filtered = v.flags & kVoiceFiltered;
    if (filtered) updateFilterCoefficients(v.filter, 44100);
    FilterSteps filter(v.filter);
    const bool filterKind = routine.kind == Interpolation::Cubic || routine.kind == Interpolation::Sinc;
    // What the voice hears at index p: the loop goes on past its end (forward from its
    // start, ping-pong mirrored), and before its start once the voice went round.
    auto heard = [&](int64_t p) -> int32_t {
        const int64_t start = v.loopStart, end = v.loopEnd, length = end - start;
        const bool looped = v.flags & kVoiceLooped;
        if (mode == 0 || (p >= start && p < end) || (p < start && !looped)) return s16(static_cast<int32_t>(p));
        if (mode == 1) return s16(static_cast<int32_t>(start + ((p - start) % length + length) % length));
        const int64_t cycle = 2 * length - 1, u = ((p - start) % cycle + cycle) % cycle;
        return s16(static_cast<int32_t>(start + (u < length ? u : cycle - u)));
    };
    const FirTable& table = routine.kind == Interpolation::Cubic ? cubicTable() : sincTable(static_cast<uint32_t>(v.step));
    const uint32_t looping = filterKind && mode != 0 ? kVoiceLooped : 0;  // set at a wrap or turn
    for (int f = 0; f < frames && (v.flags & kVoiceActive); ++f) {
        int32_t value = s16(v.position);
        if (interpolate) value = (value * 4096 + (v.positionFrac >> 4) * (s16(v.position + 1) - value)) >> 12;
        if (filterKind) {
            const int16_t* row = table.coefficients + (v.positionFrac >> table.phaseShift) * table.taps;
            int64_t sum = 0;
            for (int t = 0; t < table.taps; ++t) sum += int64_t{heard(v.position - table.before + t)} * row[t];
            value = static_cast<int32_t>(std::clamp<int64_t>((sum + 8192) >> 14, -32768, 32767));
        }
        if (filtered) value = filter.step(value);
        const int shift = filtered ? kFilteredGainShift : 15;
        out[2 * f] += (value * gl) >> shift;
        out[2 * f + 1] += (value * gr) >> shift;
        gl += rampLeft;
        gr += rampRight;
        bool back = v.flags & kVoiceBackward;
        int64_t p = (int64_t{v.position} << 16) + v.positionFrac + (back ? -int64_t{v.step} : v.step);
        v.position = static_cast<int32_t>(p >> 16);
        v.positionFrac = static_cast<int32_t>(p & 0xFFFF);
        if (!back && v.position >= v.loopEnd) {
            v.flags |= looping;
            if (mode == 0) v.flags &= ~kVoiceActive;
            else if (mode == 1)
                v.position = v.position < 2 * v.loopEnd - v.loopStart ? v.position - (v.loopEnd - v.loopStart) : v.loopStart;
            else if (v.flags & kVoicePingPongExact)
                reflect(v);
            else {
                v.position = v.loopEnd - 1;
                v.positionFrac = 0;
                v.flags |= kVoiceBackward;
            }
        } else if (back && (v.position < v.loopStart || (turnAtStart && v.position == v.loopStart && v.positionFrac == 0))) {
            v.flags |= looping;
            if (v.flags & kVoicePingPongExact) {
                // Exactly on the start (the run path's turn) is its own mirror image.
                if (v.position == v.loopStart && v.positionFrac == 0)
                    v.flags &= ~kVoiceBackward;
                else
                    reflect(v);
            } else {
                v.position = v.loopStart;
                v.positionFrac = 0;
                v.flags &= ~kVoiceBackward;
            }
        }
    }
    if (filtered) filter.store(v.filter);
    // Ramped gains stop where the voice stopped; one that plays on ends on its targets
    // (whole steps per frame fall short of them by less than one step per frame). Plain
    // gains are the targets.
    if (routine.ramp && (v.flags & kVoiceActive)) {
        gl = (fl * v.volume) >> 5 << 4;
        gr = (fr * v.volume) >> 5 << 4;
    }
    v.volumeLeft = gl;
    v.volumeRight = gr;
}

TEST(MixRoutine, RunsMatchAFrameByFrameModel) {
    // Random voices (8/16 bit, no loop, forward and both kinds of ping-pong loops, steps from 1/64 to 40
    // samples per frame, every routine of every interpolation kind, volumes that change
    // between calls, half of them through the filter) mixed over several calls: every
    // accumulator and the voice's position, flags, gains and filter state after every call
    // must match the model. The calls' lengths put the four-frame blocks in ever different
    // places, so the block loop (SSE2) and the frame loop must agree exactly; the filter
    // kinds' values near the loop's ends must be those of the frames the voice hears there.
    std::mt19937 rng(12345);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int trial = 0; trial < 800; ++trial) {
        bool sixteen = trial % 2;
        int length = uniform(2, 3000);
        GuardedFrames<int16_t> d16(static_cast<size_t>(length) + 2);
        GuardedFrames<int8_t> d8(static_cast<size_t>(length) + 2);
        for (int i = 0; i < length; ++i) {
            d16[i] = static_cast<int16_t>(uniform(-32768, 32767));
            d8[i] = static_cast<int8_t>(uniform(-128, 127));
        }
        uint32_t mode = static_cast<uint32_t>(uniform(0, 2));
        int32_t loopStart = 0, loopEnd = length;
        if (mode != 0) {
            loopStart = uniform(0, length - 1);
            loopEnd = uniform(loopStart + 1, length);
        }
        // A ping-pong loop of one frame is left out: a run that starts backward exactly on
        // the loop start turns before mixing a frame, where the model mixes that frame first,
        // so the positions part (the values, all of that one frame, stay equal).
        if (mode == 2 && loopEnd - loopStart == 1) mode = 1;
        // Guard samples as the song model writes them.
        for (int g = 0; g < 2; ++g) {
            int64_t at = mode == 1 ? loopEnd + g : length + g;
            int64_t from = mode == 1 ? loopStart + std::min(g, loopEnd - loopStart - 1) : length - 1;
            d16[at] = d16[from];
            d8[at] = d8[from];
        }
        int32_t step = static_cast<int32_t>(std::exp2(std::uniform_real_distribution<double>(-6, 5.3)(rng)) * kOne);
        int32_t position = uniform(0, loopEnd - 1);
        Voice v = makeVoice(sixteen ? static_cast<const void*>(d16.data()) : d8.data(),
                            (sixteen ? kVoice16Bit : 0) | mode, loopStart, loopEnd, step, position,
                            uniform(0, 0xFFFF), uniform(0, 508), uniform(0, 255));
        if (mode == 2 && position > loopStart && uniform(0, 1)) v.flags |= kVoiceBackward;
        if (mode == 2 && uniform(0, 1)) v.flags |= kVoicePingPongExact;
        if (trial % 4 >= 2) {
            v.flags |= kVoiceFiltered;
            v.filter.cutoff = uniform(0, kFilterCutoffMax);
            v.filter.resonance = uniform(0, kFilterResonanceMax);
        }
        const Routine& routine = kAllRoutines[uniform(0, 7)];
        int64_t pass16 = ((int64_t{loopEnd - loopStart} * 16) * static_cast<int32_t>(v.stepReciprocal)) >> 16;
        bool runPath = static_cast<int32_t>(pass16) >= 128;

        BareMixer mixer;
        mixer.voices[0] = v;
        Voice model = v;
        for (int call = 0; call < 6; ++call) {
            SCOPED_TRACE(testing::Message() << "trial " << trial << " call " << call << " length " << length << " mode "
                                            << mode << " loop " << loopStart << ".." << loopEnd << " step " << step << " " << routine.name);
            int frames = uniform(1, 176);
            if (call > 0 && uniform(0, 1)) model.volume = mixer.voices[0].volume = uniform(0, 508);
            MixTarget out(frames);
            std::vector<int32_t> expected(2 * static_cast<size_t>(frames), 0);
            routine.fn(mixer, 1, out.data(), frames);
            modelMix(model, routine, expected, frames, runPath);

            ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.acc.begin()));
            ASSERT_TRUE(out.sentinelIntact());
            ASSERT_EQ(mixer.voices[0].position, model.position);
            ASSERT_EQ(mixer.voices[0].positionFrac, model.positionFrac);
            ASSERT_EQ(mixer.voices[0].flags, model.flags);
            ASSERT_EQ(mixer.voices[0].volumeLeft, model.volumeLeft);
            ASSERT_EQ(mixer.voices[0].volumeRight, model.volumeRight);
            ASSERT_EQ(mixer.voices[0].filter.y1, model.filter.y1);
            ASSERT_EQ(mixer.voices[0].filter.y2, model.filter.y2);
            ASSERT_EQ(mixer.voices[0].filter.phase, model.filter.phase);
        }
    }
}

TEST(MixRoutine, ShortFilteredLoopsMatchAFrameByFrameModel) {
    // Filtered voices whose loop lasts under 8 frames are mixed four frames at a time with
    // the loop test inside each block. Loops shorter than a block, turns and wraps inside
    // one, a sample that runs out inside one, a voice still before its loop and one held
    // still, over calls whose lengths leave the filter inside a block and volumes that ramp.
    struct Case {
        const char* name;
        uint32_t flags;
        int32_t loopStart, loopEnd, step, position;
    };
    const Case cases[] = {
        {"one-sample forward loop", 1, 10, 11, kOne / 2, 10},
        {"three-sample ping-pong", 2, 10, 13, 0x15E00, 11},
        {"exact ping-pong, backward", 2 | kVoicePingPongExact | kVoiceBackward, 10, 14, 0x1C000, 12},
        {"forward loop entered from before its start", 1, 20, 23, 0x11000, 5},
        {"short sample running out", 0, 0, 9, 0x18000, 0},
        {"held still", 1, 10, 12, 0, 11},
    };
    GuardedFrames<int16_t> noise(42);
    uint32_t seed = 7;
    for (int i = 0; i < 42; ++i) noise[i] = static_cast<int16_t>((seed = seed * 1103515245u + 12345u) >> 16);
    for (const Routine& routine : kAllRoutines) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << routine.name << ", " << c.name);
            Voice v = makeVoice(noise.data(), kVoice16Bit | kVoiceFiltered | c.flags, c.loopStart, c.loopEnd, c.step,
                                c.position, 0x1234, 300, 90);
            v.filter.cutoff = 90 * kFilterCutoffOne;
            v.filter.resonance = 100;
            BareMixer mixer;
            mixer.voices[0] = v;
            Voice model = v;
            int call = 0;
            for (int frames : {3, 5, 4, 1, 9, 10, 6}) {
                SCOPED_TRACE(testing::Message() << "call " << call);
                model.volume = mixer.voices[0].volume = 100 + 60 * (call++ % 4);
                MixTarget out(frames);
                std::vector<int32_t> expected(2 * static_cast<size_t>(frames), 0);
                routine.fn(mixer, 1, out.data(), frames);
                modelMix(model, routine, expected, frames, false);
                ASSERT_TRUE(std::equal(expected.begin(), expected.end(), out.acc.begin()));
                ASSERT_TRUE(out.sentinelIntact());
                const Voice& mixed = mixer.voices[0];
                ASSERT_EQ(mixed.position, model.position);
                ASSERT_EQ(mixed.positionFrac, model.positionFrac);
                ASSERT_EQ(mixed.flags, model.flags);
                ASSERT_EQ(mixed.volumeLeft, model.volumeLeft);
                ASSERT_EQ(mixed.filter.y1, model.filter.y1);
                ASSERT_EQ(mixed.filter.y2, model.filter.y2);
                ASSERT_EQ(mixed.filter.phase, model.filter.phase);
            }
        }
    }
}

TEST(MixRoutine, FilteredShortSampleThatRunsOutAtABlockEndAddsNothingAfter) {
    // Six frames at 1.5 a frame: four frames, the filter's first block exactly, then the
    // sample has run out; the rest of the call stays silent (and reads nothing).
    GuardedFrames<int16_t> frames(6);
    for (int i = 0; i < 6; ++i) frames[i] = 12000;
    for (int i = 6; i < 6 + static_cast<int>(kSampleGuardFrames); ++i) frames[i] = 30000;  // would show
    for (const Routine& r : kAllRoutines) {
        SCOPED_TRACE(r.name);
        BareMixer mixer;
        mixer.voices[0] = makeVoice(frames.data(), kVoice16Bit | kVoiceFiltered, 0, 6, 0x18000, 0, 0, 255, 128);
        mixer.voices[0].filter.cutoff = kFilterCutoffMax;
        MixTarget out(12);
        r.fn(mixer, 1, out.data(), 12);
        EXPECT_FALSE(mixer.voices[0].flags & kVoiceActive);
        for (int f = 4; f < 12; ++f) EXPECT_EQ(out.left(f), 0) << f;
        EXPECT_TRUE(out.sentinelIntact());
    }
}

TEST(MixRoutine, NoteChangeFadesOutThenFadesIn) {
    // Old sound: constant 16-bit 10000; new sound: constant 20000 starting at index 5.
    std::vector<int16_t> oldData(400, 10000), newData(400, 20000);
    for (int i = 0; i < 5; ++i) newData[static_cast<size_t>(i)] = 0;
    const int frames = 100;
    auto start = [&](BareMixer& mixer) {
        Voice& v = mixer.voices[0];
        v = makeVoice(oldData.data(), kVoice16Bit, 0, 398, kOne, 0, 0, 508, 255);
        // The engine's note start on a sounding voice.
        mixer.pendingVoices[0] = makeVoice(newData.data(), kVoice16Bit, 0, 398, 0, 5, 0);
        v.flags = (v.flags & ~0xC00u) | kVoiceNoteChange;
    };
    {
        // Ramping on: settled gains first, then one call of fade-out, one of fade-in.
        BareMixer mixer;
        start(mixer);
        Voice& v = mixer.voices[0];
        v.volumeRight = 32512;  // ((128 * 508) >> 5) << 4
        MixTarget fadeOut(frames);
        mixRamped(mixer, 1, fadeOut.data(), frames);
        EXPECT_EQ(v.rampRight, -32512 / frames);
        EXPECT_EQ(v.flags & 0xC00u, kVoiceFadeIn);
        EXPECT_EQ(v.data, oldData.data());
        int32_t gain = 32512;
        for (int f = 0; f < frames; ++f, gain += v.rampRight) ASSERT_EQ(fadeOut.right(f), (10000 * gain) >> 15) << f;
        EXPECT_EQ(v.volumeRight, 32512 - frames * (32512 / frames));  // the remainder: 12

        MixTarget fadeIn(frames);
        mixRamped(mixer, 1, fadeIn.data(), frames);
        EXPECT_EQ(v.data, newData.data());
        EXPECT_EQ(v.flags & 0xC00u, 0u);
        EXPECT_EQ(v.rampRight, 32512 / frames);
        gain = 12;
        for (int f = 0; f < frames; ++f, gain += 32512 / frames) ASSERT_EQ(fadeIn.right(f), (20000 * gain) >> 15) << f;
        EXPECT_EQ(v.position, 5 + frames);
        EXPECT_EQ(v.step, kOne);  // step, volume and panning stay those of the voice
    }
    {
        // Ramping off: the new sound starts at once at full gain from its start position.
        BareMixer mixer;
        start(mixer);
        MixTarget out(frames);
        mixPlain(mixer, 1, out.data(), frames);
        const Voice& v = mixer.voices[0];
        EXPECT_EQ(v.data, newData.data());
        EXPECT_EQ(v.flags & 0xC00u, 0u);
        for (int f = 0; f < frames; ++f) ASSERT_EQ(out.right(f), (20000 * 32512) >> 15) << f;
        EXPECT_EQ(v.position, 5 + frames);
    }
}

TEST(MixRoutine, RampedVolumeChangeIsSpreadOverOneCall) {
    std::vector<int16_t> data(1000, 16384);
    for (const Routine& r : kRoutines) {
        if (!r.ramp) continue;
        SCOPED_TRACE(r.name);
        BareMixer mixer;
        Voice& v = mixer.voices[0];
        v = makeVoice(data.data(), kVoice16Bit, 0, 998, kOne, 0, 0, 100, 0);  // full left
        const int frames = 88;
        MixTarget first(frames);
        r.fn(mixer, 1, first.data(), frames);
        int32_t target = ((128 * 100) >> 5) << 4;  // 6400
        EXPECT_EQ(v.rampLeft, target / frames);
        EXPECT_EQ(v.rampRight, 0);
        for (int f = 0; f < frames; ++f) ASSERT_EQ(first.left(f), (16384 * (f * (target / frames))) >> 15) << f;
        v.volume = 200;  // the next tick's volume
        int32_t from = v.volumeLeft;
        int32_t to = ((128 * 200) >> 5) << 4;
        MixTarget second(frames);
        r.fn(mixer, 1, second.data(), frames);
        EXPECT_EQ(v.rampLeft, (to - from) / frames);
        for (int f = 0; f < frames; ++f)
            ASSERT_EQ(second.left(f), (16384 * (from + f * ((to - from) / frames))) >> 15) << f;
        EXPECT_EQ(second.right(5), 0);
        EXPECT_EQ(v.volumeLeft, to);
        // A quiet voice, whose target gain is less than one step per frame: the ramp cannot
        // move, the gain still lands on the target, and the next call plays at it.
        v.volume = 1;
        const int32_t quiet = ((128 * 1) >> 5) << 4;  // 64
        MixTarget third(frames), fourth(frames);
        r.fn(mixer, 1, third.data(), frames);
        EXPECT_EQ(v.volumeLeft, quiet);
        r.fn(mixer, 1, fourth.data(), frames);
        for (int f = 0; f < frames; ++f) ASSERT_EQ(fourth.left(f), (16384 * quiet) >> 15) << f;
    }
}

TEST(MixRoutine, RampFramesSpreadAChangeOverSeveralCalls) {
    // A settled voice told to reach its new volume 300 frames on: three calls of 100 frames
    // each go a third of the way and the last lands on the target; a change set with no
    // frames left is reached within its call.
    std::vector<int16_t> data(2000, 16384);
    for (const Routine& r : kRoutines) {
        if (!r.ramp) continue;
        SCOPED_TRACE(r.name);
        BareMixer mixer;
        Voice& v = mixer.voices[0];
        v = makeVoice(data.data(), kVoice16Bit, 0, 1998, kOne, 0, 0, 200, 0);  // full left
        MixTarget settle(100);
        r.fn(mixer, 1, settle.data(), 100);
        const int32_t from = v.volumeLeft, to = ((128 * 50) >> 5) << 4;
        v.volume = 50;
        v.rampFrames = 300;
        std::vector<int32_t> gains;
        for (int call = 0; call < 3; ++call) {
            MixTarget out(100);
            r.fn(mixer, 1, out.data(), 100);
            gains.push_back(v.volumeLeft);
        }
        ASSERT_EQ(gains.size(), 3u);
        EXPECT_NEAR(gains[0], from + (to - from) / 3, 1);
        EXPECT_NEAR(gains[1], from + 2 * (to - from) / 3, 1);
        EXPECT_EQ(gains[2], to);
        EXPECT_EQ(v.rampFrames, 0);
        v.volume = 200;
        MixTarget last(100);
        r.fn(mixer, 1, last.data(), 100);
        EXPECT_EQ(v.volumeLeft, from);
    }
}

// kVoiceAttackAtOnce: a new sound plays at its target gain from its first frame, and later
// changes ramp as before.
TEST(MixRoutine, AttackAtOnceStartsOnTheTarget) {
    std::vector<int16_t> data(1000, 16384);
    for (const Routine& r : kRoutines) {
        if (!r.ramp) continue;
        SCOPED_TRACE(r.name);
        BareMixer mixer;
        Voice& v = mixer.voices[0];
        v = makeVoice(data.data(), kVoice16Bit | kVoiceAttackAtOnce, 0, 998, kOne, 0, 0, 100, 0);  // full left
        const int frames = 88;
        const int32_t target = ((128 * 100) >> 5) << 4;
        MixTarget first(frames);
        r.fn(mixer, 1, first.data(), frames);
        EXPECT_EQ(first.left(0), (16384 * target) >> 15);
        EXPECT_EQ(v.flags & kVoiceAttackAtOnce, 0u);
        v.volume = 200;
        MixTarget second(frames);
        r.fn(mixer, 1, second.data(), frames);
        EXPECT_EQ(second.left(0), (16384 * target) >> 15);  // ramping from where it was
    }
}

TEST(MixRoutine, OnlyTheGivenChannelsAreMixed) {
    std::vector<int16_t> data(100, 1000);
    BareMixer mixer(4);
    for (int i = 0; i < 4; ++i) mixer.voices[i] = makeVoice(data.data(), kVoice16Bit, 0, 98, kOne);
    MixTarget none(4);
    mixPlain(mixer, 0, none.data(), 4);
    EXPECT_EQ(none.left(0), 0);
    EXPECT_EQ(mixer.voices[0].position, 0);
    MixTarget two(4);
    mixPlain(mixer, 2, two.data(), 4);
    EXPECT_EQ(two.left(0), 2 * ((1000 * 16192) >> 15));
    EXPECT_EQ(mixer.voices[2].position, 0);
    MixTarget all(4);
    mixPlain(mixer, 99, all.data(), 4);  // more channels than voices: every voice, no more
    EXPECT_EQ(mixer.voices[3].position, 4);
    EXPECT_TRUE(all.sentinelIntact());
}

TEST(MixRoutine, SilentVoiceStillAdvances) {
    std::vector<int16_t> data(1000, 1000);
    for (const Routine& r : kRoutines) {
        SCOPED_TRACE(r.name);
        BareMixer mixer;
        mixer.voices[0] = makeVoice(data.data(), kVoice16Bit, 0, 998, kOne + 1, 0, 0, 0, 128);
        MixTarget out(100);
        r.fn(mixer, 1, out.data(), 100);
        EXPECT_EQ(out.left(50), 0);
        EXPECT_EQ(mixer.voices[0].position, 100);
        EXPECT_EQ(mixer.voices[0].positionFrac, 100);
    }
}

// Voices as extreme as the replay engine can write them, and some it should not, through
// every routine: every sample buffer is exactly as long as the song model makes it (length
// + 2 guard frames, with the guard room around it), so AddressSanitizer sees any read
// outside it.
TEST(MixRoutine, ExtremeVoicesStayInsideTheirSample) {
    std::mt19937 rng(777);
    auto uniform = [&](int64_t lo, int64_t hi) { return std::uniform_int_distribution<int64_t>(lo, hi)(rng); };
    const int32_t steps[] = {0, 1, 2, 0xFFFF, kOne, 3 * kOne + 7, 0x7FFFF, 1300 * kOne /* Amiga period 1 at 11025 Hz */,
                             0x7FFFFFFF, -1, -0xBB00 /* a frequency pulled below 0 Hz */};
    for (int trial = 0; trial < 3000; ++trial) {
        bool sixteen = trial & 1;
        int32_t length = static_cast<int32_t>(uniform(1, 600));
        size_t bytes = static_cast<size_t>(length + 2) * (sixteen ? 2 : 1);
        // The room around a sample as the song's sample memory has it.
        std::vector<uint8_t> block(bytes + 2 * kSampleGuardBytes);
        for (auto& b : block) b = static_cast<uint8_t>(uniform(0, 255));
        uint32_t mode = static_cast<uint32_t>(uniform(0, 3));
        int32_t loopStart = 0, loopEnd = length;
        if (mode != 0) {
            loopStart = static_cast<int32_t>(uniform(0, length - 1));
            loopEnd = static_cast<int32_t>(uniform(loopStart + 1, length));
        }
        // Start offsets: anywhere in the sample, at the loop end, and (mode 3 takes them
        // unchanged) far beyond; a forward loop wraps its offset as the engine does.
        int32_t position = static_cast<int32_t>(uniform(0, 3) == 0 ? uniform(0, 255 * 256 + 255 * 65536) : uniform(0, length));
        if (mode == 0 && position >= length) position = length - 1;
        if (mode == 1 && position > loopEnd) position = loopStart + (position - loopStart) % (loopEnd - loopStart);
        if (mode == 2 && position >= loopEnd) position = loopEnd - 1;
        int32_t step = steps[uniform(0, std::size(steps) - 1)];
        if (uniform(0, 2) == 0) step = static_cast<int32_t>(uniform(0, 0x06000000));
        BareMixer mixer(2);
        mixer.voices[0] = makeVoice(block.data() + kSampleGuardBytes, (sixteen ? kVoice16Bit : 0) | mode, loopStart, loopEnd, step, position,
                                    static_cast<int32_t>(uniform(0, 0xFFFF)), 508, static_cast<int32_t>(uniform(0, 255)));
        mixer.voices[0].stepReciprocal = reciprocalOf(step);  // what the engine writes, even for a negative step
        if (step < 0) mixer.voices[0].stepReciprocal = 0xFFFFFFFFu / static_cast<uint32_t>(step);
        if (uniform(0, 3) == 0) mixer.voices[0].flags |= kVoiceBackward;
        if (uniform(0, 1) == 0) {
            mixer.voices[0].flags |= kVoiceFiltered;
            mixer.voices[0].filter.cutoff = static_cast<int32_t>(uniform(-100, kFilterCutoffMax + 100));
            mixer.voices[0].filter.resonance = static_cast<int32_t>(uniform(-10, 200));
        }
        // A note change pending into the same sample.
        if (uniform(0, 3) == 0) {
            mixer.pendingVoices[0] = mixer.voices[0];
            mixer.pendingVoices[0].position = static_cast<int32_t>(uniform(0, loopEnd - 1));
            mixer.voices[0].flags |= kVoiceNoteChange;
        }
        const Routine& r = kAllRoutines[trial % 8];
        for (int call = 0; call < 8; ++call) {
            int frames = static_cast<int>(uniform(1, 176));
            MixTarget out(frames);
            r.fn(mixer, 1, out.data(), frames);
            ASSERT_TRUE(out.sentinelIntact()) << trial;
            const Voice& v = mixer.voices[0];
            if (v.flags & kVoiceActive) {
                ASSERT_GE(v.position, 0) << trial;
                ASSERT_LT(v.position, v.loopEnd) << trial;
            }
        }
    }
}

}  // namespace
}  // namespace quorvia
