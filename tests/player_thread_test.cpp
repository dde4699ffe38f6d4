// The player driven by the sound card's own thread (SDL's dummy driver) while the user
// interface thread seeks, pauses, restarts and reads the position: run under
// ThreadSanitizer as well.
#ifdef QV_HAVE_PLATFORM
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "platform/sdl_audio_output.h"
#include "tests/song_fixture.h"

namespace quorvia {
namespace {

using namespace std::chrono_literals;

TEST(Player, ControlWhileTheDeviceThreadPlays) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    test::SongBuilder b;
    b.orders({0, 1, 2, 3}).speed(1).sample(1, 3000, 0, 3000);
    for (unsigned p = 0; p < 4; ++p)
        for (unsigned r = 0; r < 64; r += 4) b.cell(p, r, r / 4 % 4, {uint8_t(37 + r / 4), 1, {{fx::kVibrato, 0x48}}});
    auto song = b.take();

    SdlAudioOutput output;
    Player player(11025);
    player.setBufferSize(30);
    player.setOutput(&output);
    ASSERT_EQ(player.start(song.get(), true, 0), 0) << output.errorText();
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

}  // namespace
}  // namespace quorvia
#endif
