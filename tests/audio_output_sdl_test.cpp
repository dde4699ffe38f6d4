// The SDL output through SDL's headless drivers: buffers circulate while the output is
// started, paused, resumed, resized, stopped and closed; what is played is what the mixer
// wrote, scaled by the output's volume; open failures leave nothing open.
#ifdef QV_HAVE_PLATFORM
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "platform/sdl_audio_output.h"
#include "tests/mixer_test_support.h"
#include "tests/test_support.h"

namespace quorvia {
namespace {

using test::PatternMixer;
using namespace std::chrono_literals;

// Waits (up to 10 s) until the condition holds.
bool waitFor(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class AudioOutputSdl : public testing::Test {
protected:
    void SetUp() override { setenv("SDL_AUDIODRIVER", "dummy", 1); }
};

TEST_F(AudioOutputSdl, BuffersCirculateThroughPauseResumeResizeStopAndClose) {
    PatternMixer mixer(11025, 512);
    SdlAudioOutput output(SdlAudioOutput::Options{false, 256});
    mixer.setOutput(&output);
    ASSERT_EQ(mixer.startOutput(), kOk) << output.errorText();
    EXPECT_TRUE(mixer.deviceOpen);
    EXPECT_EQ(output.driverName(), "dummy");
    ASSERT_TRUE(waitFor([&] { return mixer.fills() >= 6; }));
    EXPECT_GE(output.getPosition(), 4 * 512);
    int pos = mixer.getPlayPosition();
    EXPECT_GE(pos, 0);
    EXPECT_LE(pos, 2 * 512);

    // Paused: nothing is taken, nothing refilled.
    mixer.pauseDevice();
    std::this_thread::sleep_for(60ms);
    int fills = mixer.fills();
    int32_t position = output.getPosition();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(mixer.fills(), fills);
    EXPECT_EQ(output.getPosition(), position);

    mixer.resumeDevice();
    ASSERT_TRUE(waitFor([&] { return mixer.fills() >= fills + 3; }));

    // A new buffer size while output runs: the device is drained and closed first, so no
    // buffer in use is freed (AddressSanitizer would see it); then output starts again.
    ASSERT_EQ(mixer.setBufferSize(300), kOk);
    EXPECT_FALSE(mixer.deviceOpen);
    EXPECT_FALSE(output.isOpen());
    int fillsAtClose = mixer.fills();
    EXPECT_EQ(mixer.framesPlayed, fillsAtClose * 512);  // every queued buffer came back
    mixer.framesPlayed = 0;
    ASSERT_EQ(mixer.startOutput(), kOk);
    ASSERT_TRUE(waitFor([&] { return mixer.fills() >= fillsAtClose + 5; }));

    // Stop: returns once both buffers are back; nothing refills afterwards.
    EXPECT_EQ(mixer.stopDevice(), kOk);
    int stopped = mixer.fills();
    EXPECT_EQ(mixer.framesPlayed, (stopped - fillsAtClose) * 300);
    EXPECT_EQ(output.getPosition(), 0);
    std::this_thread::sleep_for(80ms);
    EXPECT_EQ(mixer.fills(), stopped);
    EXPECT_TRUE(mixer.deviceOpen);

    EXPECT_EQ(mixer.closeDevice(), kOk);
    EXPECT_FALSE(output.isOpen());
    EXPECT_EQ(output.getPosition(), -1);
}

TEST_F(AudioOutputSdl, StopWhilePausedGivesTheBuffersBack) {
    PatternMixer mixer(44100, 1024);
    SdlAudioOutput output;
    mixer.setOutput(&output);
    ASSERT_EQ(mixer.startOutput(), kOk) << output.errorText();
    mixer.pauseDevice();
    std::this_thread::sleep_for(30ms);
    auto before = std::chrono::steady_clock::now();
    mixer.stopDevice();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 500ms);
    EXPECT_EQ(mixer.framesPlayed, mixer.fills() * 1024);
    mixer.resumeDevice();
    mixer.closeDevice();
}

TEST_F(AudioOutputSdl, DiskDriverPlaysTheBuffersWithTheVolumeApplied) {
    test::TempDir dir;
    auto file = dir.path() / "played.raw";
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    {
        PatternMixer mixer(22050, 400, /*stopAfter=*/6);
        SdlAudioOutput output(SdlAudioOutput::Options{false, 128});
        output.setVolume(0xFFFF7FFFu);  // left at half, right unchanged
        EXPECT_EQ(output.getVolume(), 0xFFFF7FFFu);
        mixer.setOutput(&output);
        ASSERT_EQ(mixer.startOutput(), kOk) << output.errorText();
        ASSERT_TRUE(waitFor([&] { return mixer.framesPlayed >= 6 * 400; }));
        mixer.stopDevice();
        mixer.closeDevice();
    }
    std::vector<uint8_t> bytes = test::readFileBytes(file);
    // Silence wherever no buffer was queued (before the first, and in any underrun of a
    // busy machine); the counter's frames are silent only at frame 0. So the frames that
    // are not silent must be counter frames 1..2399, in order, with the volume applied.
    std::vector<std::pair<int, int>> heard;
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        int left = static_cast<int16_t>(bytes[i] | (bytes[i + 1] << 8));
        int right = static_cast<int16_t>(bytes[i + 2] | (bytes[i + 3] << 8));
        if (left != 0 || right != 0) heard.emplace_back(left, right);
    }
    ASSERT_EQ(heard.size(), 2399u);
    for (int f = 1; f < 2400; ++f) {
        ASSERT_EQ(heard[static_cast<size_t>(f - 1)].first, f >> 1) << f;  // (f * 0x8000) >> 16
        ASSERT_EQ(heard[static_cast<size_t>(f - 1)].second, -f) << f;
    }
}

TEST_F(AudioOutputSdl, OpenFailuresLeaveNothingOpen) {
    PatternMixer mixer(22050, 100);
    SdlAudioOutput output;
    EXPECT_EQ(output.open(32000, &mixer), kErrBadFormat);
    EXPECT_FALSE(output.isOpen());

    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_EQ(output.open(22050, &mixer), kErrNoFreeDevice);
    EXPECT_FALSE(output.isOpen());
    EXPECT_FALSE(output.errorText().empty());
    EXPECT_NE(output.write(nullptr, 0), 0);

    // The same failure with the fallback: the output plays through the dummy driver.
    SdlAudioOutput fallback(SdlAudioOutput::Options{true, 1024});
    mixer.setOutput(&fallback);
    ASSERT_EQ(mixer.startOutput(), kOk) << fallback.errorText();
    EXPECT_TRUE(fallback.usingFallback());
    EXPECT_EQ(fallback.driverName(), "dummy");
    EXPECT_TRUE(waitFor([&] { return mixer.fills() >= 3; }));
    mixer.closeDevice();
    EXPECT_FALSE(fallback.isOpen());
}

TEST_F(AudioOutputSdl, EveryRateTheSettingsOfferOpens) {
    for (int rate : {48000, 44100, 22050, 11025}) {
        SCOPED_TRACE(rate);
        PatternMixer mixer(rate, 512);
        SdlAudioOutput output;
        mixer.setOutput(&output);
        ASSERT_EQ(mixer.startOutput(), kOk) << output.errorText();
        EXPECT_TRUE(waitFor([&] { return mixer.fills() >= 2; }));
        mixer.closeDevice();
    }
}

}  // namespace
}  // namespace quorvia
#endif
