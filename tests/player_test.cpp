// The player's control operations through an output that keeps what it is sent.
#include <gtest/gtest.h>

#include "tests/song_fixture.h"

namespace quorvia {
namespace {

using test::CellFixture;
using test::Fx;
using test::SongBuilder;

// Starts a player on a small song with a looped note. Buffer size and output are set before start,
// which fails when there is no output. Members are destroyed in reverse order, so the player goes
// before the output and the song it points to.
struct Started {
    explicit Started(std::initializer_list<uint8_t> orders, int startOrder = 0) {
        SongBuilder b;
        b.orders(orders).sample(1, 2000, 0, 2000);
        b.cell(0, 0, 0, {49, 1, {}});
        song = b.take();
        player.setBufferSize(30);
        player.setOutput(&output);
        result = player.start(song.get(), false, startOrder);
    }
    std::unique_ptr<Module> song;
    test::CaptureOutput output;
    Player player{44100};
    ErrorCode result = kOk;
};

// The two 254 entries are markers, so playback begins at position 2. Two buffers of 30 sub-blocks
// are sent during start, each sub-block 176 frames: 4 ms at 44100 Hz, rounded down.
TEST(Player, StartPrimesTwoBuffersAndSkipsLeadingMarkers) {
    Started s({254, 254, 1, 2});
    ASSERT_EQ(s.result, 0);
    EXPECT_TRUE(s.player.isPlaying());
    EXPECT_FALSE(s.player.isPaused());
    EXPECT_EQ(s.player.getOrderPosition(), 2);
    EXPECT_EQ(s.output.frames, 2u * 30 * 176);
    EXPECT_EQ(s.player.getSubBlocksPlayed(), 60u);
}

TEST(Player, NavigationOnlyWhereItCanGo) {
    Started s({0, 1, 2});
    Player& p = s.player;
    p.previousOrder();
    EXPECT_EQ(p.getOrderPosition(), 0);
    p.nextOrder();
    p.nextOrder();
    EXPECT_EQ(p.getOrderPosition(), 2);
    p.nextOrder();  // already the last order
    EXPECT_EQ(p.getOrderPosition(), 2);
    p.setOrder(3);  // beyond the song
    EXPECT_EQ(p.getOrderPosition(), 2);
    p.setOrder(1);
    EXPECT_EQ(p.getOrderPosition(), 1);
    EXPECT_EQ(p.getRow(), 0);

    // Nothing moves while paused; two pauses and one play resume.
    p.pause();
    p.pause();
    // The second pause must not reach the output again.
    EXPECT_EQ(s.output.pauses, 1);
    p.nextOrder();
    p.previousOrder();
    p.setOrder(0);
    EXPECT_EQ(p.getOrderPosition(), 1);
    EXPECT_EQ(p.play(), 0);
    EXPECT_FALSE(p.isPaused());
    EXPECT_EQ(s.output.restarts, 1);
    p.previousOrder();
    EXPECT_EQ(p.getOrderPosition(), 0);
}

TEST(Player, StopDropsTheSongAndPlayThenDoesNothing) {
    Started s({0});
    Player& p = s.player;
    // Stopping turns the output's volume down, so the value is kept here to compare.
    uint32_t volume = s.output.volume;
    EXPECT_EQ(p.stop(), 0);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_FALSE(p.hasSong());
    EXPECT_FALSE(s.output.opened);
    EXPECT_EQ(s.output.volume, volume);  // restored after the silent stop
    uint64_t frames = s.output.frames;
    EXPECT_EQ(p.play(), 0);
    EXPECT_FALSE(p.isPlaying());
    EXPECT_EQ(s.output.frames, frames);
}

TEST(Player, ResetRestartsTheSong) {
    Started s({0, 1});
    Player& p = s.player;
    p.nextOrder();
    test::runOffline(p, 3);
    p.reset(0);
    EXPECT_EQ(p.getOrderPosition(), 0);
    EXPECT_EQ(p.getRow(), 0);
    // A start leaves 60 here from its two buffers; a reset leaves the counter at 0.
    EXPECT_EQ(p.getSubBlocksPlayed(), 0u);
    EXPECT_FALSE(p.hasSongEnded());
}

// The master volume is held between 0 and 256. The fraction counts orders plus the part of the
// current pattern played: order 2 at row 32 of 64 is 2.5 of 4.
TEST(Player, MasterVolumeAndSongFraction) {
    Started s({0, 1, 2, 3});
    Player& p = s.player;
    p.setMasterVolume(300);
    EXPECT_EQ(p.getMasterVolume(), 256);
    p.setMasterVolume(-5);
    EXPECT_EQ(p.getMasterVolume(), 0);
    p.setOrder(2);
    while (p.getRow() < 32) p.advanceTick();
    // Makes sure the ticks above did not run on into the next order, which would spoil the
    // fraction.
    ASSERT_EQ(p.getOrderPosition(), 2);
    EXPECT_DOUBLE_EQ(p.getSongFraction(), 2.5 / 4);
}

TEST(Player, StartFailsCleanlyWithoutAnOutputOrSong) {
    SongBuilder b;
    b.orders({0});
    auto song = b.take();
    Player p(44100);
    p.setBufferSize(30);
    EXPECT_LT(p.start(song.get(), false, 0), 0);  // no output to open
    EXPECT_FALSE(p.isPlaying());
    Module empty;
    // This player still has no output either, yet the result must name the module that was never
    // loaded.
    EXPECT_EQ(p.start(&empty, false, 0), kErrLoaderFailed);
}

}  // namespace
}  // namespace quorvia
