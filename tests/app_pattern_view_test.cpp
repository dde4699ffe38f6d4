/*
 * Checks the pattern display against what is heard. A PlaybackClock read from the player goes to
 * HeardPosition, which works out the order, row, tick and channel levels the listener has reached,
 * behind what the player has already mixed. PatternViewModel turns a row into text lines and does
 * the scroll, mute and solo arithmetic, and cellText prints single cells. The fixture's
 * oneBuffer() moves playback on, so the playing tests alternate between running a buffer and
 * looking at the result.
 */
#include <gtest/gtest.h>

#include "app/pattern_view.h"
#include "engine/core/player.h"
#include "module/pattern_cell.h"
#include "module/pattern_notation.h"
#include "tests/app_test_support.h"

namespace quorvia::test {
namespace {

// Three patterns with a speed change and a pattern break, so that rows last different times.
ModFixture changingSong() {
    ModFixture song = testSong(3);
    song.orders = {0, 1, 2};
    song.patterns.assign(3, std::vector<ModNote>(64 * 4));
    for (auto& p : song.patterns) p[0] = {modPeriodOfNote(49), 1, 0, 0};
    song.patterns[0][8 * 4 + 1] = {0, 0, 0x0F, 0x03};   // speed 3 from row 8
    // The operand of a break is two decimal digits, so 0x10 means row 10 and not 16. Pattern 2 is
    // then entered below its row 5, and the speed 9 there takes effect only when the pattern is
    // played from above that row.
    song.patterns[1][20 * 4 + 2] = {0, 0, 0x0D, 0x10};  // break to row 10 of the next
    song.patterns[2][5 * 4 + 3] = {0, 0, 0x0F, 0x09};   // speed 9
    return song;
}

class AppPatternView : public AppTest {
protected:
    // One more buffer heard.
    void oneBuffer() {
        int buffers = 0;
        // The condition is false on its first call and true on its second, which lets one buffer
        // through.
        output->run([&] { return buffers++ >= 1; });
    }
};

// The row shown is the one a player that ran as far as the listener has heard is on, tick
// for tick, for any latency of the device.
TEST_F(AppPatternView, HeardTickIsTheOneTheListenerHears) {
    for (int latency : {0, 1000, 5000}) {
        ASSERT_TRUE(app->openModuleFile(writeFile("changing.mod", buildMod(changingSong())), true));
        Player& player = app->player();
        HeardPosition heard;
        // An independent player with the same rate, buffer size and song, stepped by hand, gives
        // the expected position without going through HeardPosition.
        Player reference(player.sampleRate);
        ASSERT_EQ(reference.setBufferSize(player.getBufferSubBlocks()), kOk);
        ASSERT_EQ(reference.prepare(app->module(), false, 0), kOk);
        int rowsSeen = 0, lastRow = -1;
        for (int step = 0; step < 60 && !player.hasSongEnded(); ++step) {
            PlaybackClock clock = readPlaybackClock(player, latency);
            // Replaces the device's position with one that wanders through the buffer, so the
            // heard point falls at uneven places inside ticks.
            clock.playPosition = (step * 997) % (clock.bufferSubBlocks * clock.subBlockFrames);
            heard.update(app->module(), clock);
            const int64_t at = heardSubBlock(clock);
            // Two whole buffers are queued, less what has been played of them, plus the latency.
            // With 20 sub-blocks mixed, 4 per buffer, 100 frames each, position 250 and latency
            // 1000, that is (800 - 250 + 1000) / 100 = 15 after truncation, so sub-block 5 is
            // heard. Early in the song the result would be negative and is held at 0.
            EXPECT_EQ(at, std::max<int64_t>(0, static_cast<int64_t>(clock.subBlocks) -
                                                     (2 * clock.bufferSubBlocks * clock.subBlockFrames -
                                                      clock.playPosition + latency) / clock.subBlockFrames));
            while (static_cast<int64_t>(reference.getSubBlocksPlayed()) < at) reference.advanceSubBlock();
            const HeardTick* tick = heard.position();
            ASSERT_NE(tick, nullptr);
            EXPECT_EQ(tick->order, reference.getOrderPosition()) << "step " << step << " latency " << latency;
            EXPECT_EQ(tick->row, reference.getRow()) << "step " << step << " latency " << latency;
            EXPECT_EQ(tick->tick, reference.view().tick()) << "step " << step;
            if (tick->row != lastRow) ++rowsSeen, lastRow = tick->row;
            oneBuffer();
        }
        // Guards against the comparisons passing merely because playback hardly moved.
        EXPECT_GT(rowsSeen, 20);
        // The first update counts as a resync, so 1 means there was no further one.
        EXPECT_EQ(heard.resyncs(), 1) << "followed from the start without starting again";
    }
}

// A seek takes the follower to the new place once it is heard; levels show the note.
TEST_F(AppPatternView, FollowsASeekAndShowsLevels) {
    ASSERT_TRUE(app->openModuleFile(writeFile("changing.mod", buildMod(changingSong())), true));
    Player& player = app->player();
    HeardPosition heard;
    for (int step = 0; step < 3; ++step) {
        heard.update(app->module(), readPlaybackClock(player, 0));
        oneBuffer();
    }
    ASSERT_NE(heard.position(), nullptr);
    EXPECT_EQ(heard.position()->order, 0);
    EXPECT_GT(heard.position()->levels[0], 0) << "channel 0 plays its note";
    EXPECT_EQ(heard.position()->levels[3], 0);
    player.setOrder(2);
    // Sound mixed before the seek is still queued and is heard first, so several buffers must pass
    // before the follower can show order 2.
    for (int step = 0; step < 6; ++step) {
        oneBuffer();
        heard.update(app->module(), readPlaybackClock(player, 0));
    }
    EXPECT_EQ(heard.position()->order, 2);
    EXPECT_GE(heard.resyncs(), 2);
    // Another song starts the follower over, also one loaded while nothing plays (the
    // old song is gone by then: the follower must not touch it).
    ASSERT_TRUE(app->openModuleFile(song("other.mod"), true));
    heard.update(app->module(), readPlaybackClock(player, 0));
    EXPECT_EQ(heard.position()->order, 0);
    ASSERT_TRUE(app->openModuleFile(song("stopped.mod", 3), false));
    heard.update(app->module(), readPlaybackClock(player, 0));
    EXPECT_EQ(heard.position(), nullptr) << "nothing heard of it yet";
    tap(kPlayElement);
    ASSERT_TRUE(player.isPlaying());
    for (int step = 0; step < 4; ++step) {
        oneBuffer();
        heard.update(app->module(), readPlaybackClock(player, 0));
    }
    ASSERT_NE(heard.position(), nullptr);
    EXPECT_EQ(heard.position()->order, 0);
    EXPECT_GT(heard.position()->row, 0);
}

TEST_F(AppPatternView, RowsAroundThePlayingOneAndChannelsThatFit) {
    ModFixture desc = changingSong();
    desc.tag = "8CHN";
    desc.channels = 8;
    // Cells keep their index when the pattern widens, so old effects move: row 8, channel 1 of
    // four is index 33, now row 4, channel 1. That is outside the rows and channels compared
    // below.
    for (auto& p : desc.patterns) p.resize(64 * 8);
    desc.patterns[0][3 * 8 + 5] = {modPeriodOfNote(61), 1, 0x0C, 0x20};
    ASSERT_TRUE(app->openModuleFile(writeFile("eight.mod", buildMod(desc)), false));
    const Module& m = *app->module();
    PatternViewModel view;
    view.reset(m);
    EXPECT_EQ(view.channelWidth(), 11);  // "C-4 01 ..." and a space
    view.setSize(PatternViewModel::kGutter + 3 * 11 + 5, 7);  // three channels and a bit
    EXPECT_EQ(view.visibleChannels(m), 3);
    view.scroll(m, 4);
    EXPECT_EQ(view.firstChannel(), 4);
    EXPECT_EQ(view.channelAt(m, 0), -1);  // the row numbers
    EXPECT_EQ(view.channelAt(m, PatternViewModel::kGutter), 4);
    EXPECT_EQ(view.channelAt(m, PatternViewModel::kGutter + 11 + 3), 5);
    EXPECT_EQ(view.channelAt(m, PatternViewModel::kGutter + 3 * 11), -1);
    view.scroll(m, 10);
    EXPECT_EQ(view.firstChannel(), 5) << "as far as the last channel shows";
    view.scroll(m, -1);

    const auto lines = view.lines(m, 0, 1, uint64_t{1} << 5);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0], "    5          -6 muted   7          ");
    EXPECT_EQ(view.middleLine(), 4);
    EXPECT_EQ(lines[1], "");  // row -2
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "  0 ... .. ... ... .. ... ... .. ... ");
    EXPECT_EQ(lines[4], "  1 ... .. ... ... .. ... ... .. ... ");
    EXPECT_EQ(lines[6], "  3 ... .. ... C-5 01 C20 ... .. ... ");
}

TEST(PatternNotation, CellsAsTheirTrackersPrintThem) {
    struct Case {
        PatternNotation notation;
        std::vector<uint8_t> cell;  // note, instrument, (code, operand) per slot
        const char* text;
    };
    // Notes count from 1 at C-0, twelve to an octave: 61 is C-5 and 47 is A#3. Instrument 120
    // appears as hexadecimal 78 to stay within two columns, while 12 appears in decimal. An effect
    // with no letter in the notation prints as a question mark.
    const Case cases[] = {
        {PatternNotation::Impulse, {61, 1, fx::kItVolumeSet, 64, fx::kSetSpeed, 6}, "C-5 01 v64 A06"},
        {PatternNotation::Impulse, {kNoteKeyOff, 0, fx::kItVolumePanning, 32, fx::kPatternLoop, 2}, "=== .. p32 SB2"},
        {PatternNotation::Impulse, {kNoteCut, 120, 0, 0, fx::kItExtended, 0x91}, "^^^ 78 ... S91"},
        {PatternNotation::Impulse, {kNoteFade, 0, 0, 0, fx::kVolumeUpByValue, 3}, "~~~ .. ... ?03"},
        {PatternNotation::Protracker, {47, 12, fx::kSetVolume, 255}, "A#3 12 C40"},
        {PatternNotation::Protracker, {0, 0, fx::kPatternDelay, 4}, "... .. EE4"},
        {PatternNotation::Protracker, {0, 0, fx::kArpeggio, 0x37}, "... .. 037"},
        {PatternNotation::Scream, {0, 0, fx::kSetTempo, 0x7D}, "... .. T7D"},
    };
    for (const Case& c : cases) {
        // Note and instrument take two bytes and a slot two more, so six bytes make two slots and
        // four make one.
        EXPECT_EQ(cellText(c.notation, c.cell.data(), static_cast<unsigned>((c.cell.size() - 2) / 2)), c.text);
    }
}

// Mute and solo reach the mixer: a muted channel's voice gets no volume, others keep theirs.
TEST_F(AppPatternView, MuteAndSoloReachTheMixer) {
    ASSERT_TRUE(app->openModuleFile(writeFile("changing.mod", buildMod(changingSong())), true));
    Player& player = app->player();
    const Module& m = *app->module();
    oneBuffer();
    ASSERT_GT(player.voices[0].volume, 0);

    uint64_t muted = PatternViewModel::toggledMute(player.getMutedChannels(), 0);
    EXPECT_EQ(muted, 1u);
    player.setMutedChannels(muted);
    // The new mask shows in the voice's volume once the player has mixed again.
    oneBuffer();
    EXPECT_EQ(player.voices[0].volume, 0);
    player.setMutedChannels(PatternViewModel::toggledMute(muted, 0));
    oneBuffer();
    EXPECT_GT(player.voices[0].volume, 0) << "heard again";

    EXPECT_EQ(PatternViewModel::soloed(0, m, 2), 0b1011u);
    EXPECT_EQ(PatternViewModel::soloed(0b1011u, m, 2), 0u) << "soloing the only channel heard again";
    // Solo replaces an earlier mask instead of adding to it: of four channels, all but bit 2 are
    // muted, which is 0b1011.
    EXPECT_EQ(PatternViewModel::soloed(0b0001u, m, 2), 0b1011u);
    player.setMutedChannels(PatternViewModel::soloed(0, m, 2));
    oneBuffer();
    EXPECT_EQ(player.voices[0].volume, 0);
    // Another song is heard whole.
    ASSERT_TRUE(app->openModuleFile(song("other.mod"), true));
    EXPECT_EQ(player.getMutedChannels(), 0u);
}

}  // namespace
}  // namespace quorvia::test
