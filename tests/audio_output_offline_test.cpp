// Offline outputs driven by runOffline: buffers flow from the owner to the sink in order,
// the owner refills until it stops, and the limits and failures behave.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "mixer/null_output.h"
#include "tests/mixer_test_support.h"

namespace quorvia {
namespace {

using test::PatternMixer;

// Collects what the sink receives; checks it is the owner's running frame counter.
struct Capture {
    std::vector<int16_t> samples;
    NullOutput::Tap tap() {
        return [this](const int16_t* data, int frames) { samples.insert(samples.end(), data, data + 2 * frames); };
    }
    int64_t frames() const { return static_cast<int64_t>(samples.size() / 2); }
    bool isCounter() const {
        for (size_t f = 0; f < samples.size() / 2; ++f)
            if (samples[2 * f] != static_cast<int16_t>(f % 32768) || samples[2 * f + 1] != -samples[2 * f]) return false;
        return true;
    }
};

TEST(AudioOutputOffline, RunDrivesTheOwnerUntilItStopsPlaying) {
    PatternMixer mixer(22050, 1000, /*stopAfter=*/5);
    Capture capture;
    NullOutput output(capture.tap());
    mixer.setOutput(&output);
    ASSERT_EQ(mixer.startOutput(), kOk);
    EXPECT_EQ(output.queuedBuffers(), 2);
    EXPECT_EQ(runOffline(output), 5000);  // 2 primed + 3 refills; then nothing is queued
    EXPECT_EQ(mixer.fills(), 5);
    EXPECT_EQ(mixer.framesPlayed, 5000);
    EXPECT_EQ(mixer.framesDone, 5000);
    EXPECT_EQ(output.getPosition(), 5000);
    EXPECT_EQ(mixer.getPlayPosition(), 0);
    EXPECT_EQ(capture.frames(), 5000);
    EXPECT_TRUE(capture.isCounter());
    EXPECT_EQ(runOffline(output), 0);
    EXPECT_EQ(mixer.closeDevice(), kOk);
    EXPECT_FALSE(output.isOpen());
}

TEST(AudioOutputOffline, StopConditionFrameLimitAndDrain) {
    PatternMixer mixer(44100, 1000);
    Capture capture;
    NullOutput output(capture.tap());
    mixer.setOutput(&output);
    ASSERT_EQ(mixer.startOutput(), kOk);
    // Asked before each buffer: stops after three.
    int asked = 0;
    EXPECT_EQ(runOffline(output, [&] { return ++asked > 3; }), 3000);
    EXPECT_EQ(output.queuedBuffers(), 2);
    // A limit cuts the buffer that crosses it; run stops there.
    output.setFrameLimit(4500);
    EXPECT_EQ(runOffline(output), 1500);
    EXPECT_TRUE(output.limitReached());
    EXPECT_EQ(output.framesSunk(), 4500);
    // Stopping plays out what is still queued (nothing more reaches the sink past the
    // limit) and reports it done without refilling.
    int fillsBefore = mixer.fills();
    EXPECT_EQ(mixer.stopDevice(), kOk);
    EXPECT_EQ(output.queuedBuffers(), 0);
    EXPECT_EQ(mixer.fills(), fillsBefore);
    EXPECT_EQ(mixer.framesPlayed, 7000);  // 7 buffers done
    EXPECT_EQ(capture.frames(), 4500);
    EXPECT_TRUE(capture.isCounter());
    EXPECT_EQ(output.getPosition(), 0);  // reset by the drain
    mixer.closeDevice();
}

TEST(AudioOutputOffline, DrainPlaysOutTheQueue) {
    PatternMixer mixer(11025, 300);
    Capture capture;
    NullOutput output(capture.tap());
    mixer.setOutput(&output);
    ASSERT_EQ(mixer.startOutput(), kOk);
    ASSERT_EQ(runOffline(output, [&] { return mixer.fills() >= 6; }), 1200);
    mixer.stopDevice();
    EXPECT_EQ(capture.frames(), 1800);  // all six buffers, in order
    EXPECT_TRUE(capture.isCounter());
    mixer.closeDevice();
}

TEST(AudioOutputOffline, PauseHoldsTheRun) {
    PatternMixer mixer(22050, 100);
    NullOutput output;
    mixer.setOutput(&output);
    ASSERT_EQ(mixer.startOutput(), kOk);
    mixer.pauseDevice();
    EXPECT_EQ(runOffline(output), 0);
    mixer.resumeDevice();
    EXPECT_EQ(runOffline(output, [&] { return mixer.fills() >= 10; }), 800);
    mixer.closeDevice();
}

TEST(AudioOutputOffline, StoppingFromInsideFillBufferEndsTheRun) {
    // An owner that stops its own output from within a refill (as at the end of a song).
    struct SelfStopping : PatternMixer {
        SelfStopping() : PatternMixer(22050, 100) {}
        void fillBuffer() override {
            PatternMixer::fillBuffer();
            if (fills() == 4) stopDevice();
        }
    } mixer;
    NullOutput output;
    mixer.setOutput(&output);
    ASSERT_EQ(mixer.startOutput(), kOk);
    runOffline(output);
    EXPECT_EQ(mixer.fills(), 4);
    EXPECT_EQ(output.queuedBuffers(), 0);
    EXPECT_EQ(mixer.framesPlayed, 400);
    mixer.closeDevice();
}

TEST(AudioOutputOffline, RejectsWhatItCannotTake) {
    PatternMixer mixer(22050, 100);
    NullOutput output;
    EXPECT_EQ(output.open(32000, &mixer), kErrBadFormat);
    EXPECT_FALSE(output.isOpen());
    EXPECT_EQ(output.getPosition(), -1);
    EXPECT_EQ(runOffline(output), -1);
    int16_t buffer[8] = {};
    EXPECT_NE(output.write(buffer, 4), 0);  // not open
    ASSERT_EQ(output.open(11025, &mixer), kOk);
    EXPECT_EQ(output.open(11025, &mixer), kErrOpenDevice);  // already open
    EXPECT_NE(output.write(buffer, 0), 0);
    EXPECT_EQ(output.write(buffer, 4), 0);
    EXPECT_EQ(output.write(buffer, 4), 0);
    EXPECT_NE(output.write(buffer, 4), 0);  // two buffers wait at most
    EXPECT_EQ(output.close(), kOk);
    EXPECT_EQ(output.queuedBuffers(), 0);

    // Only offline outputs can be driven.
    struct NotOffline : AudioOutput {
        ErrorCode open(int, Mixer*) override { return kOk; }
        int write(const int16_t*, int) override { return 0; }
        int drainAndReset() override { return 0; }
        ErrorCode close() override { return kOk; }
        int pause() override { return 0; }
        int restart() override { return 0; }
        int32_t getPosition() override { return 0; }
        uint32_t getVolume() override { return 0; }
        int setVolume(uint32_t) override { return 0; }
    } device;
    EXPECT_EQ(runOffline(device), -1);
}

}  // namespace
}  // namespace quorvia
