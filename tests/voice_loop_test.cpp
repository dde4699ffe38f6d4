// A voice's loop: set at the note start, the sustain loop left for the normal loop at the
// release, and the loops an Impulse Tracker sample hands a voice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/tracker/it_sample_loop.h"
#include "mixer/voice_loop.h"
#include "tests/mixer_test_support.h"

namespace quorvia {
namespace {

using test::BareMixer;
using test::makeVoice;

constexpr int32_t kOne = 0x10000;

TEST(VoiceLoop, SettingALoop) {
    // No sample data is needed because nothing is mixed here. The voice starts with loop mode 1,
    // backward, at position 50, which lies outside the new loop 10..40, so a change to its
    // position or direction would show.
    Voice v = makeVoice(nullptr, kVoice16Bit | kVoiceBackward | 1, 0, 100, kOne, 50);
    setVoiceLoop(v, {10, 40, 2}, true);
    EXPECT_EQ(v.loopStart, 10);
    EXPECT_EQ(v.loopEnd, 40);
    EXPECT_EQ(v.flags & kVoiceLoopMask, 2u);
    EXPECT_TRUE(v.flags & kVoicePingPongExact);
    EXPECT_TRUE(v.flags & kVoice16Bit);
    EXPECT_TRUE(v.flags & kVoiceBackward);  // direction and position are the voice's own
    EXPECT_EQ(v.position, 50);
    setVoiceLoop(v, {10, 40, 1}, true);
    EXPECT_FALSE(v.flags & kVoicePingPongExact);  // only ping-pong loops turn
    setVoiceLoop(v, {10, 40, 2}, false);
    EXPECT_FALSE(v.flags & kVoicePingPongExact);
    // Mode 0 drops the given start: {10, 300, 0} is stored as 0..300, and only the end still
    // matters.
    setVoiceLoop(v, {10, 300, 0}, false);
    EXPECT_EQ(v.loopStart, 0);  // no loop: the voice plays from wherever to the end
    EXPECT_EQ(v.loopEnd, 300);
}

TEST(VoiceLoop, ReleaseMovesIntoTheNextLoop) {
    struct Case {
        std::string name;
        int32_t position;
        bool backward;
        VoiceLoop next;
        int32_t expectedPosition;
        bool expectedBackward, expectedActive;
    };
    // The voice comes from a forward loop 50..90. Position 75 is 35 past the end of 10..40; taking
    // off one loop length of 30 leaves 5. The forward loop counts that from its start, 10 + 5 =
    // 15, and the ping-pong loop counts it back from its last sample, 39 - 5 = 34.
    const std::vector<Case> cases = {
        {"inside the next loop's reach: stays", 70, false, {10, 100, 1}, 70, false, true},
        {"past a forward loop's end: wraps into it", 75, false, {10, 40, 1}, 15, false, true},
        {"past a ping-pong loop's end: turns back in it", 75, false, {10, 40, 2}, 34, true, true},
        {"backward into a forward loop: goes forward", 30, true, {10, 40, 1}, 30, false, true},
        {"backward into a ping-pong loop: keeps going back", 30, true, {10, 40, 2}, 30, true, true},
        {"no loop: plays on to the end", 70, true, {0, 200, 0}, 70, false, true},
        {"no loop and already past the end: stops", 250, false, {0, 200, 0}, 250, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fraction of one half is its own mirror (0x10000 - 0x8000), so the same value is
        // expected whether or not the release turns the voice round.
        Voice v = makeVoice(nullptr, 1 | (c.backward ? kVoiceBackward : 0u), 50, 90, kOne, c.position, 0x8000);
        releaseVoiceLoop(v, c.next, true);
        EXPECT_EQ(v.position, c.expectedPosition);
        EXPECT_EQ(v.positionFrac, 0x8000);
        EXPECT_EQ((v.flags & kVoiceBackward) != 0, c.expectedBackward);
        EXPECT_EQ((v.flags & kVoiceActive) != 0, c.expectedActive);
    }
}

TEST(VoiceLoop, HeldSustainLoopThenReleasedIntoTheLoop) {
    // Sustain loop 2..4 while held, then the normal loop 6..8: the right accumulator shows
    // the index read (values twice the index, right gain one half).
    std::vector<int16_t> data(20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<int16_t>(2 * i);
    BareMixer mixer;
    Voice& v = mixer.voices[0];
    // The voice is made without a loop and with an end of 0; the setVoiceLoop call that follows
    // supplies both before anything is mixed.
    v = makeVoice(data.data(), kVoice16Bit, 0, 0, kOne, 0, 0, 256, 255);
    setVoiceLoop(v, {2, 4, 1}, true);
    auto mix = [&](int frames) {
        std::vector<int32_t> out(2 * static_cast<size_t>(frames), 0);
        mixPlain(mixer, 1, out.data(), frames);
        std::vector<int> read;
        for (int f = 0; f < frames; ++f) read.push_back(out[2 * static_cast<size_t>(f) + 1]);
        return read;
    };
    // The loop end is exclusive, so 2..4 reads only indices 2 and 3. After seven frames the voice
    // stands at index 3, and since it lives in the mixer, the next call goes on from there.
    EXPECT_EQ(mix(7), (std::vector<int>{0, 1, 2, 3, 2, 3, 2}));
    // Position 3 lies before the end of 6..8, so the release does not move it: the voice plays 3,
    // 4, 5 on its way in and then alternates between 6 and 7.
    releaseVoiceLoop(v, {6, 8, 1}, true);
    EXPECT_EQ(mix(8), (std::vector<int>{3, 4, 5, 6, 7, 6, 7, 6}));
}

// Builds a sample whose loops are given as start and length, while a VoiceLoop holds start and
// end: start 10 with length 20 becomes 10..30. The normal loop's mode goes into the type field.
Sample loopedSample(uint32_t length, uint8_t mode, uint32_t start, uint32_t loopLength, uint8_t sustainMode,
                    uint32_t sustainStart, uint32_t sustainLength) {
    Sample s;
    s.length = length;
    s.type = mode;
    s.loopStart = start;
    s.loopLength = loopLength;
    s.sustainMode = sustainMode;
    s.sustainStart = sustainStart;
    s.sustainLength = sustainLength;
    return s;
}

TEST(ItSampleLoop, HeldAndReleasedLoops) {
    struct Case {
        std::string name;
        Sample sample;
        VoiceLoop held, released;
    };
    // In the case outside the sample, the normal loop ends at 90 + 20 = 110, past the length of
    // 100. The sustain loop's 0xFFFFFFF0 + 0x20 wraps to 0x10 in 32 bits, which would look like a
    // valid end, so its start has to be rejected too.
    const std::vector<Case> cases = {
        {"sustain then loop", loopedSample(100, kSampleLoopForward, 10, 20, kSampleLoopPingPong, 40, 10), {40, 50, 2},
         {10, 30, 1}},
        {"sustain, then on to the end", loopedSample(100, kSampleLoopNone, 0, 0, kSampleLoopForward, 40, 10),
         {40, 50, 1}, {0, 100, 0}},
        {"no sustain loop: the loop throughout", loopedSample(100, kSampleLoopPingPong, 10, 20, kSampleLoopNone, 0, 0),
         {10, 30, 2}, {10, 30, 2}},
        {"loops outside the sample count as none",
         loopedSample(100, kSampleLoopForward, 90, 20, kSampleLoopForward, 0xFFFFFFF0u, 0x20), {0, 100, 0}, {0, 100, 0}},
        {"empty loops count as none", loopedSample(100, kSampleLoopForward, 5, 0, kSampleLoopForward, 5, 0),
         {0, 100, 0}, {0, 100, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The held loop falls back to the normal loop when there is no usable sustain loop; the
        // released loop does not take the sustain loop into account.
        const VoiceLoop held = itHeldLoop(c.sample), released = itReleasedLoop(c.sample);
        EXPECT_EQ(held.start, c.held.start);
        EXPECT_EQ(held.end, c.held.end);
        EXPECT_EQ(held.mode, c.held.mode);
        EXPECT_EQ(released.start, c.released.start);
        EXPECT_EQ(released.end, c.released.end);
        EXPECT_EQ(released.mode, c.released.mode);
    }
}

}  // namespace
}  // namespace quorvia
