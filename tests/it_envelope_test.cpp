// Impulse Tracker envelopes tick by tick: interpolation, loops, the sustain loop and its
// release, the end, carry, pause, and the fadeout around them.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/tracker/it_envelope.h"
#include "mixer/voice_filter.h"

namespace quorvia {
namespace {

struct Loops {
    uint8_t flags = kNodeEnvelopeOn;
    int loopStart = 0, loopEnd = 0, sustainStart = 0, sustainEnd = 0;
};

NodeEnvelope makeEnvelope(std::initializer_list<std::pair<int, int>> nodes, Loops loops = {}) {
    NodeEnvelope e;
    for (auto [tick, value] : nodes) {
        e.nodes[e.numPoints].tick = static_cast<uint16_t>(tick);
        e.nodes[e.numPoints].value = static_cast<int8_t>(value);
        ++e.numPoints;
    }
    e.flags = loops.flags;
    e.loopStart = static_cast<uint8_t>(loops.loopStart);
    e.loopEnd = static_cast<uint8_t>(loops.loopEnd);
    e.sustainStart = static_cast<uint8_t>(loops.sustainStart);
    e.sustainEnd = static_cast<uint8_t>(loops.sustainEnd);
    return e;
}

// Nodes whose values equal their ticks, so that a value shows the position it was read at.
NodeEnvelope ruler(Loops loops) { return makeEnvelope({{0, 0}, {2, 2}, {6, 6}, {10, 10}}, loops); }

struct StepCase {
    std::string name;
    NodeEnvelope envelope;
    int releaseTick;             // the key is released from this tick on (-1: never)
    std::vector<int> expected;   // value / 256 on ticks 0, 1, ...
    int endedFromTick = -1;      // the first tick after whose step `ended` is set (-1: never)
};

TEST(ItEnvelope, StepsTickByTick) {
    constexpr uint8_t kOn = kNodeEnvelopeOn;
    const std::vector<StepCase> cases = {
        {"runs through the nodes, then holds", ruler({}), -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10}, 11},
        {"loop includes both ends (period 5)", ruler({kOn | kNodeEnvelopeLoop, 1, 2}), -1,
         {0, 1, 2, 3, 4, 5, 6, 2, 3, 4, 5, 6, 2, 3}},
        {"loop on one node holds it", ruler({kOn | kNodeEnvelopeLoop, 2, 2}), -1, {0, 1, 2, 3, 4, 5, 6, 6, 6}},
        {"sustain loop while held", ruler({kOn | kNodeEnvelopeSustainLoop, 0, 0, 1, 2}), -1,
         {0, 1, 2, 3, 4, 5, 6, 2, 3, 4, 5, 6, 2}},
        {"sustain loop left at release", ruler({kOn | kNodeEnvelopeSustainLoop, 0, 0, 1, 2}), 8,
         {0, 1, 2, 3, 4, 5, 6, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10}, 16},
        // The jump at the loop end is decided by the key state of the tick that shows it: a
        // release one tick later still gets a whole pass.
        {"release just after the end tick loops once more", ruler({kOn | kNodeEnvelopeSustainLoop, 0, 0, 1, 2}), 7,
         {0, 1, 2, 3, 4, 5, 6, 2, 3, 4, 5, 6, 7, 8}},
        {"release on the end tick leaves at once", ruler({kOn | kNodeEnvelopeSustainLoop, 0, 0, 1, 2}), 6,
         {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {"sustain point holds a single tick", ruler({kOn | kNodeEnvelopeSustainLoop, 0, 0, 1, 1}), 5,
         {0, 1, 2, 2, 2, 2, 3, 4}},
        {"after release the normal loop applies",
         ruler({kOn | kNodeEnvelopeSustainLoop | kNodeEnvelopeLoop, 2, 3, 0, 1}), 4,
         {0, 1, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 6, 7}},
        {"the sustain loop wins while held",
         ruler({kOn | kNodeEnvelopeSustainLoop | kNodeEnvelopeLoop, 1, 3, 1, 2}), -1, {0, 1, 2, 3, 4, 5, 6, 2, 3}},
        // The held sustain loop passes over the end of a loop that lies before it.
        {"a held sustain loop escapes an earlier loop",
         ruler({kOn | kNodeEnvelopeSustainLoop | kNodeEnvelopeLoop, 1, 2, 2, 3}), -1,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 6, 7}},
        {"released, the earlier loop takes it back",
         ruler({kOn | kNodeEnvelopeSustainLoop | kNodeEnvelopeLoop, 1, 2, 2, 3}), 12,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 6, 7, 2, 3, 4, 5, 6, 2}},
        {"interpolates, the fraction toward 0", makeEnvelope({{0, 0}, {3, 64}, {6, -1}}), -1,
         {0, 21, 42, 64, 42, 20, -1, -1}, 7},
        {"a single node holds its value", makeEnvelope({{0, 40}}), -1, {40, 40, 40}, 1},
        {"nodes on one tick jump to the later one", makeEnvelope({{0, 0}, {2, 32}, {2, 8}, {4, 8}}), -1,
         {0, 16, 8, 8, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ItEnvelopeState state = itEnvelopeStart(c.envelope, nullptr);
        std::vector<int> got;
        int endedFrom = -1;
        for (size_t t = 0; t < c.expected.size(); ++t) {
            const bool released = c.releaseTick >= 0 && static_cast<int>(t) >= c.releaseTick;
            const int32_t v = itEnvelopeStep(c.envelope, state, released);
            // Every case's values are whole steps except the interpolation case, which
            // divides by 256 to what the tracker shows.
            got.push_back(v / 256);
            if (state.ended && endedFrom < 0) endedFrom = static_cast<int>(t);
        }
        EXPECT_EQ(got, c.expected);
        if (c.endedFromTick >= 0) {
            EXPECT_EQ(endedFrom, c.endedFromTick);
        }
    }
}

TEST(ItEnvelope, InterpolationKeepsFractions) {
    const NodeEnvelope e = makeEnvelope({{0, 0}, {3, 1}, {5, -32}});
    EXPECT_EQ(itEnvelopeValue(e, 1), 85);    // 256 / 3
    EXPECT_EQ(itEnvelopeValue(e, 4), -3968); // 256 - 33 * 256 / 2
    EXPECT_EQ(itEnvelopeValue(e, -5), 0);
    EXPECT_EQ(itEnvelopeValue(e, 999), -32 * 256);
    EXPECT_EQ(itEnvelopeValue(NodeEnvelope{}, 3), 0);
    // The widest span and step a file can hold does not overflow.
    EXPECT_EQ(itEnvelopeValue(makeEnvelope({{0, -128}, {65535, 127}}), 65534), 32511);
}

TEST(ItEnvelope, PauseHoldsValueAndPosition) {
    const NodeEnvelope e = ruler({});
    ItEnvelopeState s;
    itEnvelopeStep(e, s, false);
    itEnvelopeStep(e, s, false);
    s.paused = true;
    EXPECT_EQ(itEnvelopeStep(e, s, false), 2 * 256);
    EXPECT_EQ(itEnvelopeStep(e, s, false), 2 * 256);
    s.paused = false;
    EXPECT_EQ(itEnvelopeStep(e, s, false), 2 * 256);
    EXPECT_EQ(itEnvelopeStep(e, s, false), 3 * 256);
}

TEST(ItEnvelope, CarryContinuesOnlyWithTheFlagAndASoundingVoice) {
    ItEnvelopeState previous{7, true, true};
    const ItEnvelopeState carried = itEnvelopeStart(ruler({kNodeEnvelopeOn | kNodeEnvelopeCarry}), &previous);
    EXPECT_EQ(carried.position, 7);
    EXPECT_TRUE(carried.ended);
    EXPECT_FALSE(carried.paused);
    EXPECT_EQ(itEnvelopeStart(ruler({}), &previous).position, 0);
    EXPECT_EQ(itEnvelopeStart(ruler({kNodeEnvelopeOn | kNodeEnvelopeCarry}), nullptr).position, 0);
}

TEST(ItEnvelope, FadeAndEnd) {
    // Fadeout 32 from its first tick: 1024 - 32 = 992 (volume 62 of 64), 960 (60), ...
    ItFade fade;
    EXPECT_TRUE(itFadeStep(fade, 32));
    EXPECT_EQ(fade.counter, 1024);  // not fading yet
    fade.fading = true;
    std::vector<int> counters;
    for (int t = 0; t < 3; ++t) {
        itFadeStep(fade, 32);
        counters.push_back(fade.counter);
    }
    EXPECT_EQ(counters, (std::vector<int>{992, 960, 928}));
    ItFade fast{100, true};
    EXPECT_FALSE(itFadeStep(fast, 256));
    EXPECT_EQ(fast.counter, 0);

    const NodeEnvelope off = makeEnvelope({{0, 64}}, {0});
    const NodeEnvelope plain = makeEnvelope({{0, 64}, {4, 20}});
    const NodeEnvelope looped = makeEnvelope({{0, 64}, {4, 20}}, {kNodeEnvelopeOn | kNodeEnvelopeLoop, 0, 1});
    EXPECT_TRUE(itKeyOffStartsFade(off));
    EXPECT_FALSE(itKeyOffStartsFade(plain));
    EXPECT_TRUE(itKeyOffStartsFade(looped));

    const NodeEnvelope toZero = makeEnvelope({{0, 64}, {2, 0}});
    ItEnvelopeState s, z;
    std::vector<ItVolumeEnvelopeEnd> ends, zeroEnds;
    for (int t = 0; t < 5; ++t) {
        itEnvelopeStep(plain, s, false);
        ends.push_back(itVolumeEnvelopeEnd(plain, s));
        itEnvelopeStep(toZero, z, false);
        zeroEnds.push_back(itVolumeEnvelopeEnd(toZero, z));
    }
    using E = ItVolumeEnvelopeEnd;
    EXPECT_EQ(ends, (std::vector<E>{E::None, E::None, E::None, E::None, E::None}));
    ItEnvelopeState late{5, false, false};
    itEnvelopeStep(plain, late, false);
    EXPECT_EQ(itVolumeEnvelopeEnd(plain, late), E::Fade);
    EXPECT_EQ(zeroEnds, (std::vector<E>{E::None, E::None, E::None, E::Stop, E::Stop}));
    EXPECT_EQ(itVolumeEnvelopeEnd(off, late), E::None);  // an envelope that is off never ends
}

TEST(ItEnvelope, UnitConversions) {
    struct PanCase {
        int pan, envelope, expected;
    };
    for (const PanCase& c : {PanCase{32, 32, 64}, {32, -32, 0}, {16, 32, 32}, {60, 32, 64}, {60, -32, 56},
                             {0, 16, 0}, {48, 8, 52}}) {
        SCOPED_TRACE(c.pan);
        EXPECT_EQ(itEnvelopePan(c.pan, c.envelope * 256), c.expected);
    }
    EXPECT_EQ(itEnvelopePitchUnits(8 * 256), 4 * 64);  // +8 half semitones: four semitones
    EXPECT_EQ(itEnvelopePitchUnits(-128), -16);
    EXPECT_EQ(itEnvelopeCutoff(64, 0), 32 * kFilterCutoffOne);
    EXPECT_EQ(itEnvelopeCutoff(127, 32 * 256), kFilterCutoffMax);
    EXPECT_EQ(itEnvelopeCutoff(100, -32 * 256), 0);
    EXPECT_EQ(itEnvelopeCutoff(100, 128), 100 * (8192 + 128) / 64);  // fractions reach the filter
    EXPECT_EQ(itEnvelopeCutoff(300, 99999), kFilterCutoffMax);
}

}  // namespace
}  // namespace quorvia
