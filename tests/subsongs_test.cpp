// The songs inside one module: found by walking the order list as playback does, each
// with its start and length, and played from its start to its own end.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "engine/core/subsongs.h"
#include "module/format_detect.h"
#include "module/pattern_cell.h"
#include "tests/it_fixture.h"
#include "tests/render_check.h"
#include "tests/song_fixture.h"
#include "tests/test_support.h"

namespace quorvia {
namespace {

constexpr double kRowSeconds = 6 * 0.02;  // speed 6, tempo 125
constexpr int kRows = 8;

// The patterns the order lists below name, all 8 rows long.
enum PatternKind : uint8_t {
    kNotes = 0,    // a note on row 0
    kEmpty = 1,    // no note at all
    kJumpTo3 = 2,  // a note, and a jump to order 3 on its last row
    kJumpTo0 = 3,  // a note, and a jump back to order 0 on its last row
};

// An Impulse Tracker song (its order list keeps end markers 255 and skip markers 254).
std::vector<uint8_t> itSongBytes(const std::vector<uint8_t>& orders) {
    test::ItFixture desc;
    desc.orders = orders;
    test::ItSampleFixture s;
    s.flags = 0x11;  // data, loop
    s.length = 100;
    s.loopEnd = 100;
    s.data.assign(100, 0x40);
    desc.samples = {s};
    auto pattern = [](bool note, int jump) {
        test::ItPatternFixture p;
        p.rows = kRows;
        for (int r = 0; r < kRows; ++r) {
            if (r == 0 && note) p.packed.insert(p.packed.end(), {0x81, 0x03, 60, 1});
            if (r == kRows - 1 && jump >= 0) p.packed.insert(p.packed.end(), {0x82, 0x08, 2, static_cast<uint8_t>(jump)});
            p.packed.push_back(0);
        }
        return p;
    };
    desc.patterns = {pattern(true, -1), pattern(false, -1), pattern(true, 3), pattern(true, 0)};
    return test::buildIt(desc);
}

QV_FUZZ_SEED("module/it-subsongs") { return itSongBytes({kNotes, 255, kJumpTo3, kEmpty, 255, kNotes, kJumpTo0}); }

std::unique_ptr<Module> itSong(const std::vector<uint8_t>& orders) {
    auto m = std::make_unique<Module>();
    EXPECT_EQ(loadModule(*m, itSongBytes(orders)), 0);
    return m;
}

struct Expected {
    int startOrder;
    int rows;
};

void expectSongs(const Module& m, PlaybackRules rules, const std::vector<Expected>& expected) {
    SCOPED_TRACE(rules == PlaybackRules::Classic ? "classic rules" : "tracker rules");
    const std::vector<Subsong> songs = findSubsongs(m, rules);
    ASSERT_EQ(songs.size(), expected.size());
    for (size_t i = 0; i < songs.size(); ++i) {
        SCOPED_TRACE("song " + std::to_string(i + 1));
        EXPECT_EQ(songs[i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(songs[i].startOrder, expected[i].startOrder);
        ASSERT_TRUE(songs[i].duration.ends);
        EXPECT_NEAR(songs[i].duration.seconds, expected[i].rows * kRowSeconds, 0.01 * expected[i].rows * kRowSeconds);
        // Played from its start, it ends at its own end: as long as found.
        const test::RenderResult r = test::renderOnce(m, 44100, 60.0, songs[i].startOrder, rules);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(static_cast<uint64_t>(r.frames), songs[i].duration.frames44100);
    }
}

TEST(Subsongs, FoundFromTheOrderList) {
    struct Case {
        const char* name;
        std::vector<uint8_t> orders;
        std::vector<Expected> songs;  // under both rule sets (an IT song plays by its tracker's)
    };
    const Case cases[] = {
        {"one song", {kNotes, kNotes, 255}, {{0, 16}}},
        {"an end marker between two sections", {kNotes, 255, kNotes, kNotes}, {{0, 8}, {2, 16}}},
        {"a jump into the second section", {kNotes, kJumpTo3, kNotes, kNotes}, {{0, 24}, {2, 16}}},
        {"a section without notes is no song", {kNotes, 255, kEmpty, kEmpty, 255, kNotes}, {{0, 8}, {5, 8}}},
        {"the first section without notes", {kEmpty, 255, kNotes}, {{2, 8}}},
        {"an empty first section", {255, kNotes, 255, kNotes}, {{1, 8}, {3, 8}}},
        {"markers before a section", {kNotes, 255, 255, 254, kNotes, 255, 255}, {{0, 8}, {4, 8}}},
        {"no notes anywhere: the song at order 0", {kEmpty, kEmpty}, {{0, 16}}},
        {"a jump back ends the first song", {kNotes, kJumpTo0, kNotes, kNotes}, {{0, 16}, {2, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = itSong(c.orders);
        expectSongs(*m, PlaybackRules::Tracker, c.songs);
        expectSongs(*m, PlaybackRules::Classic, c.songs);
    }
}

TEST(Subsongs, FirstSongKeepsItsLengthAndOrders) {
    // The orders behind the first end marker are kept, but the first song is what it was.
    auto m = itSong({kNotes, kNotes, 255, kNotes, 255, 255});
    EXPECT_EQ(m->songLength, 2);
    EXPECT_EQ(m->orderListLength, 4);
    EXPECT_EQ(m->orders[2], kOrderEndMarker);
    EXPECT_TRUE(m->endsSongAt(2));
    EXPECT_FALSE(m->endsSongAt(3));
    EXPECT_TRUE(m->endsSongAt(4));
    EXPECT_EQ(measureSongDuration(*m, 7200.0, kDefaultPlaybackRules).frames44100, findSubsongs(*m, kDefaultPlaybackRules)[0].duration.frames44100);
}

// A song of the classic formats, built in memory: orders 0, `second`, 0, 0 of 8-row
// patterns with a note each; pattern 1 ends with a jump to order 3, pattern 2 with a jump
// back to order 0.
std::unique_ptr<Module> classicSong(uint8_t second) {
    test::SongBuilder b;
    b.sample(1, 100, 0, 100);
    for (unsigned p = 0; p < 3; ++p) b.pattern(p, kRows).cell(p, 0, 0, {49, 1, {}});
    b.cell(1, kRows - 1, 1, {0, 0, {{fx::kPositionJump, 3}}});
    b.cell(2, kRows - 1, 1, {0, 0, {{fx::kPositionJump, 0}}});
    b.orders({0, second, 0, 0});
    return b.take();
}

TEST(Subsongs, JumpsInASongOfTheClassicFormats) {
    // A jump on to order 3: order 2 starts a song, under both rule sets.
    auto forward = classicSong(1);
    for (PlaybackRules rules : {PlaybackRules::Classic, PlaybackRules::Tracker})
        expectSongs(*forward, rules, {{0, 24}, {2, 16}});

    // A jump back to order 0: the tracker rules end the first song there, so the orders
    // after it are a second one; the classic rules play a song once past a jump back, so
    // they find one song.
    auto back = classicSong(2);
    expectSongs(*back, PlaybackRules::Tracker, {{0, 16}, {2, 16}});
    expectSongs(*back, PlaybackRules::Classic, {{0, 32}});
}

// Songs of the Debian corpus that hold several: behind end markers (gltron, pachi), or
// past the jumps back that end the songs before them (tecnoballz, kollaps-tron; these are
// found by the tracker rules, which follow such jumps). The start orders another widely used
// player gives, and its lengths (within 0.5 %); a length of 0 is not compared (a song that
// runs on into rows of an earlier song, where the other player ends it: Quorvia plays on
// until the song itself would repeat, as playback from that order does).
TEST(Subsongs, CorpusSongsAsAnotherPlayerFindsThem) {
    const auto dir = test::corpusDir();
    if (!dir) GTEST_SKIP() << "no corpus";
    struct Song {
        const char* path;
        std::vector<std::pair<int, double>> songs;  // start order, seconds
    };
    const Song songs[] = {
        {"gltron/song_revenge_of_cats.it",
         {{0, 291.929}, {72, 63.936}, {95, 3.552}, {97, 7.141}, {100, 3.551}, {102, 10.656}}},
        {"pachi-data/credits.s3m", {{0, 131.980}, {20, 7.680}}},
        {"pachi-data/stage1.s3m", {{0, 46.639}, {10, 5.120}}},
        {"pachi-data/stage4.s3m", {{0, 143.359}, {29, 5.120}}},
        {"freedroid-data/kollaps-tron.mod", {{0, 222.720}, {29, 38.139}}},
        {"tecnoballz-data/area1-game.mod", {{0, 84.480}, {11, 87.840}, {23, 8.959}, {24, 70.399}}},
        {"tecnoballz-data/area2-game.mod", {{0, 95.999}, {15, 74.239}, {22, 8.959}, {23, 0}}},
        {"tecnoballz-data/area3-game.mod", {{0, 111.360}, {15, 108.800}, {29, 70.399}}},
        {"tecnoballz-data/area4-game.mod", {{0, 83.580}, {11, 84.480}, {18, 8.959}, {19, 0}}},
        {"tecnoballz-data/area5-game.mod", {{0, 89.659}, {15, 96.879}, {30, 8.959}, {31, 70.399}}},
        {"tecnoballz-data/gardien-go.mod", {{0, 83.199}, {13, 6.399}}},
    };
    for (const Song& song : songs) {
        SCOPED_TRACE(song.path);
        const auto path = *dir / song.path;
        if (!std::filesystem::exists(path)) continue;
        auto m = std::make_unique<Module>();
        ASSERT_EQ(loadModule(*m, path), 0);
        const std::vector<Subsong> found = findSubsongs(*m, PlaybackRules::Tracker);
        ASSERT_EQ(found.size(), song.songs.size());
        for (size_t i = 0; i < found.size(); ++i) {
            EXPECT_EQ(found[i].startOrder, song.songs[i].first);
            if (song.songs[i].second > 0) {
                EXPECT_NEAR(found[i].duration.seconds, song.songs[i].second, 0.005 * song.songs[i].second);
            }
        }
    }
}

#ifdef QV_CLI_PATH
// info and dump list the songs; render, play and snapshot take one by its number, and
// render writes every one into a file of its own.
TEST(Subsongs, CommandLine) {
    using test::runCli;
    test::TempDir dir;
    test::TempFile song(itSongBytes({kNotes, 255, kNotes, kNotes}), "two.it");
    const std::string file = song.path().string();
    auto m = itSong({kNotes, 255, kNotes, kNotes});
    const std::vector<Subsong> found = findSubsongs(*m, kDefaultPlaybackRules);
    ASSERT_EQ(found.size(), 2u);

    test::CliResult info = runCli("info --json " + file);
    ASSERT_EQ(info.status, 0);
    const nlohmann::json j = nlohmann::json::parse(info.out);
    ASSERT_EQ(j["subsongs"].size(), 2u);
    EXPECT_EQ(j["subsongs"][1]["number"], 2);
    EXPECT_EQ(j["subsongs"][1]["startOrder"], 2);
    EXPECT_DOUBLE_EQ(j["subsongs"][1]["durationSeconds"].get<double>(), found[1].duration.seconds);
    EXPECT_DOUBLE_EQ(j["durationSeconds"].get<double>(), found[0].duration.seconds);
    const std::string text = runCli("info " + file).out;
    EXPECT_NE(text.find("  Subsongs:             2\n    1: order 0, 0:00 (0.9"), std::string::npos) << text;
    EXPECT_NE(text.find("    2: order 2, 0:01 (1.9"), std::string::npos) << text;

    const nlohmann::json dump = nlohmann::json::parse(runCli("dump " + file).out);
    EXPECT_EQ(dump["subsongs"], j["subsongs"]);
    EXPECT_EQ(dump["orders"], nlohmann::json::parse("[0]"));
    EXPECT_EQ(dump["orderList"], nlohmann::json::parse("[0,255,0,0]"));

    // Raw PCM: 4 bytes a frame, as long as info says.
    auto framesOf = [](const std::filesystem::path& p) { return std::filesystem::file_size(p) / 4; };
    const std::string second = (dir.path() / "second.raw").string();
    ASSERT_EQ(runCli("render --subsong 2 -o " + second + " " + file).status, 0);
    EXPECT_EQ(framesOf(second), found[1].duration.frames44100);
    ASSERT_EQ(runCli("render --all-subsongs -o " + (dir.path() / "all.raw").string() + " " + file).status, 0);
    EXPECT_EQ(framesOf(dir.path() / "all.1.raw"), found[0].duration.frames44100);
    EXPECT_EQ(framesOf(dir.path() / "all.2.raw"), found[1].duration.frames44100);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "all.raw"));
    // In a batch, each song's files are named as the batch names the song's one file.
    const std::filesystem::path batch = dir.path() / "batch";
    ASSERT_EQ(runCli("render --all-subsongs -d " + batch.string() + " " + file).status, 0);
    EXPECT_TRUE(std::filesystem::exists(batch / "two.1.wav"));
    EXPECT_TRUE(std::filesystem::exists(batch / "two.2.wav"));
    EXPECT_FALSE(std::filesystem::exists(batch / "two.wav"));
    EXPECT_GT(std::filesystem::file_size(batch / "two.2.wav"), std::filesystem::file_size(batch / "two.1.wav"));
    EXPECT_EQ(runCli("render --all-subsongs -d " + batch.string() + " " + file).status, 1) << "not overwritten";
    EXPECT_EQ(runCli("render --all-subsongs --force -d " + batch.string() + " " + file).status, 0);

    // A number the song does not have is an error, and writes nothing.
    const std::string third = (dir.path() / "third.raw").string();
    EXPECT_EQ(runCli("render --subsong 3 -o " + third + " " + file).status, 1);
    EXPECT_FALSE(std::filesystem::exists(third));
    EXPECT_NE(runCli("render --subsong 0 -o " + third + " " + file).status, 0);
    EXPECT_EQ(runCli("play --subsong 3 " + file, "SDL_AUDIODRIVER=dummy").status, 1);
    EXPECT_EQ(runCli("snapshot --subsong 3 -o " + (dir.path() / "s.bmp").string() + " " + file).status, 1);
    EXPECT_EQ(runCli("snapshot --subsong 2 -o " + (dir.path() / "s.bmp").string() + " " + file).status, 0);
}
#endif

}  // namespace
}  // namespace quorvia
