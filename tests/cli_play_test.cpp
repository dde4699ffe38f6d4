// quorvia-cli play through SDL's dummy driver: a playlist plays its entries in order and
// skips the one that does not load; the exit status tells a missing sound device from a
// song that does not load.
#include <gtest/gtest.h>

#include "playlist/playlist.h"
#include "tests/mod_fixture.h"
#include "tests/test_support.h"

#ifdef QV_CLI_PATH
namespace quorvia {
namespace {

// One pattern at speed 1: 64 ticks, about 1.3 s.
std::vector<uint8_t> shortSong(const std::string& title) {
    test::ModFixture desc;
    desc.title = title;
    desc.samples = {{"tone", 32, 0, 64, 0, 32, std::vector<int8_t>(64, 40)}};
    desc.patterns[0].resize(64 * 4);
    desc.patterns[0][0] = {428, 1, 0x0F, 1};
    return test::buildMod(desc);
}

TEST(CliPlay, PlaylistPlaysEntriesInOrderAndSkipsBrokenOnes) {
    test::TempFile first(shortSong("first"), "first.mod");
    test::TempFile broken(std::vector<uint8_t>(200, 1), "broken.mod");
    test::TempFile second(shortSong("second"), "second.mod");
    test::TempDir dir;
    Playlist list;
    for (const auto* f : {&first, &broken, &second})
        ASSERT_NE(list.addEntry(f->path().filename().string(), f->dir().string()), nullptr);
    auto listPath = dir.path() / "songs.qvl";
    ASSERT_TRUE(list.write(listPath));

    auto run = test::runCli("play " + listPath.string(), "SDL_AUDIODRIVER=dummy");
    EXPECT_EQ(run.status, 1) << run.out;  // the broken entry is reported
    auto a = run.out.find("[1/3]");
    auto b = run.out.find("[3/3]");
    ASSERT_NE(a, std::string::npos) << run.out;
    ASSERT_NE(b, std::string::npos) << run.out;
    EXPECT_LT(a, b);
    EXPECT_NE(run.out.find("(first)"), std::string::npos);
    EXPECT_NE(run.out.find("(second)"), std::string::npos);
}

TEST(CliPlay, ExitStatusTellsAMissingSoundDeviceFromABadSong) {
    test::TempFile song(shortSong("tone"), "tone.mod");
    auto noDevice = test::runCli("play " + song.path().string(), "SDL_AUDIODRIVER=nosuch");
    EXPECT_EQ(noDevice.status, 69) << noDevice.out;

    auto missing = test::runCli("play " + (song.dir() / "nosuch.mod").string(), "SDL_AUDIODRIVER=dummy");
    EXPECT_EQ(missing.status, 1) << missing.out;
}

}  // namespace
}  // namespace quorvia
#endif
