// Protracker's and Scream Tracker 3's rules on MOD songs built from bytes and played
// tick by tick through the real loader: each case names its rule (a field of the rules
// row) and checks what the tracker rules do beside what the classic rules do.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/player.h"
#include "engine/core/playback_rules.h"
#include "module/format_detect.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "tests/mod_fixture.h"
#include "engine/classic/classic_engine.h"
#include "tests/song_fixture.h"

namespace quorvia {
namespace {

using test::ModFixture;
using test::ModNote;

constexpr unsigned kC2 = 428;  // Amiga period of C-2

// One looped sample of 512 frames and a pattern of 64 rows of `cells` (row * 4 + channel).
ModFixture songOf(std::vector<ModNote> cells, unsigned speed = 6) {
    ModFixture f;
    std::vector<int8_t> square(512);
    for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 16) % 2 ? 64 : -64;
    f.samples = {{.name = "square", .lengthWords = 256, .volume = 64, .loopStartWords = 0, .loopLengthWords = 256, .data = square}};
    if (cells.size() < 4) cells.resize(4);
    cells[3] = {.effect = 0xF, .operand = speed};
    f.patterns = {cells};
    return f;
}

std::unique_ptr<Module> load(const ModFixture& f) {
    auto m = std::make_unique<Module>();
    EXPECT_EQ(loadModule(*m, test::buildMod(f)).code, kOk);
    return m;
}

std::unique_ptr<Player> playerFor(const Module& m, PlaybackRules rules) {
    return test::preparedPlayer(m, false, 0, rules);
}

void ticks(Player& p, int n) {
    for (int i = 0; i < n; ++i) p.advanceTick();
}

TEST(ProtrackerRules, RowOfTheTable) {
    auto m = load(songOf({}));
    const ReplayRules& r = replayRulesFor(*m, PlaybackRules::Tracker);
    EXPECT_STREQ(r.name, "protracker");
    EXPECT_EQ(r.amigaClock, 4u * 3546895u);
    EXPECT_EQ(r.channelPanning, ChannelPanningOrder::AmigaLeftRightRightLeft);
    const ReplayRules& classic = replayRulesFor(*m, PlaybackRules::Classic);
    EXPECT_EQ(classic.amigaClock, kAmigaClock);
    EXPECT_EQ(classic.channelPanning, ChannelPanningOrder::AsLoaded);
    EXPECT_EQ(classic.patternDelay, PatternDelayKind::LongerRow);
}

// channelPanning and amigaClock: what a song starts with.
TEST(ProtrackerRules, ChannelOrderAndClock) {
    ModFixture f = songOf({});
    f.channels = 8;
    f.tag = "8CHN";
    f.patterns = {{}};
    auto m = load(f);
    const struct {
        PlaybackRules rules;
        std::vector<int> pannings;
        int frequencyAtC2;
    } cases[] = {
        {PlaybackRules::Tracker, {64, 192, 192, 64, 64, 192, 192, 64}, 8287},
        {PlaybackRules::Classic, {64, 192, 64, 192, 64, 192, 64, 192}, 8362},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(playbackRulesName(c.rules));
        auto p = playerFor(*m, c.rules);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(p->view().channel(i).panning, c.pannings[static_cast<size_t>(i)]) << i;
        EXPECT_EQ(p->classicEngine()->periodFrequency(4 * kC2), c.frequencyAtC2);
    }
}

// setPanning: 8xx as 0..0x80 only in a song whose operands all stay within 0x80.
TEST(ProtrackerRules, SetPanningRangeFollowsTheSong) {
    const struct {
        const char* name;
        std::vector<unsigned> operands;  // 8xx on channel 0 of rows 0, 1, ...
        PlaybackRules rules;
        int panningAfterRow0;
    } cases[] = {
        {"within 0x80", {0x40, 0x80}, PlaybackRules::Tracker, 128},
        {"beyond 0x80", {0x40, 0xFF}, PlaybackRules::Tracker, 64},
        {"classic", {0x40, 0x80}, PlaybackRules::Classic, 64},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ModNote> cells(4 * c.operands.size());
        for (size_t r = 0; r < c.operands.size(); ++r) cells[4 * r] = {.effect = 0x8, .operand = c.operands[r]};
        cells[3] = {.effect = 0xF, .operand = 6};
        ModFixture f = songOf({});
        f.patterns = {cells};
        auto m = load(f);
        auto p = playerFor(*m, c.rules);
        ticks(*p, 1);
        EXPECT_EQ(p->view().channel(0).panning, c.panningAfterRow0);
    }
}

// tempoFromNextTick: the tick that sets a tempo keeps the old tempo's length, but for the
// song's first tick, which the timer starts after.
TEST(ProtrackerRules, TempoHeardFromTheNextTick) {
    const struct {
        const char* name;
        size_t row;                   // of F40 (tempo 64)
        std::vector<uint32_t> ticks;  // frames of ticks 0, 1, ... of that row
    } cases[] = {
        {"first tick of the song", 0, {1722, 1723}},  // 2.5 / 64 s at 44100 Hz, the fraction carried
        {"a later row", 1, {882, 1722}},              // 2.5 / 125 s, then 2.5 / 64 s
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ModNote> cells(8);
        cells[4 * c.row] = {.effect = 0xF, .operand = 0x40};
        auto m = load(songOf(cells));
        auto p = playerFor(*m, PlaybackRules::Tracker);
        for (size_t r = 0; r < c.row; ++r)
            for (int t = 0; t < 6; ++t) p->advanceTick();
        for (uint32_t frames : c.ticks) EXPECT_EQ(p->advanceTick(), frames);
    }
}

// patternDelay: under RepeatedRow each repetition counts its ticks from 0 and repeats its
// fine slides; a break after a delayed row lands one row past its target.
TEST(ProtrackerRules, PatternDelayRepeatsTheRow) {
    std::vector<ModNote> cells(8);
    cells[0] = {.period = kC2, .instrument = 1, .effect = 0xC, .operand = 0x10};
    cells[4] = {.effect = 0xE, .operand = 0xA2};                                   // fine volume up 2
    cells[5] = {.effect = 0xE, .operand = 0xE2};                                   // delay 2
    cells[6] = {.effect = 0xD, .operand = 0x10};                                   // break to row 10
    ModFixture f = songOf(cells, 3);
    f.orders = {0, 0};
    f.songLength = 2;
    auto m = load(f);
    const struct {
        PlaybackRules rules;
        int volumeRise;  // over row 1, 0..255 (a fine step of 1 is 4)
        int rowAfterRow1;
        int ticksOfRow1;
    } cases[] = {
        {PlaybackRules::Tracker, 3 * 2 * 4, 11, 9},
        {PlaybackRules::Classic, 2 * 4, 10, 9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(playbackRulesName(c.rules));
        auto p = playerFor(*m, c.rules);
        ticks(*p, 3);  // row 0
        ASSERT_EQ(p->getRow(), 1);
        const int volumeBefore = p->view().channel(0).volume;
        int n = 0;
        while (p->getRow() == 1 && n < 100) {
            p->advanceTick();
            ++n;
            if (c.rules == PlaybackRules::Tracker && n <= 9) {
                EXPECT_EQ(p->view().tick(), n % 3) << n;
            }
        }
        EXPECT_EQ(n, c.ticksOfRow1);
        EXPECT_EQ(p->view().channel(0).volume - volumeBefore, c.volumeRise);
        EXPECT_EQ(p->getOrderPosition(), 1);
        EXPECT_EQ(p->getRow(), c.rowAfterRow1);
    }
}

// patternDelay RepeatedRow: of two delays on a row the later channel's counts.
TEST(ProtrackerRules, TheRowsLastPatternDelayCounts) {
    std::vector<ModNote> cells(8);
    cells[5] = {.effect = 0xE, .operand = 0xE3};  // channel 1: delay 3
    cells[7] = {.effect = 0xE, .operand = 0xE1};  // channel 3: delay 1
    ModFixture f = songOf(cells, 3);
    auto m = load(f);
    for (auto [rules, ticksOfRow1] : {std::pair{PlaybackRules::Tracker, 6}, std::pair{PlaybackRules::Classic, 24}}) {
        SCOPED_TRACE(playbackRulesName(rules));
        auto p = playerFor(*m, rules);
        ticks(*p, 3);
        int n = 0;
        for (; p->getRow() == 1 && n < 100; ++n) p->advanceTick();
        EXPECT_EQ(n, ticksOfRow1);
    }
}

// offsetPastEndStops: an offset past the end of an unlooped sample stops the channel.
TEST(ProtrackerRules, OffsetPastTheEndStopsTheSample) {
    std::vector<ModNote> cells(8);
    cells[0] = {.period = kC2, .instrument = 1};
    cells[4] = {.period = kC2, .instrument = 1, .effect = 0x9, .operand = 0x04};  // 1024 > 512 frames
    ModFixture f = songOf(cells);
    f.samples[0].loopStartWords = 0;
    f.samples[0].loopLengthWords = 0;
    auto m = load(f);
    for (auto [rules, sounding] : {std::pair{PlaybackRules::Tracker, false}, std::pair{PlaybackRules::Classic, true}}) {
        SCOPED_TRACE(playbackRulesName(rules));
        auto p = playerFor(*m, rules);
        ticks(*p, 7);  // row 0 and row 1's first tick
        EXPECT_EQ((p->voices[0].flags & kVoiceActive) != 0, sounding);
    }
}

}  // namespace
}  // namespace quorvia

namespace quorvia {
namespace {

// Four samples: 1 the looped square of songOf, 2 a shorter looped ramp at half volume, 3 an
// unlooped square, 4 an empty slot.
ModFixture swapSong(std::vector<ModNote> cells) {
    ModFixture f = songOf(std::move(cells));
    std::vector<int8_t> ramp(128);
    for (size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<int8_t>(i - 64);
    f.samples.push_back({.name = "ramp", .lengthWords = 64, .volume = 32, .loopStartWords = 0, .loopLengthWords = 64, .data = ramp});
    f.samples.push_back({.name = "once", .lengthWords = 256, .volume = 64, .data = f.samples[0].data});
    f.samples.push_back({.name = "empty", .lengthWords = 0, .data = {}});
    return f;
}

// sampleSwapAtLoopEnd: an instrument number without a note takes its volume at once and
// its sample where the sounding one reaches its loop end.
TEST(ProtrackerRules, InstrumentWithoutNoteSwapsTheSampleAtTheLoopEnd) {
    const struct {
        const char* name;
        unsigned noteSample;  // row 0: C-2 with this sample
        unsigned swapTo;      // row 1: this instrument, no note
        PlaybackRules rules;
        int soundingAfterRow1;  // sample (1-based) the voice plays on row 1; 0 silent
        int afterLoopEnd;       // ... once it reaches its loop end; 0 stopped there
    } cases[] = {
        {"looped to looped", 1, 2, PlaybackRules::Tracker, 1, 2},
        {"looped to looped, classic", 1, 2, PlaybackRules::Classic, 1, 1},
        {"looped to an empty slot", 1, 4, PlaybackRules::Tracker, 1, 0},
        {"unlooped plays on", 3, 2, PlaybackRules::Tracker, 3, 3},
        {"silent after an empty slot", 4, 2, PlaybackRules::Tracker, 2, 2},
        {"silent after an empty slot, classic", 4, 2, PlaybackRules::Classic, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ModNote> cells(8);
        cells[0] = {.period = kC2, .instrument = c.noteSample};
        cells[4] = {.instrument = c.swapTo};
        auto m = load(swapSong(cells));
        auto p = playerFor(*m, c.rules);
        auto sounding = [&]() -> int {
            const Voice& v = p->voices[0];
            if (!(v.flags & kVoiceActive)) return 0;
            for (int s = 0; s < 4; ++s)
                if (m->samples[s].data && v.data == m->samples[s].data) return s + 1;
            return -1;
        };
        ticks(*p, 7);  // row 0 and row 1's first tick
        EXPECT_EQ(sounding(), c.soundingAfterRow1);
        if (c.rules == PlaybackRules::Tracker) {
            EXPECT_EQ(p->view().channel(0).volume, m->samples[c.swapTo - 1].volume);
        }
        // The mixer has carried the sound to just before its end.
        p->voices[0].position = p->voices[0].loopEnd - 1;
        ticks(*p, 1);
        if (c.afterLoopEnd == 0) {
            // Played to its loop end, no further.
            EXPECT_EQ(p->voices[0].flags & kVoiceLoopMask, 0u);
        } else {
            EXPECT_EQ(sounding(), c.afterLoopEnd);
        }
    }
}

// noteDelayPastRowSetsPitch and sampleSwapAtLoopEnd under a note delay: the delayed cell's
// instrument is taken on the row's first tick, and a note delayed past its row gives the
// next row its pitch when that row has no note.
TEST(ProtrackerRules, NoteDelayedPastTheRow) {
    const unsigned kC3 = 214;
    const struct {
        const char* name;
        unsigned row2Period;  // 0: no note on row 2
        PlaybackRules rules;
        unsigned noteOnRow2;  // the channel's note (its period) on row 2
    } cases[] = {
        {"no note next", 0, PlaybackRules::Tracker, kC3},
        {"a note next", 856, PlaybackRules::Tracker, 856},
        {"classic", 0, PlaybackRules::Classic, kC2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ModNote> cells(12);
        cells[0] = {.period = kC2, .instrument = 1};
        cells[4] = {.period = kC3, .instrument = 2, .effect = 0xE, .operand = 0xD7};  // past speed 6
        cells[8] = {.period = c.row2Period, .instrument = c.row2Period ? 1u : 0u};
        auto m = load(swapSong(cells));
        auto p = playerFor(*m, c.rules);
        ticks(*p, 7);
        const int volume = c.rules == PlaybackRules::Tracker ? m->samples[1].volume : m->samples[0].volume;
        EXPECT_EQ(p->view().channel(0).volume, volume);
        ticks(*p, 6);  // row 2's first tick
        const ChannelState& ch = p->view().channel(0);
        EXPECT_EQ(ch.note, modPeriodToNote(c.noteOnRow2));
        EXPECT_EQ(ch.period, p->classicEngine()->notePeriod(ch.note, ch.relativeNote, ch.finetune));
    }
}

}  // namespace
}  // namespace quorvia

namespace quorvia {
namespace {

// What channel 0 holds after its rows have played, under both rule sets.
struct ChannelAfterRows {
    int period;  // in quarters of Amiga periods
    int volume;  // 0..255
};

ChannelAfterRows playRows(const std::vector<ModNote>& rows, unsigned finetune, PlaybackRules rules) {
    std::vector<ModNote> cells(4 * (rows.size() + 1));
    for (size_t r = 0; r < rows.size(); ++r) cells[4 * r] = rows[r];
    ModFixture f = songOf(cells);
    f.samples[0].finetune = finetune;
    auto m = load(f);
    auto p = playerFor(*m, rules);
    ticks(*p, 6 * static_cast<int>(rows.size()));
    return {p->view().channel(0).period, p->view().channel(0).volume};
}

// protrackerPeriods, slidesWithoutMemory, tonePortaTargetClearedOnArrival: the period of a
// note, the limits and memories of the slides, E5x, and a tone portamento's target.
TEST(ProtrackerRules, PeriodsSlidesAndMemories) {
    constexpr unsigned kB3 = 113, kC1 = 856, kC3 = 214;
    const struct {
        const char* name;
        unsigned finetune;  // the sample's step, as stored
        std::vector<ModNote> rows;
        ChannelAfterRows tracker, classic;
    } cases[] = {
        // The classic rules' periods come from their own table in 1/128 semitones.
        // Protracker's table for the step: C-3 at +1 is 213, at -1 216, C-2 at -8 453.
        {"C-3 at finetune 0", 0, {{.period = kC3, .instrument = 1}}, {4 * 214, 255}, {4 * 214, 255}},
        {"C-3 at finetune +1", 1, {{.period = kC3, .instrument = 1}}, {4 * 213, 255}, {851, 255}},
        {"C-3 at finetune -1", 15, {{.period = kC3, .instrument = 1}}, {4 * 216, 255}, {864, 255}},
        {"C-2 at finetune -8", 8, {{.period = kC2, .instrument = 1}}, {4 * 453, 255}, {1811, 255}},
        {"E51 on the note's row", 0, {{.period = kC3, .instrument = 1, .effect = 0xE, .operand = 0x51}}, {4 * 213, 255}, {856, 255}},
        // Portamento stops at the step's B-3 (110 at +4) and C-1.
        {"1xx at B-3, finetune +4", 4, {{.period = kB3, .instrument = 1}, {.effect = 0x1, .operand = 0x01}}, {4 * 110, 255}, {441 - 4 * 5, 255}},
        {"E12 at B-3", 0, {{.period = kB3, .instrument = 1}, {.effect = 0xE, .operand = 0x12}}, {4 * 113, 255}, {453 - 4 * 2, 255}},
        {"2xx at C-1", 0, {{.period = kC1, .instrument = 1}, {.effect = 0x2, .operand = 0x04}}, {4 * 856, 255}, {4 * 856 + 4 * 20, 255}},
        // No memory: 100, A00, E10 and EA0 do nothing.
        {"100 after 101", 0, {{.period = kC2, .instrument = 1}, {.effect = 0x1, .operand = 0x01}, {.effect = 0x1, .operand = 0}},
         {4 * 428 - 4 * 5, 255}, {4 * 428 - 4 * 10, 255}},
        {"A00 after A01", 0, {{.period = kC2, .instrument = 1}, {.effect = 0xA, .operand = 0x01}, {.effect = 0xA, .operand = 0}},
         {4 * 428, 255 - 4 * 5}, {4 * 428, 255 - 4 * 10}},
        {"E10 after E11", 0, {{.period = kC2, .instrument = 1}, {.effect = 0xE, .operand = 0x11}, {.effect = 0xE, .operand = 0x10}},
         {4 * 427, 255}, {4 * 426, 255}},
        {"EA0 after EB1", 0, {{.period = kC2, .instrument = 1}, {.effect = 0xE, .operand = 0xB1}, {.effect = 0xE, .operand = 0xA0}},
         {4 * 428, 251}, {4 * 428, 255}},
        // A tone portamento that arrived forgets its target: 3xx after 2xx stays.
        {"3xx after arriving", 0,
         {{.period = kC2, .instrument = 1}, {.period = 404, .instrument = 1, .effect = 0x3, .operand = 0x40},
          {.effect = 0x2, .operand = 0x01}, {.effect = 0x3, .operand = 0}},
         {4 * 404 + 4 * 5, 255}, {4 * 404, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChannelAfterRows tracker = playRows(c.rows, c.finetune, PlaybackRules::Tracker);
        const ChannelAfterRows classic = playRows(c.rows, c.finetune, PlaybackRules::Classic);
        EXPECT_EQ(tracker.period, c.tracker.period);
        EXPECT_EQ(tracker.volume, c.tracker.volume);
        EXPECT_EQ(classic.period, c.classic.period);
        EXPECT_EQ(classic.volume, c.classic.volume);
    }
}

}  // namespace
}  // namespace quorvia

namespace quorvia {
namespace {

// noteStartsAtOnce and attackWithoutRamp: a new note on a sounding channel starts at once and at its full level,
// the old sound fading out on the channel's second voice, which is let go once silent.
TEST(ProtrackerRules, ANewNoteStartsAtOnce) {
    std::vector<ModNote> cells(8);
    cells[0] = {.period = kC2, .instrument = 1};
    cells[4] = {.period = kC2, .instrument = 2};
    auto m = load(swapSong(cells));
    for (PlaybackRules rules : {PlaybackRules::Tracker, PlaybackRules::Classic}) {
        SCOPED_TRACE(playbackRulesName(rules));
        auto p = playerFor(*m, rules);
        ticks(*p, 6);
        p->voices[0].volumeLeft = p->voices[0].volumeRight = 1000;  // as the mixer left it
        ticks(*p, 1);  // row 1's note
        const Voice& voice = p->voices[0];
        const Voice& second = p->voices[4];
        if (rules == PlaybackRules::Tracker) {
            EXPECT_EQ(voice.data, m->samples[1].data);
            EXPECT_EQ(voice.flags & kVoiceNoteChange, 0u);
            EXPECT_NE(voice.flags & kVoiceAttackAtOnce, 0u);
            EXPECT_EQ(second.data, m->samples[0].data);
            EXPECT_NE(second.flags & kVoiceActive, 0u);
            EXPECT_EQ(second.volume, 0);
            EXPECT_EQ(p->classicEngine()->mixVoiceCount(), 8);
            p->voices[4].volumeLeft = p->voices[4].volumeRight = 0;  // faded out
            ticks(*p, 1);
            EXPECT_EQ(second.flags & kVoiceActive, 0u);
        } else {
            EXPECT_EQ(voice.data, m->samples[0].data);
            EXPECT_NE(voice.flags & kVoiceNoteChange, 0u);
            EXPECT_EQ(p->pendingVoices[0].data, m->samples[1].data);
            EXPECT_EQ(p->pendingVoices[0].flags & kVoiceAttackAtOnce, 0u);
            EXPECT_EQ(p->classicEngine()->mixVoiceCount(), 4);
        }
    }
}

}  // namespace
}  // namespace quorvia

namespace quorvia {
namespace {

// patternLoopPerChannel: each channel counts its own loop and keeps its start row after the
// loop is done, so a later E6x of that channel goes back there (sharing the counter).
TEST(ProtrackerRules, PatternLoopsOfEachChannel) {
    const struct {
        const char* name;
        std::vector<std::pair<size_t, unsigned>> loops;  // (row * 4 + channel, E6x operand)
        std::vector<int> tracker, classic;               // the rows played
    } cases[] = {
        {"two loops of one channel", {{4 * 2, 0x60}, {4 * 3, 0x61}, {4 * 5, 0x61}},
         {0, 1, 2, 3, 2, 3, 4, 5, 2, 3, 4, 5, 2, 3},
         {0, 1, 2, 3, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}},
        {"two channels' loops", {{4 * 0, 0x60}, {4 * 1 + 1, 0x60}, {4 * 2, 0x61}, {4 * 3 + 1, 0x61}},
         {0, 1, 2, 0, 1, 2, 3, 1, 2, 0, 1, 2, 3, 4},
         {0, 1, 2, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ModNote> cells(4 * 8);
        for (auto [cell, operand] : c.loops) cells[cell] = {.effect = 0xE, .operand = operand};
        auto m = load(songOf(cells, 1));
        for (auto [rules, expected] : {std::pair{PlaybackRules::Tracker, c.tracker}, std::pair{PlaybackRules::Classic, c.classic}}) {
            SCOPED_TRACE(playbackRulesName(rules));
            auto p = playerFor(*m, rules);
            std::vector<int> rows;
            for (size_t n = 0; n < expected.size(); ++n) {
                rows.push_back(p->getRow());
                p->advanceTick();
            }
            EXPECT_EQ(rows, expected);
        }
    }
}

}  // namespace
}  // namespace quorvia

namespace quorvia {
namespace {

// protrackerPeriods' glissando: with E31 a tone portamento sounds in semitones, here C#-2
// (404) as soon as the slide leaves C-2, the pitch channel 1 plays as a note.
TEST(ProtrackerRules, GlissandoSlidesInSemitones) {
    std::vector<ModNote> cells(4 * 3);
    cells[0] = {.period = kC2, .instrument = 1};
    cells[4] = {.effect = 0xE, .operand = 0x31};
    cells[8] = {.period = 404, .instrument = 1, .effect = 0x3, .operand = 0x01};
    cells[9] = {.period = 404, .instrument = 1};
    auto m = load(songOf(cells));
    for (auto [rules, sameStep] : {std::pair{PlaybackRules::Tracker, true}, std::pair{PlaybackRules::Classic, false}}) {
        SCOPED_TRACE(playbackRulesName(rules));
        auto p = playerFor(*m, rules);
        ticks(*p, 6 * 2 + 3);  // row 2's third tick: two steps of the slide
        EXPECT_EQ(p->view().channel(0).period, 4 * 428 - 2 * 4);
        EXPECT_EQ(p->voices[0].step == p->voices[1].step, sameStep);
    }
}

}  // namespace
}  // namespace quorvia
