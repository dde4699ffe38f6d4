// The Mixer core: conversion with clipping, the two output buffers, the play position,
// rate and buffer-size changes, and how it drives its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "mixer/mixer.h"
#include "tests/mixer_test_support.h"

namespace quorvia {
namespace {

using test::BareMixer;

// An output that records what the mixer asks of it.
class ScriptedOutput : public AudioOutput {
public:
    ErrorCode openResult = kOk;
    int writeResult = 0;
    int32_t position = 0;
    // Each call appends one word and a space, so comparing the whole string checks the order and
    // number of calls as well as their arguments.
    std::string log;
    // Keeps the pointers and not the samples, so a test can tell which output buffer was handed
    // over but not what it held at that moment.
    std::vector<const int16_t*> written;

    ErrorCode open(int rate, Mixer*) override {
        // Logged before the result is returned, so a refused open leaves an entry too.
        log += "open" + std::to_string(rate) + " ";
        return openResult;
    }
    int write(const int16_t* data, int frames) override {
        log += "write" + std::to_string(frames) + " ";
        written.push_back(data);
        return writeResult;
    }
    int drainAndReset() override {
        log += "drain ";
        return 0;
    }
    ErrorCode close() override {
        log += "close ";
        return kErrCloseDevice;  // a failing close is not reported by the mixer
    }
    int pause() override {
        log += "pause ";
        return 0;
    }
    int restart() override {
        log += "restart ";
        return 0;
    }
    int32_t getPosition() override { return position; }
    uint32_t getVolume() override { return 0; }
    int setVolume(uint32_t) override { return 0; }
};

TEST(Mixer, ConstructionDefaults) {
    BareMixer mixer(32, 22050, 4096);
    EXPECT_EQ(mixer.numVoices, 32);
    EXPECT_EQ(mixer.sampleRate, 22050);
    // The division truncates: 2147483647 / 22050 gives 97391.
    EXPECT_EQ(mixer.rateScale, 0x7FFFFFFF / 22050);
    EXPECT_EQ(mixer.ampShift, 1);
    EXPECT_EQ(mixer.interpolation, Interpolation::None);
    EXPECT_FALSE(mixer.volumeRamping);
    EXPECT_EQ(mixer.bufferFrames, 4096);
    EXPECT_FALSE(mixer.deviceOpen);
    EXPECT_TRUE(mixer.buffersReady());
    EXPECT_EQ(mixRoutineFor(Interpolation::None, false), &mixPlain);
    EXPECT_EQ(mixRoutineFor(Interpolation::None, true), &mixRamped);
    EXPECT_EQ(mixRoutineFor(Interpolation::Linear, false), &mixInterpolated);
    EXPECT_EQ(mixRoutineFor(Interpolation::Linear, true), &mixInterpolatedRamped);
    EXPECT_EQ(mixRoutineFor(Interpolation::Cubic, true), &mixCubicRamped);
    EXPECT_EQ(mixRoutineFor(Interpolation::Sinc, false), &mixSinc);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(mixer.voices[i].flags, 0u);
        EXPECT_EQ(mixer.pendingVoices[i].data, nullptr);
    }
}

TEST(Mixer, ConvertOutputClipsAndShifts) {
    struct Case {
        int shift;
        int32_t in;
        int16_t out;
    };
    // The inputs sit on both sides of each clipping edge. At shift 1, 65535 becomes 32767
    // unclipped, while 65536 would become 32768 and is held at 32767. The shift rounds towards
    // minus infinity, so -3 gives -2 and not -1, and 7 at shift 2 gives 1.
    const Case cases[] = {
        {0, 32767, 32767},   {0, 32768, 32767},   {0, 1000000, 32767}, {0, -32768, -32768}, {0, -32769, -32768},
        {1, 65535, 32767},   {1, 65536, 32767},   {1, -65536, -32768}, {1, -65537, -32768}, {1, -3, -2},
        {2, 4 * 2500, 2500}, {2, 131071, 32767},  {2, 131072, 32767},  {2, -131073, -32768}, {2, 7, 1},
    };
    BareMixer mixer(1, 44100, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shift " << c.shift << " in " << c.in);
        mixer.ampShift = c.shift;
        // Eight stereo frames make 16 samples. Only sample 5 is set, so the check on sample 4
        // shows that a clipped value does not spill into its neighbour.
        for (int i = 0; i < 16; ++i) mixer.mixBuffer[i] = (i == 5) ? c.in : 0;
        mixer.currentOutput = 1;
        mixer.convertOutput();
        EXPECT_EQ(mixer.outputBuffers[1][5], c.out);
        EXPECT_EQ(mixer.outputBuffers[1][4], 0);
    }
}

TEST(Mixer, AutoAmplifyStepsDownAsFarAsABufferNeedsAndNeverBackUp) {
    struct Case {
        int32_t loudest;  // the loudest sum of the buffer
        int shift;        // the shift it is converted at
    };
    // From x 4: quiet buffers stay there, one that would clip steps down, and a quieter one
    // later keeps the lower level.
    const Case buffers[] = {{20000, 0}, {40000, 1}, {1000, 1}, {131072, 2}, {10, 2}};
    BareMixer mixer(1, 44100, 8);
    mixer.autoAmplify = true;
    mixer.ampShift = 0;
    // The order of the cases matters: ampShift is set once before the loop and carries over from
    // buffer to buffer. That is why 1000 is expected at shift 1, left there by the 40000 before
    // it.
    for (const Case& c : buffers) {
        SCOPED_TRACE(c.loudest);
        // The peak is negative, so the level has to be found from the magnitude and not just from
        // the largest value.
        for (int i = 0; i < 16; ++i) mixer.mixBuffer[i] = (i == 3) ? -c.loudest : 7;
        mixer.currentOutput = 0;
        mixer.convertOutput();
        EXPECT_EQ(mixer.ampShift, c.shift);
        // The bound is 131072, so the exact value is not compared for the 131072 case. For 40000
        // the expected sample is -40000 >> 1 = -20000.
        if (c.loudest < (32768 << 2)) {
            EXPECT_EQ(mixer.outputBuffers[0][3], -c.loudest >> c.shift) << "no clipping";
        }
    }
}

TEST(Mixer, ConvertOutputMatchesTheReferenceAtEveryPosition) {
    // 301 frames: whole chunks, a last chunk that ends in a scalar tail, every shift.
    BareMixer mixer(1, 44100, 301);
    // A fixed seed gives the same samples on every run with the same standard library, so a
    // failure can be repeated.
    std::mt19937 rng(7);
    // The range goes well past 131072, the limit at shift 2, so clipped and unclipped samples turn
    // up at every shift.
    std::uniform_int_distribution<int32_t> any(-300000, 300000);
    for (int shift = 0; shift <= 2; ++shift) {
        mixer.ampShift = shift;
        // Every fifth sample is an extreme of the type, INT32_MIN at even positions and INT32_MAX
        // at odd ones, to catch overflow inside the conversion.
        for (int i = 0; i < 602; ++i) mixer.mixBuffer[i] = (i % 5 == 0) ? (i % 2 ? INT32_MAX : INT32_MIN) : any(rng);
        mixer.currentOutput = 0;
        mixer.convertOutput();
        for (int i = 0; i < 602; ++i) {
            int64_t limit = int64_t{32768} << shift;
            // The reference clamps before it shifts. At shift 2 the limit is 131072, so an input
            // of 131072 is held at 131071, and 131071 >> 2 gives 32767.
            auto expected = static_cast<int16_t>(std::clamp<int64_t>(mixer.mixBuffer[i], -limit, limit - 1) >> shift);
            ASSERT_EQ(mixer.outputBuffers[0][i], expected) << "shift " << shift << " sample " << i;
        }
    }
}

TEST(Mixer, WriteOutputAlternatesBuffersAndPassesTheResult) {
    BareMixer mixer(1, 44100, 10);
    ScriptedOutput out;
    mixer.setOutput(&out);
    mixer.currentOutput = 0;
    EXPECT_EQ(mixer.writeOutput(), 0);
    EXPECT_EQ(mixer.currentOutput, 1);
    out.writeResult = 7;
    EXPECT_EQ(mixer.writeOutput(), 7);  // toggled also when the write fails
    EXPECT_EQ(mixer.currentOutput, 0);
    // Has to be an ASSERT, because the next lines index both entries.
    ASSERT_EQ(out.written.size(), 2u);
    EXPECT_EQ(out.written[0], mixer.outputBuffers[0]);
    EXPECT_EQ(out.written[1], mixer.outputBuffers[1]);
    EXPECT_EQ(out.log, "write10 write10 ");
}

TEST(Mixer, OutputSampleFollowsThePlayingBuffer) {
    BareMixer mixer(1, 44100, 10);
    for (int i = 0; i < 20; ++i) {
        mixer.outputBuffers[0][i] = static_cast<int16_t>(100 + i);
        mixer.outputBuffers[1][i] = static_cast<int16_t>(200 + i);
    }
    mixer.currentOutput = 0;  // buffer 1 was queued last
    struct Case {
        int frame, channel;
        int16_t expected;
    };
    // Frame 1 is in the buffer queued last, at index 1 * 2 + 0, hence 202. From frame 10, the
    // buffer length, the other buffer is read: frame 15 is its frame 5, hence 110, and frame 25
    // wraps to the same sample. Frames of 0 or less and channels other than 0 and 1 give 0.
    const Case cases[] = {{0, 0, 0},        {-3, 1, 0},       {1, 0, 202},      {1, 1, 203}, {9, 1, 219},
                          {10, 0, 100},     {15, 0, 110},     {15, 1, 111},     {25, 0, 110}, {3, 2, 0}, {3, -1, 0}};
    for (const Case& c : cases) EXPECT_EQ(mixer.getOutputSample(c.frame, c.channel), c.expected) << c.frame << "/" << c.channel;
}

TEST(Mixer, PlayPositionSubtractsFramesDone) {
    BareMixer mixer;
    ScriptedOutput out;
    mixer.setOutput(&out);
    EXPECT_EQ(mixer.getPlayPosition(), -1);  // not open
    ASSERT_EQ(mixer.openDevice(), kOk);
    out.position = 5000;
    mixer.framesDone = 4096;
    EXPECT_EQ(mixer.getPlayPosition(), 904);
    // A position of -1 from the output is passed through as it is. Subtracting framesDone from it
    // would give -4097.
    out.position = -1;
    EXPECT_EQ(mixer.getPlayPosition(), -1);
}

TEST(Mixer, DeviceLifecycle) {
    BareMixer mixer(2);
    ScriptedOutput out;
    mixer.setOutput(&out);
    // Set before the failing open, so the test can tell that only a successful open clears the
    // voice flags.
    mixer.voices[1].flags = kVoiceActive;

    out.openResult = kErrBadFormat;
    EXPECT_EQ(mixer.openDevice(), kErrBadFormat);
    EXPECT_FALSE(mixer.deviceOpen);
    EXPECT_EQ(mixer.voices[1].flags, kVoiceActive);  // voices untouched on failure

    out.openResult = kOk;
    EXPECT_EQ(mixer.openDevice(), kOk);
    EXPECT_TRUE(mixer.deviceOpen);
    EXPECT_EQ(mixer.voices[1].flags, 0u);

    mixer.playing = true;
    EXPECT_EQ(mixer.pauseDevice(), kOk);
    EXPECT_EQ(mixer.resumeDevice(), kOk);
    EXPECT_TRUE(mixer.playing);
    EXPECT_EQ(mixer.stopDevice(), kOk);
    EXPECT_FALSE(mixer.playing);
    EXPECT_EQ(mixer.closeDevice(), kOk);  // the output's -5 is not passed on
    EXPECT_FALSE(mixer.deviceOpen);
    EXPECT_EQ(mixer.closeDevice(), kOk);  // closed: nothing happens
    // Both open attempts appear, the refused one first. The first drain comes from stopDevice and
    // the second from closeDevice, which drains before it closes even though playback has already
    // stopped. The second closeDevice adds nothing.
    EXPECT_EQ(out.log, "open44100 open44100 pause restart drain drain close ");
}

TEST(Mixer, RateChangeClosesAndKeepsElapsedTime) {
    BareMixer mixer(4, 22050, 100);
    ScriptedOutput out;
    mixer.setOutput(&out);
    ASSERT_EQ(mixer.openDevice(), kOk);
    // One second at the old rate. After the change the count must be one second at the new rate,
    // which is 44100 frames.
    mixer.framesPlayed = 22050;
    EXPECT_EQ(mixer.setSampleRate(44100), kOk);
    EXPECT_EQ(mixer.framesPlayed, 44100);
    EXPECT_EQ(mixer.sampleRate, 44100);
    EXPECT_EQ(mixer.rateScale, 0x7FFFFFFF / 44100);
    EXPECT_FALSE(mixer.deviceOpen);
    EXPECT_EQ(mixer.bufferFrames, 100);  // buffers untouched
    // There is no second open: the rate change leaves the device closed, and a caller has to open
    // it again.
    EXPECT_EQ(out.log, "open22050 drain close ");

    // The count is scaled by new rate over old: 1000 * 11025 / 44100 = 250.
    mixer.framesPlayed = 1000;
    EXPECT_EQ(mixer.setSampleRate(11025), kOk);
    EXPECT_EQ(mixer.framesPlayed, 250);
    // A rate of 0 is refused before anything changes, so the previous rate still stands.
    EXPECT_EQ(mixer.setSampleRate(0), kErrBadFormat);
    EXPECT_EQ(mixer.sampleRate, 11025);

    // A mixer made with no valid rate gets one later, without dividing by its old rate.
    BareMixer rateless(4, 0, 100);
    // With an old rate of 0 these 500 frames stand for no known length of time, so the count
    // restarts at 0.
    rateless.framesPlayed = 500;
    EXPECT_EQ(rateless.setSampleRate(44100), kOk);
    EXPECT_EQ(rateless.framesPlayed, 0);
    EXPECT_EQ(rateless.rateScale, 0x7FFFFFFF / 44100);
}

TEST(Mixer, BufferSizeReallocatesAndRecoversFromFailure) {
    BareMixer mixer(4, 11025, 100);
    ScriptedOutput out;
    mixer.setOutput(&out);
    EXPECT_EQ(mixer.setBufferSize(30 * 44), kOk);  // "Small" at 11025 Hz
    EXPECT_EQ(mixer.bufferFrames, 1320);
    EXPECT_EQ(out.log, "");  // closed: only reallocates
    // Index 2639 is the last sample of 1320 stereo frames. If the allocation were shorter, this
    // write would run past its end, where a memory checker can report it.
    mixer.outputBuffers[0][2 * 1320 - 1] = 1;  // the whole buffer is there
    mixer.mixBuffer[2 * 1320 - 1] = 1;

    ASSERT_EQ(mixer.openDevice(), kOk);
    // A size that cannot be allocated still costs the old state: the open device is closed and the
    // previous buffers are gone. The calls below must cope with that until a valid size is set.
    EXPECT_EQ(mixer.setBufferSize(0), kErrOutOfMemory);
    EXPECT_FALSE(mixer.deviceOpen);
    EXPECT_FALSE(mixer.buffersReady());
    mixer.convertOutput();  // nothing to convert, nothing written
    EXPECT_EQ(mixer.writeOutput(), -1);
    EXPECT_EQ(mixer.getOutputSample(5, 0), 0);
    EXPECT_EQ(mixer.setBufferSize(-5), kErrOutOfMemory);
    EXPECT_EQ(mixer.setBufferSize(64), kOk);
    EXPECT_TRUE(mixer.buffersReady());
}

TEST(Mixer, BufferDoneCountsAndRefillsOnlyWhilePlaying) {
    struct CountingMixer : Mixer {
        CountingMixer() : Mixer(1, 22050, 5280) {}
        // Replaces the real refill with a counter, so the test sees when bufferDone asks for a
        // buffer without mixing one.
        void fillBuffer() override { ++fills; }
        int fills = 0;
    } mixer;
    mixer.bufferDone(5280);
    EXPECT_EQ(mixer.framesPlayed, 5280);
    EXPECT_EQ(mixer.framesDone, 5280);
    EXPECT_EQ(mixer.fills, 0);
    mixer.playing = true;
    // Both calls count their frames, 5280 + 5280 = 10560, but only this one, made while playing,
    // asks for a refill.
    mixer.bufferDone(5280);
    EXPECT_EQ(mixer.framesPlayed, 10560);
    EXPECT_EQ(mixer.fills, 1);
}

TEST(MixerThreads, DisplayReadsWhileTheAudioSideConverts) {
    // The display reads samples while the audio side converts and queues buffers: run under
    // ThreadSanitizer, this must stay quiet.
    BareMixer mixer(1, 44100, 512);
    ScriptedOutput out;
    mixer.setOutput(&out);
    std::atomic<bool> done{false};
    std::thread audio([&] {
        for (int n = 0; n < 200; ++n) {
            // The largest value is 199 * 100 = 19900, which fits 16 bits at any shift, and no
            // value is negative. The check on the sum at the end relies on this.
            for (int i = 0; i < 1024; ++i) mixer.mixBuffer[i] = n * 100;
            mixer.convertOutput();
            mixer.writeOutput();
        }
        // Set after the last buffer is queued, which lets the reading loop below finish.
        done = true;
    });
    int64_t sum = 0;
    // Frames up to 1023 cover both 512-frame buffers, so the reads overlap the one being converted
    // as well as the one queued last. f & 1 switches between the channels.
    while (!done)
        for (int f = 0; f < 1024; f += 7) sum += mixer.getOutputSample(f, f & 1);
    // The thread uses mixer and out by reference, so it must end before they are destroyed.
    // Destroying a std::thread that is still joinable would also end the program.
    audio.join();
    // How often each buffer is read depends on thread timing, so no exact sum can be expected,
    // only its sign.
    EXPECT_GE(sum, 0);
}

}  // namespace
}  // namespace quorvia
