// Where in the song the window and the remote controls say the listener is: the position
// follows seeks, pause, Stop, the song's end and Repeat, and stays within the length.
#include <gtest/gtest.h>

#include "app/command_ids.h"
#include "app/desktop/mpris_model.h"
#include "tests/app_test_support.h"

namespace quorvia {
namespace {

using test::AppTest;

// Output is heard a buffer at a time: positions are compared within two buffers.
constexpr double kSlack = 0.6;

class AppSongTime : public AppTest {
protected:
    double position() const { return app->songTime().seconds; }
    double orderStart(int order) const { return app->songTimeline().orderStart.at(static_cast<size_t>(order)); }
};

TEST_F(AppSongTime, ThePositionFollowsSeeksPauseStopAndTheEnd) {
    app->openModuleFile(song("four.mod", 4), true);
    const double length = app->songLengthSeconds();
    ASSERT_GT(length, 25.0);
    EXPECT_NEAR(orderStart(2), length / 2, 0.1);
    play(2.0);
    EXPECT_NEAR(position(), 2.0, kSlack);

    // The slider to the middle: the third order's start, and on from there.
    app->command(kCmdPositionSlider);
    app->penDown((kSliderStartX + kSliderEndX) / 2, 171);
    app->penUp((kSliderStartX + kSliderEndX) / 2, 171);
    ASSERT_EQ(app->player().getOrderPosition(), 2);
    EXPECT_NEAR(position(), orderStart(2), 1e-6);
    play(1.0);
    EXPECT_NEAR(position(), orderStart(2) + 1.0, kSlack);

    // Paused, the time stands still.
    tap(kPlayElement);
    const double paused = position();
    play(1.0);
    EXPECT_DOUBLE_EQ(position(), paused);
    tap(kPlayElement);

    // Held Forward steps an order; the time is that order's start.
    pressElement(kForwardElement);
    ticks(kSlowTickInterval + 1);
    releaseElement(kForwardElement);
    ASSERT_EQ(app->player().getOrderPosition(), 3);
    EXPECT_NEAR(position(), orderStart(3), 1e-6);

    // Rewind after a moment restarts the song at 0.
    play(2.0);
    tap(kRewindElement);
    EXPECT_NEAR(position(), 0.0, 1e-6);

    // Stopped, the song is at its start; run to its end, at its end.
    tap(kStopElement);
    EXPECT_EQ(position(), 0.0);
    tap(kPlayElement);
    playToEnd();
    EXPECT_LE(position(), length);
    ticks(1);
    EXPECT_FALSE(app->player().isPlaying());
    EXPECT_DOUBLE_EQ(position(), length);
    // Play from there starts it again.
    tap(kPlayElement);
    play(1.0);
    EXPECT_NEAR(position(), 1.0, kSlack);
}

TEST_F(AppSongTime, WithRepeatThePositionGoesRoundWithinTheLengthAndMprisIsToldOfEachLap) {
    app->command(kCmdRepeat);
    app->openModuleFile(song("loop.mod", 1), true);
    MprisModel model(*app);
    const double length = app->songLengthSeconds();
    ASSERT_GT(length, 5.0);
    model.poll();
    const int64_t lengthUs = model.state().metadata.lengthUs;
    ASSERT_GT(lengthUs, 0);

    uint64_t laps = 0;
    int seeked = 0;
    for (int step = 0; step < 40; ++step) {
        play(0.5);
        const SongTime t = app->songTime();
        ASSERT_GE(t.seconds, 0.0);
        ASSERT_LT(t.seconds, length);
        EXPECT_LE(model.positionUs(), lengthUs);
        if (auto at = model.takeSeeked()) {
            ++seeked;
            EXPECT_LT(*at, 1'000'000) << "a lap starts the song again";
        }
        laps = t.laps;
    }
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_GE(laps, 2u) << "twenty seconds of a song of " << length << " s";
    EXPECT_EQ(static_cast<uint64_t>(seeked), laps) << "Seeked once for each lap";
}

}  // namespace
}  // namespace quorvia
