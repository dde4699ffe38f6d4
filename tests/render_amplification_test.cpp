#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "cli/output_options.h"
#include "cli/render_amplification.h"
#include "engine/player.h"
#include "mixer/null_output.h"
#include "tests/song_fixture.h"

// The command-line support library is built with the command-line tool.
#ifdef QV_CLI_PATH
namespace quorvia {
namespace {

// The largest magnitude in a render of the song with the given amplification.
int peakOf(const Module& module, const std::string& amplification) {
    cli::OutputOptions options;
    options.amplification = amplification;
    int peak = 0;
    NullOutput output([&](const int16_t* data, int frames) {
        for (int i = 0; i < frames * 2; ++i) peak = std::max(peak, std::abs(static_cast<int>(data[i])));
    });
    Player player(options.rate);
    cli::applyOutputOptions(player, options);
    player.setStopAtSongEnd(true);
    player.setOutput(&output);
    EXPECT_EQ(player.start(&module, false, 0), 0);
    runOffline(output);
    player.stop();
    return peak;
}

// Songs of one to eight channels striking a square wave together at several volumes: the
// choice is the loudest amplification whose render stays below full scale, and the next
// louder one reaches it.
TEST(RenderAmplification, LoudestSettingThatDoesNotClip) {
    const char* louder[] = {"x4", "x2", "none"};
    std::set<std::string> seen;
    for (unsigned channels : {1u, 2u, 4u, 8u}) {
        for (uint8_t volume : {uint8_t{40}, uint8_t{120}, uint8_t{255}}) {
            SCOPED_TRACE(std::to_string(channels) + " channels at volume " + std::to_string(volume));
            test::SongBuilder song(channels);
            song.pattern(0, 4).orders({0}).sample(1, 4000, 0, 0, volume);
            for (unsigned c = 0; c < channels; ++c) song.cell(0, 0, c, {49, 1, {}});
            auto module = song.take();
            std::string chosen = cli::loudestUnclippedAmplification(*module, cli::OutputOptions{}, 60);
            seen.insert(chosen);
            int index = static_cast<int>(std::find(std::begin(louder), std::end(louder), chosen) - std::begin(louder));
            ASSERT_LT(index, 3) << chosen;
            if (chosen != "none") {
                EXPECT_LT(peakOf(*module, chosen), 32767);
            }
            if (index > 0) {
                EXPECT_GE(peakOf(*module, louder[index - 1]), 32767);
            }
        }
    }
    EXPECT_EQ(seen.size(), 3u) << "the songs should call for every setting";
}

}  // namespace
}  // namespace quorvia
#endif
