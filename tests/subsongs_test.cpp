// The songs inside one module: found by walking the order list as playback does, each
// with its start and length, and played from its start to its own end.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/subsongs.h"
#include "module/format_detect.h"
#include "module/pattern_cell.h"
#include "tests/it_fixture.h"
#include "tests/render_check.h"
#include "tests/song_fixture.h"

namespace quorvia {
namespace {

constexpr double kRowSeconds = 6 * 0.02;  // speed 6, tempo 125
constexpr int kRows = 8;

// The patterns the order lists below name, all 8 rows long.
enum PatternKind : uint8_t {
    kNotes = 0,    // a note on row 0
    kEmpty = 1,    // no note at all
    kJumpTo3 = 2,  // a note, and a jump to order 3 on its last row
};

// An Impulse Tracker song (its order list keeps end markers 255 and skip markers 254).
std::unique_ptr<Module> itSong(const std::vector<uint8_t>& orders) {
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
    desc.patterns = {pattern(true, -1), pattern(false, -1), pattern(true, 3)};
    auto m = std::make_unique<Module>();
    EXPECT_EQ(loadModule(*m, test::buildIt(desc)), 0);
    return m;
}

struct Expected {
    int startOrder;
    int rows;
};

void expectSongs(const Module& m, const std::vector<Expected>& expected) {
    const std::vector<Subsong> songs = findSubsongs(m);
    ASSERT_EQ(songs.size(), expected.size());
    for (size_t i = 0; i < songs.size(); ++i) {
        SCOPED_TRACE("song " + std::to_string(i + 1));
        EXPECT_EQ(songs[i].number, static_cast<int>(i) + 1);
        EXPECT_EQ(songs[i].startOrder, expected[i].startOrder);
        ASSERT_TRUE(songs[i].duration.ends);
        EXPECT_NEAR(songs[i].duration.seconds, expected[i].rows * kRowSeconds, 0.01 * expected[i].rows * kRowSeconds);
        // Played from its start, it ends at its own end: as long as found.
        const test::RenderResult r = test::renderOnce(m, 44100, 60.0, songs[i].startOrder);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(static_cast<uint64_t>(r.frames), songs[i].duration.frames44100);
    }
}

TEST(Subsongs, FoundFromTheOrderList) {
    struct Case {
        const char* name;
        std::vector<uint8_t> orders;
        std::vector<Expected> songs;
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = itSong(c.orders);
        expectSongs(*m, c.songs);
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
    EXPECT_EQ(measureSongDuration(*m).frames44100, findSubsongs(*m)[0].duration.frames44100);
}

TEST(Subsongs, ClassicRulesFollowAForwardJump) {
    // A song of the classic rules: pattern 1 jumps to order 3, so order 2 starts a song.
    test::SongBuilder b;
    b.sample(1, 100, 0, 100);
    for (unsigned p = 0; p < 2; ++p) b.pattern(p, kRows).cell(p, 0, 0, {49, 1, {}});
    b.cell(1, kRows - 1, 1, {0, 0, {{fx::kPositionJump, 3}}});
    b.orders({0, 1, 0, 0});
    auto m = b.take();
    expectSongs(*m, {{0, 24}, {2, 16}});
}

}  // namespace
}  // namespace quorvia
