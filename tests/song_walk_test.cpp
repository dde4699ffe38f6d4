// The tracker rules' clock and order walk: ticks of exactly 2.5 / tempo seconds at any
// rate, every jump followed, and the song's end where it would come back to a row it
// has played; the walk that song lengths come from, and a render that lasts what it says.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/player.h"
#include "engine/core/song_walk.h"
#include "engine/core/tick_clock.h"
#include "mixer/null_output.h"
#include "module/loaders/loaders.h"
#include "tests/mod_fixture.h"
#include "tests/test_support.h"
#include "tests/truncation_check.h"

namespace quorvia {
namespace {

constexpr int kRows = 64;
// A row at speed 6 and tempo 125 at 44100 Hz: 6 ticks of exactly 882 frames.
constexpr uint64_t kRowFrames = 6 * 882;

TEST(TickClock, TicksStartWithinAFrameOfTheirExactTimeForTenMinutes) {
    for (int rate : {8000, 11025, 22050, 44100, 48000, 96000}) {
        for (int tempo = 32; tempo <= 255; ++tempo) {
            TickClock clock(rate, TickRounding::Carried);
            const double exact = rate * 2.5 / tempo;
            const auto ticks = static_cast<uint64_t>(600.0 / (2.5 / tempo));
            uint64_t frame = 0;
            bool lengthsWhole = true;
            for (uint64_t n = 1; n <= ticks; ++n) {
                const uint32_t length = clock.nextTick(tempo);
                lengthsWhole &= length == static_cast<uint32_t>(exact) || length == static_cast<uint32_t>(exact) + 1;
                frame += length;
            }
            ASSERT_TRUE(lengthsWhole) << rate << " Hz, tempo " << tempo;
            ASSERT_NEAR(static_cast<double>(frame), static_cast<double>(ticks) * exact, 1.0) << rate << " Hz, tempo " << tempo;
        }
    }
}

TEST(TickClock, DroppedRoundingGivesEveryTickItsWholeFrames) {
    for (auto [rate, tempo, frames] : {std::tuple{44100, 125, 882u}, {44100, 130, 848u}, {48000, 33, 3636u}, {8000, 255, 78u}}) {
        TickClock clock(rate, TickRounding::Dropped);
        for (int n = 0; n < 100; ++n) ASSERT_EQ(clock.nextTick(tempo), frames) << rate << " Hz, tempo " << tempo;
    }
}

// A MOD of `orders` over patterns of kRows rows, 4 channels; `edit` puts effects in.
std::unique_ptr<Module> modSong(std::vector<uint8_t> orders, unsigned patterns,
                                const std::function<void(std::vector<std::vector<test::ModNote>>&)>& edit) {
    test::ModFixture desc;
    desc.songLength = static_cast<unsigned>(orders.size());
    desc.orders = std::move(orders);
    desc.patterns.assign(patterns, std::vector<test::ModNote>(kRows * 4));
    test::ModSampleFixture sample;
    sample.lengthWords = 4000;
    sample.data.assign(8000, 64);
    desc.samples = {sample};
    if (edit) edit(desc.patterns);
    auto module = test::expectBytesLoad(loadMod, test::buildMod(desc));
    return module;
}

test::ModNote& at(std::vector<std::vector<test::ModNote>>& p, unsigned pattern, unsigned row, unsigned channel) {
    return p[pattern][row * 4 + channel];
}

TEST(SongWalk, TrackerRulesFollowEveryJumpAndEndWhereTheSongWouldRepeat) {
    using Patterns = std::vector<std::vector<test::ModNote>>;
    struct Case {
        std::string name;
        std::vector<uint8_t> orders;
        std::function<void(Patterns&)> edit;
        int trackerRows;  // rows played once under the tracker rules
        int classicRows;  // and under the classic rules
        bool loopsBack;   // the tracker walk ends on a row it played
        int endOrder, endRow;
    };
    const std::vector<Case> cases = {
        {"a straight run ends past the last order", {0, 1}, nullptr, 2 * kRows, 2 * kRows, false, 1, kRows - 1},
        {"a backward jump from the middle of a pattern",
         {0, 1, 2},
         [](Patterns& p) { at(p, 1, 7, 0) = {0, 0, 0xB, 0}; },
         kRows + 8, 3 * kRows, true, 0, 0},
        {"a song that loops to order 0 at its end",
         {0, 1},
         [](Patterns& p) { at(p, 1, kRows - 1, 0) = {0, 0, 0xB, 0}; },
         2 * kRows, 2 * kRows, true, 0, 0},
        {"a pattern loop plays its rows again and does not end the song",
         {0},
         [](Patterns& p) {
             at(p, 0, 2, 1) = {0, 0, 0xE, 0x60};
             at(p, 0, 5, 1) = {0, 0, 0xE, 0x62};  // rows 2..5 three times
         },
         kRows + 8, kRows + 8, false, 0, kRows - 1},
        {"a jump into the middle of a pattern, back onto a row played",
         {0, 1},
         [](Patterns& p) {
             at(p, 0, 7, 0) = {0, 0, 0xD, 0x04};  // order 1 from row 4
             at(p, 1, 9, 0) = {0, 0, 0xB, 0};
             at(p, 1, 9, 1) = {0, 0, 0xD, 0x02};  // order 0 row 2
         },
         8 + 6, 8 + 6, true, 0, 2},
        {"a jump into the middle of a pattern, onto rows not yet played",
         {0, 1},
         [](Patterns& p) {
             at(p, 0, 3, 0) = {0, 0, 0xB, 1};
             at(p, 0, 3, 1) = {0, 0, 0xD, 0x08};  // order 1 row 8
             at(p, 1, kRows - 1, 0) = {0, 0, 0xB, 0};
             at(p, 1, kRows - 1, 1) = {0, 0, 0xD, 0x05};  // order 0 row 5: not played yet
         },
         // 0:0-3, 1:8-63, 0:5-63, 1:0-7, then row 8 of order 1 again. The classic rules
         // take the break before the jump, and end at the second one.
         4 + 56 + 59 + 8, 4 + 56, true, 1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = modSong(c.orders, 3, c.edit);
        ASSERT_TRUE(m);
        const SongWalk tracker = walkSong(*m, 0, 600.0, PlaybackRules::Tracker);
        ASSERT_TRUE(tracker.duration.ends);
        EXPECT_EQ(tracker.duration.frames44100, static_cast<uint64_t>(c.trackerRows) * kRowFrames);
        EXPECT_EQ(tracker.loopsBack, c.loopsBack);
        EXPECT_EQ(tracker.endOrder, c.endOrder);
        EXPECT_EQ(tracker.endRow, c.endRow);
        const SongWalk classic = walkSong(*m, 0, 600.0, PlaybackRules::Classic);
        ASSERT_TRUE(classic.duration.ends);
        // The classic clock: a tick every 625 / 125 sub-blocks of 176 frames.
        EXPECT_NEAR(static_cast<double>(classic.duration.frames44100), c.classicRows * 6.0 * 5 * 176, 2 * 176.0);
        // Repeating, the song plays on.
        EXPECT_FALSE(walkSong(*m, {.rules = PlaybackRules::Tracker, .maxSeconds = 60.0, .repeat = true}).duration.ends);
    }
}

TEST(SongWalk, ReportsTheOrdersAndRowsPlayedFromAStartOrder) {
    // Orders 0 1 2 3: order 1 jumps to 3, so order 2 is only reached from itself; 3 goes
    // back to 1.
    auto m = modSong({0, 1, 2, 3}, 4, [](std::vector<std::vector<test::ModNote>>& p) {
        at(p, 1, kRows - 1, 0) = {0, 0, 0xB, 3};
        at(p, 3, 5, 0) = {0, 0, 0xB, 1};
    });
    ASSERT_TRUE(m);
    const SongWalk first = walkSong(*m, 0);
    EXPECT_EQ(first.played, (std::vector<bool>{true, true, false, true}));
    EXPECT_TRUE(first.loopsBack);
    EXPECT_TRUE(first.rowPlayed(3, 5));
    EXPECT_FALSE(first.rowPlayed(3, 6));
    EXPECT_EQ(first.orderStart[3], 2.0 * kRowFrames * kRows / 44100.0);
    EXPECT_EQ(first.duration.frames44100, (2 * kRows + 6) * kRowFrames);

    const SongWalk fromTwo = walkSong(*m, 2);
    EXPECT_EQ(fromTwo.played, (std::vector<bool>{false, true, true, true}));
    EXPECT_EQ(fromTwo.orderStart[2], 0.0);
    // 2, 3 to its jump, 1, and 3 again: its row 0 was played.
    EXPECT_EQ(fromTwo.duration.frames44100, (kRows + 6 + kRows) * kRowFrames);
    EXPECT_TRUE(fromTwo.loopsBack);
    EXPECT_EQ(fromTwo.endOrder, 3);
    EXPECT_EQ(fromTwo.endRow, 0);
}

// Plays the song once through the mixer at `rate` with neither ramps nor interpolation.
std::vector<int16_t> render(const Module& m, int rate, PlaybackRules rules, uint64_t& frames) {
    std::vector<int16_t> pcm;
    NullOutput output([&](const int16_t* data, int n) { pcm.insert(pcm.end(), data, data + 2 * n); });
    auto player = std::make_unique<Player>(rate);
    player->setBufferSize(30);
    player->setPlaybackRules(rules);
    player->interpolation = Interpolation::None;
    player->volumeRamping = false;
    player->setStopAtSongEnd(true);
    player->setOutput(&output);
    output.setFrameLimit(static_cast<int64_t>(120.0 * rate));
    EXPECT_EQ(player->start(&m, false, 0), 0);
    runOffline(output);
    frames = pcm.size() / 2;
    player->stop();
    return pcm;
}

TEST(TrackerClock, NotesStartOnTheirTicksExactFrameAndARenderLastsWhatTheWalkSays) {
    for (int tempo : {32, 125, 131, 255}) {
        auto m = modSong({0}, 1, [tempo](std::vector<std::vector<test::ModNote>>& p) {
            at(p, 0, 0, 0) = {0, 0, 0xF, static_cast<unsigned>(tempo)};
            at(p, 0, 0, 1) = {0, 0, 0xF, 3};  // speed 3
            at(p, 0, 5, 0) = {test::modPeriodOfNote(49), 1, 0, 0};
        });
        ASSERT_TRUE(m);
        for (int rate : {11025, 22050, 44100}) {
            SCOPED_TRACE(testing::Message() << "tempo " << tempo << ", " << rate << " Hz");
            uint64_t frames = 0;
            const std::vector<int16_t> pcm = render(*m, rate, PlaybackRules::Tracker, frames);
            size_t onset = 0;
            while (onset < pcm.size() / 2 && pcm[2 * onset] == 0 && pcm[2 * onset + 1] == 0) ++onset;
            // Row 5 starts with tick 15.
            const double exact = 15 * rate * 2.5 / tempo;
            EXPECT_NEAR(static_cast<double>(onset), exact, 1.0);
            const SongWalk walk = walkSong(*m, 0, 600.0, PlaybackRules::Tracker);
            EXPECT_NEAR(static_cast<double>(frames),
                        static_cast<double>(walk.duration.frames44100) * rate / 44100.0, 2.0);
            if (rate == 44100) {
                EXPECT_EQ(frames, walk.duration.frames44100);
            }
        }
    }
}

}  // namespace
}  // namespace quorvia
