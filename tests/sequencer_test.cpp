// Tick timing and the walk through rows and orders.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "engine/core/song_length.h"
#include "engine/classic/classic_engine.h"
#include "tests/song_fixture.h"

namespace quorvia {
namespace {

using test::CellFixture;
using test::Fx;
using test::SongBuilder;
using Position = std::pair<int, int>;
// Played positions are zero or above, so this pair cannot be mistaken for a real row.
constexpr Position kEnd{-1, -1};

// The row that starts after `from` in the trace, or kEnd when the song ended there.
Position nextAfter(const test::RowTrace& trace, Position from) {
    // Only the first visit to `from` counts, so a repeating song that returns to it later does not
    // change the answer. A trace cut off by its tick limit right on that row also gives kEnd,
    // which is why the order test checks trace.ended as well.
    for (size_t i = 0; i < trace.rows.size(); ++i)
        if (trace.rows[i] == from) return i + 1 < trace.rows.size() ? trace.rows[i + 1] : kEnd;
    // The pair returned here differs from kEnd, so a case that expects the song to end cannot
    // match on a row that was never reached.
    ADD_FAILURE() << "row " << from.first << "/" << from.second << " never played";
    return {-2, -2};
}

// At tempo 125 a tick lasts 5 sub-blocks, so 6250 of them hold 1250 ticks; tempo 32 gives 320 and
// tempo 255 gives 2550. Even at 255 a tick lasts about 2.45 sub-blocks, so one comparison per
// sub-block is enough to see every tick.
TEST(Sequencer, TicksComeAtTheTempoRate) {
    // 625 / tempo sub-blocks per tick: 6250 sub-blocks hold tempo x 10 ticks.
    for (int tempo : {32, 125, 255}) {
        SCOPED_TRACE(tempo);
        SongBuilder b;
        b.orders({0}).tempo(tempo).speed(1);
        auto song = b.take();
        // Repeat is on because the single pattern has 64 rows, which at one tick per row would run
        // out long before the 320 ticks of the slowest case.
        auto player = test::preparedPlayer(*song, true);
        int ticks = 0;
        for (int k = 0; k < 6250; ++k) {
            int rowBefore = player->getRow(), tickBefore = player->view().tick();
            player->advanceSubBlock();
            // With speed 1 the tick number stays at 0 while the row moves on, so the tick alone
            // would show no change.
            if (player->getRow() != rowBefore || player->view().tick() != tickBefore) ++ticks;
        }
        EXPECT_NEAR(ticks, tempo * 10, 1);
    }
}

struct OrderCase {
    std::string name;
    std::function<void(SongBuilder&)> build;
    bool repeat;
    Position from;
    Position expected;
};

TEST(Sequencer, BreaksJumpsMarkersAndSongEndChooseTheNextRow) {
    // The operand is read as two decimal digits: 0x12 means row 12, not 18, as the expected
    // positions below show.
    const Fx breakTo12{fx::kPatternBreak, 0x12};
    // Order n plays pattern n here, so a cell written to pattern 3 is met at order 3.
    auto tenOrders = [](SongBuilder& b) { b.orders({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}); };
    const std::vector<OrderCase> cases = {
        {"break continues at the next order", [&](SongBuilder& b) { tenOrders(b); b.cell(3, 5, 0, {0, 0, {breakTo12}}); },
         false, {3, 5}, {4, 12}},
        {"break on the last order with repeat", [&](SongBuilder& b) { tenOrders(b); b.cell(9, 5, 0, {0, 0, {breakTo12}}); },
         true, {9, 5}, {0, 12}},
        {"break on the last order with repeat ignores the restart position",
         [&](SongBuilder& b) {
             tenOrders(b);
             // A restart position of 3 would show up as order 3 in the result; the break still
             // leads to order 0, row 12.
             b.module().restartPosition = 3;
             b.cell(9, 5, 0, {0, 0, {breakTo12}});
         },
         true, {9, 5}, {0, 12}},
        {"break on the last order ends the song", [&](SongBuilder& b) { tenOrders(b); b.cell(9, 5, 0, {0, 0, {breakTo12}}); },
         false, {9, 5}, kEnd},
        {"backward jump ignored without repeat",
         [&](SongBuilder& b) { tenOrders(b); b.cell(5, 7, 1, {0, 0, {{fx::kPositionJump, 2}}}); }, false, {5, 7}, {5, 8}},
        {"backward jump taken with repeat",
         [&](SongBuilder& b) { tenOrders(b); b.cell(5, 7, 1, {0, 0, {{fx::kPositionJump, 2}}}); }, true, {5, 7}, {2, 0}},
        {"jump overrides the row of a break",
         [&](SongBuilder& b) {
             tenOrders(b);
             // The break sits in a later channel than the jump, yet its row 12 is dropped and
             // order 2 starts at row 0.
             b.cell(5, 7, 1, {0, 0, {{fx::kPositionJump, 2}}}).cell(5, 7, 2, {0, 0, {breakTo12}});
         },
         true, {5, 7}, {2, 0}},
        {"skip markers are stepped over", [](SongBuilder& b) { b.orders({0, 254, 1}); }, false, {0, 63}, {2, 0}},
        {"markers at the end with repeat lead to the restart position",
         [](SongBuilder& b) { b.orders({0, 1, 254}); b.module().restartPosition = 1; }, true, {1, 63}, {1, 0}},
        {"a jump lands on a skip marker as it is",
         [](SongBuilder& b) { b.orders({0, 254, 1}); b.cell(0, 5, 0, {0, 0, {{fx::kPositionJump, 1}}}); }, false,
         {0, 5}, {1, 0}},
        {"break row compared with the rows of the pattern just played",
         [](SongBuilder& b) {
             // The short pattern must exist before orders() runs, because orders() gives each
             // pattern that has no cells yet the default 64 rows.
             b.pattern(0, 32).orders({0, 1, 2});
             // Row 40 exists in pattern 1 but not in the 32 rows of pattern 0. The limit comes
             // from pattern 0, so order 1 is passed over and play goes on at order 2, row 0.
             b.cell(0, 3, 0, {0, 0, {{fx::kPatternBreak, 0x40}}});
         },
         false, {0, 3}, {2, 0}},
        {"break row beyond the next pattern starts it at row 0",
         [](SongBuilder& b) {
             b.pattern(1, 32).orders({0, 1});
             // Row 50 fits the 64 rows of pattern 0 but not the 32 of pattern 1, so this time the
             // next order is kept and only the row falls back to 0.
             b.cell(0, 3, 0, {0, 0, {{fx::kPatternBreak, 0x50}}});
         },
         false, {0, 3}, {1, 0}},
        {"jump past the last order ends the song",
         [](SongBuilder& b) { b.orders({0, 1, 2}); b.cell(1, 9, 3, {0, 0, {{fx::kPositionJump, 62}}}); }, false, {1, 9}, kEnd},
        {"jump past the last order with repeat restarts",
         [](SongBuilder& b) {
             b.orders({0, 1, 2});
             // Restarting at order 1 rather than 0 tells a return to the restart position apart
             // from a plain wrap to the start.
             b.module().restartPosition = 1;
             b.cell(2, 9, 3, {0, 0, {{fx::kPositionJump, 254}}});
         },
         true, {2, 9}, {1, 0}},
        {"last row of the last order ends the song", [](SongBuilder& b) { b.orders({0, 1}); }, false, {1, 63}, kEnd},
        {"last row with repeat goes to the restart position",
         [](SongBuilder& b) { b.orders({0, 1, 2}); b.module().restartPosition = 1; }, true, {2, 63}, {1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SongBuilder b;
        // One tick per row lets 2000 ticks cover 2000 rows, more than the 640 of the ten-order
        // songs. Repeating songs simply run into that limit.
        b.speed(1);
        c.build(b);
        // The song is declared before the player and so destroyed after it; prepare() is given
        // only its address.
        auto song = b.take();
        auto player = test::preparedPlayer(*song, c.repeat);
        auto trace = test::traceRows(*player, 2000);
        Position next = nextAfter(trace, c.from);
        EXPECT_EQ(next, c.expected) << "got " << next.first << "/" << next.second;
        if (c.expected == kEnd) {
            // kEnd alone could also mean that the trace ran out of ticks. A real end stops the
            // clock, with a phase step of 0, and leaves the order position inside the list.
            EXPECT_TRUE(trace.ended);
            EXPECT_EQ(player->view().phaseStep(), 0u);
            EXPECT_LT(player->getOrderPosition(), song->songLength);
        }
    }
}

TEST(Sequencer, PatternLoopRepeatsItsRows) {
    SongBuilder b;
    b.speed(1).orders({0});
    // Operand 0 marks row 8 as the loop start, and operand 2 on row 15 sends play back twice. Rows
    // 8 to 15 are heard three times in all, which adds 2 x 8 = 16 rows to the 64.
    b.cell(0, 8, 0, {0, 0, {{fx::kPatternLoop, 0}}}).cell(0, 15, 0, {0, 0, {{fx::kPatternLoop, 2}}});
    auto song = b.take();
    auto player = test::preparedPlayer(*song);
    auto trace = test::traceRows(*player);
    std::vector<int> rows;
    for (auto& p : trace.rows) rows.push_back(p.second);
    ASSERT_EQ(rows.size(), 64u + 16u);
    std::vector<int> expected;
    for (int r = 0; r <= 15; ++r) expected.push_back(r);
    for (int pass = 0; pass < 2; ++pass)
        for (int r = 8; r <= 15; ++r) expected.push_back(r);
    for (int r = 16; r < 64; ++r) expected.push_back(r);
    EXPECT_EQ(rows, expected);
}

TEST(Sequencer, PatternDelayLengthensTheRowOnce) {
    struct Case {
        int speed;
        int delay;
        int channelsWithDelay;
        // A delay d makes the row d + 1 times as long, and delays in several channels multiply: 6
        // x 3 = 18 for one channel, 6 x 3 x 3 = 54 for two. Four delays of 255 give 31 x 256^4,
        // beyond 32 bits, and the row is held to kMaxSpeed.
        int ticks;
    };
    // 31 x 10 = 310 ticks: a row longer than 256 ticks must not start over at tick 256.
    for (const Case& c : {Case{6, 2, 1, 18}, Case{6, 2, 2, 54}, Case{31, 9, 1, 310}, Case{31, 255, 4, Player::kMaxSpeed}}) {
        SCOPED_TRACE(testing::Message() << c.speed << " x " << c.delay);
        SongBuilder b;
        b.speed(c.speed).orders({0}).sample(1, 100, 0, 100);
        b.cell(0, 0, 0, {49, 1, {{fx::kNoteDelay, 0}}});
        for (int ch = 0; ch < c.channelsWithDelay; ++ch) b.cell(0, 1, ch, {49, 1, {{fx::kPatternDelay, uint8_t(c.delay)}}});
        auto song = b.take();
        auto player = test::preparedPlayer(*song);
        // Plays out row 0, so that the count below starts on tick 0 of the delayed row.
        for (int t = 0; t < c.speed; ++t) player->advanceTick();
        ASSERT_EQ(player->getRow(), 1);
        int ticks = 0;
        // The limit keeps a row that never ends from hanging the test; the tick count then fails
        // instead.
        while (player->getRow() == 1 && ticks < 1000000) {
            player->advanceTick();
            ++ticks;
            // The row's cell is taken in once, on tick 0.
            if (player->getRow() == 1 && ticks == 1) player->classicEngine()->channel(0).note = 0;
        }
        EXPECT_EQ(ticks, c.ticks);
        // The note was cleared after the first tick. Taking the cell in a second time would put 49
        // back.
        EXPECT_EQ(player->view().channel(0).note, 0) << "row start ran again during the long row";
        // The delay stretches this row only; the speed that later rows use must stay as it was.
        EXPECT_EQ(player->view().speed(), c.speed);
    }
}

TEST(Sequencer, NoteDelayTakesTheCellInOnItsTick) {
    // The row has the default 6 ticks, numbered 0 to 5. Delay 3 falls inside it, while delay 6
    // lies just past its last tick, so that note never arrives.
    for (int delay : {3, 6}) {
        SCOPED_TRACE(delay);
        SongBuilder b;
        b.orders({0}).sample(1, 100, 0, 100);
        b.cell(0, 0, 0, {49, 1, {{fx::kNoteDelay, uint8_t(delay)}}});
        auto song = b.take();
        auto player = test::preparedPlayer(*song);
        std::vector<int> notes;
        for (int t = 0; t < 6; ++t) {
            player->advanceTick();
            // Read after the tick has run, so entry t holds the note as tick t left it.
            notes.push_back(player->view().channel(0).note);
        }
        std::vector<int> expected(6, 0);
        // Delay 3 expects 0, 0, 0, 49, 49, 49. For delay 6 the loop has no passes and all entries
        // stay 0.
        for (int t = delay; t < 6; ++t) expected[t] = 49;
        EXPECT_EQ(notes, expected);
    }
}

TEST(Sequencer, SpeedAndTempoFromEffect0F) {
    struct Case {
        uint8_t operand;
        int speed;
        int tempo;
    };
    // Operands 31 and 32 stand on either side of the split between speed and tempo. Operand 0
    // changes neither, leaving the builder's 6 and 125.
    for (const Case& c : {Case{0, 6, 125}, Case{31, 31, 125}, Case{32, 6, 32}}) {
        SongBuilder b;
        b.orders({0}).cell(0, 0, 2, {0, 0, {{fx::kSetSpeedTempo, c.operand}}});
        auto song = b.take();
        auto player = test::preparedPlayer(*song);
        player->advanceTick();
        EXPECT_EQ(player->view().speed(), c.speed) << int(c.operand);
        EXPECT_EQ(player->view().tempo(), c.tempo) << int(c.operand);
    }
}

// Songs whose header or effects would stop the clock, hang a row or walk off the order
// list still play and end.
TEST(Sequencer, DegenerateSongsStillEnd) {
    struct Case {
        std::string name;
        std::function<void(SongBuilder&)> build;
        bool repeat;
        // True when no order can be played, so the song has ended right after prepare(), before
        // the first tick.
        bool endsAtOnce;
    };
    const std::vector<Case> cases = {
        {"only skip markers", [](SongBuilder& b) { b.orders({254, 254, 254}); }, false, true},
        {"only skip markers with repeat", [](SongBuilder& b) { b.orders({254, 254}); }, true, true},
        {"no orders", [](SongBuilder& b) { b.orders({}); }, false, true},
        {"initial speed 0", [](SongBuilder& b) { b.orders({0}).speed(0); }, false, false},
        {"initial tempo 0", [](SongBuilder& b) { b.orders({0}).tempo(0); }, false, false},
        {"tempo effect 0", [](SongBuilder& b) { b.orders({0}).cell(0, 0, 0, {0, 0, {{fx::kSetTempo, 0}}}); }, false, false},
        {"pattern delays in every channel", [](SongBuilder& b) {
             // The delays sit on the last row, so the song can end only once this row does.
             // Unlimited, it would last 6 x 256^4 ticks.
             b.orders({0});
             for (unsigned ch = 0; ch < 4; ++ch) b.cell(0, 63, ch, {0, 0, {{fx::kPatternDelay, 255}}});
         }, false, false},
        {"restart position on markers with repeat", [](SongBuilder& b) {
             b.orders({0, 254, 254});
             // The restart position points at a marker with nothing but markers after it, so the
             // song ends even though repeat is on.
             b.module().restartPosition = 1;
         }, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SongBuilder b;
        c.build(b);
        auto song = b.take();
        auto player = test::preparedPlayer(*song, c.repeat);
        EXPECT_EQ(player->hasSongEnded(), c.endsAtOnce);
        // The limit leaves room for a row stretched as far as the player allows.
        auto trace = test::traceRows(*player, 5'000'000);
        EXPECT_TRUE(trace.ended);
        // measureSongDuration takes no repeat flag, so it is compared only with the cases played
        // without repeat.
        if (!c.repeat) {
            EXPECT_TRUE(measureSongDuration(*song, 7200.0, kDefaultPlaybackRules).ends);
        }
    }
}

// Patterns without cells (orders the loader did not fill, jumps to them) read as empty
// rows; nothing outside stored cells is read.
TEST(Sequencer, PatternsWithoutCellsPlayAsEmptyRows) {
    SongBuilder b;
    b.orders({0, 1, 2}).sample(1, 100);
    b.cell(0, 4, 0, {49, 1, {{fx::kPositionJump, 2}}});
    b.cell(1, 0, 0, {49, 1, {}});
    auto song = b.take();
    // Take the cells away after loading, as a damaged model might have them.
    Module& m = *song;
    // This must follow take(), whose finishing step sees the song while it is still whole.
    m.patterns[2].data.reset();
    m.orders[1] = 200;  // never stored
    auto player = test::preparedPlayer(m, false);
    auto trace = test::traceRows(*player);
    EXPECT_TRUE(trace.ended);
    EXPECT_EQ(nextAfter(trace, {0, 4}), Position(2, 0));
    EXPECT_EQ(trace.rows.back(), Position(2, 63));

    // Starting at order 1 leaves out pattern 0 and its jump. Both remaining orders lack cells and
    // count as 64 rows each, 128 in all.
    player->reset(1);
    trace = test::traceRows(*player);
    EXPECT_EQ(trace.rows.size(), 128u);
}

}  // namespace
}  // namespace quorvia
