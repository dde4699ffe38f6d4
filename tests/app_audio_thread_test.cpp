// The application over the SDL output (SDL's headless "dummy" driver), whose own thread
// fills the buffers while the user-interface side starts, seeks, pauses, changes the rate
// and moves through a playlist at the end of each song.
#ifdef QV_HAVE_PLATFORM
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "app/command_ids.h"
#include "app/pattern_view.h"
#include "platform/sdl_audio_output.h"
#include "tests/app_test_support.h"

namespace quorvia {
namespace {

using namespace std::chrono_literals;

class AppAudioThread : public test::AppTest {
protected:
    void SetUp() override {
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        AppTest::SetUp();
    }
    std::unique_ptr<AudioOutput> makeOutput() override { return std::make_unique<SdlAudioOutput>(); }

    // Runs the display timer every 5 ms until the condition holds (false after 20 s).
    bool tickUntil(const std::function<bool()>& condition) {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            app->timerTick();
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
};

TEST_F(AppAudioThread, APlaylistPlaysToItsEndWhileTheWindowControlsThePlayer) {
    // Eight orders at one tick per row: about 1.3 s each.
    test::ModFixture fast = test::testSong(8);
    fast.patterns[0][2] = {0, 0, 0x0F, 1};
    const Path list = playlistFile("list.qvl", {writeFile("fast.mod", test::buildMod(fast)), song("short.mod", 1, true)});
    ASSERT_TRUE(app->startUp(list));
    ASSERT_TRUE(app->player().isPlaying()) << (host.messages.empty() ? "" : host.messages[0].first);
    ASSERT_TRUE(tickUntil([&] { return app->player().getSubBlocksPlayed() > 200; }));

    app->command(kCmdPositionSlider);
    app->penDown(120, 171);  // seek well into the song
    app->penUp(120, 171);
    app->command(kCmdRate11025);
    EXPECT_TRUE(app->player().isPlaying());
    tap(kPlayElement);  // pause
    std::this_thread::sleep_for(50ms);
    tap(kPlayElement);  // resume
    app->command(kCmdInterpolation);
    app->setMasterVolume(128);
    pressElement(kForwardElement);  // held: steps to the last order
    ASSERT_TRUE(tickUntil([&] { return app->player().getOrderPosition() == 7; }));
    releaseElement(kForwardElement);
    EXPECT_EQ(app->playlist()->currentIndex, 0);

    // The first song ends, the second plays and ends, and the player stops.
    ASSERT_TRUE(tickUntil([&] { return app->playlist()->currentIndex == 1; }));
    ASSERT_TRUE(tickUntil([&] { return app->playlist()->currentIndex == -1; }));
    EXPECT_FALSE(app->player().isPlaying());
    EXPECT_NE(app->module(), nullptr) << "the last song stays loaded";
    EXPECT_TRUE(host.messages.empty());
}

// The pattern view follows a song the output's thread plays and mutes its channels from
// the window's side, with nothing shared but the player's counters and the mute mask.
TEST_F(AppAudioThread, ThePatternViewFollowsAndMutesWhileTheOutputPlays) {
    test::ModFixture fast = test::testSong(8);
    fast.patterns[0][2] = {0, 0, 0x0F, 1};
    ASSERT_TRUE(app->openModuleFile(writeFile("fast.mod", test::buildMod(fast)), true));
    HeardPosition heard;
    PatternViewModel view;
    view.reset(*app->module());
    int rows = 0, lastRow = -1, step = 0;
    ASSERT_TRUE(tickUntil([&] {
        heard.update(app->module(), readPlaybackClock(app->player(), 1024));
        const HeardTick* at = heard.position();
        if (at && at->row != lastRow) ++rows, lastRow = at->row;
        if (at) view.lines(*app->module(), at->order, at->row, app->player().getMutedChannels());
        app->player().setMutedChannels(PatternViewModel::toggledMute(app->player().getMutedChannels(), step++ % 4));
        return rows > 20;
    }));
    EXPECT_LE(heard.resyncs(), 2);
}

}  // namespace
}  // namespace quorvia
#endif
