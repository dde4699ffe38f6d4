// The player driven by the sound card's own thread (SDL's dummy driver) while the user
// interface thread seeks, pauses, restarts and reads the position: run under
// ThreadSanitizer as well.
#ifdef QV_HAVE_PLATFORM
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "module/loaders/loaders.h"
#include "platform/sdl_audio_output.h"
#include "tests/it_fixture.h"
#include "tests/song_fixture.h"

namespace quorvia {
namespace {

using namespace std::chrono_literals;

// Plays `song` on the device thread while this thread seeks, pauses, restarts and reads.
void controlWhilePlaying(const Module& song) {
    SdlAudioOutput output;
    Player player(11025);
    player.setBufferSize(30);
    player.setOutput(&output);
    ASSERT_EQ(player.start(&song, true, 0), 0) << output.errorText();
    auto until = std::chrono::steady_clock::now() + 600ms;
    int reads = 0;
    for (int i = 0; std::chrono::steady_clock::now() < until; ++i) {
        switch (i % 7) {
        case 0: player.nextOrder(); break;
        case 1: player.previousOrder(); break;
        case 2: player.setOrder(i % 4); break;
        case 3: player.pause(); break;
        case 4: player.play(); break;
        case 5: player.setMasterVolume(i % 257); break;
        default: player.reset(0); break;
        }
        reads += player.getOrderPosition() + player.getRow() + (player.hasSongEnded() ? 1 : 0) +
                 static_cast<int>(player.getSongFraction() * 10 + player.getElapsedSeconds());
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_GE(reads, 0);
    EXPECT_GT(player.getSubBlocksPlayed() + static_cast<uint64_t>(player.framesPlayed.load()), 0u);
    EXPECT_EQ(player.stop(), 0);
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(output.isOpen());
}

TEST(Player, ControlWhileTheDeviceThreadPlays) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    test::SongBuilder b;
    b.orders({0, 1, 2, 3}).speed(1).sample(1, 3000, 0, 3000);
    for (unsigned p = 0; p < 4; ++p)
        for (unsigned r = 0; r < 64; r += 4) b.cell(p, r, r / 4 % 4, {uint8_t(37 + r / 4), 1, {{fx::kVibrato, 0x48}}});
    auto song = b.take();
    controlWhilePlaying(*song);
}

// An Impulse Tracker song: notes that go on in the background fill the voice pool.
TEST(Player, ItSongControlWhileTheDeviceThreadPlays) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    test::ItFixture desc = test::basicIt();
    test::ItInstrumentFixture ins;
    ins.newNoteAction = kNewNoteContinue;
    ins.filterCutoff = 0x80 | 60;
    desc.instruments = {test::itInstrumentRecord(ins)};
    desc.speed = 1;
    desc.orders = {0, 1, 255};
    test::ItPatternFixture p;
    p.rows = 64;
    for (int r = 0; r < 64; ++r) {
        // Channel r % 4: note, instrument 1, effect H48 (vibrato).
        const uint8_t entry[] = {static_cast<uint8_t>(0x81 + r % 4), 0x0B, static_cast<uint8_t>(40 + r % 30), 1, 8, 0x48, 0};
        p.packed.insert(p.packed.end(), std::begin(entry), std::end(entry));
    }
    desc.patterns = {p, p};
    const auto bytes = test::buildIt(desc);
    Module song;
    ASSERT_EQ(loadIt(song, bytes), kOk);
    controlWhilePlaying(song);
}

}  // namespace
}  // namespace quorvia
#endif
