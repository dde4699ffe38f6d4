// Scream Tracker 3's rules (the tracker rules of S3M songs) against the classic rules, tick
// by tick, with songs built as S3M files and read by the loader: the shared effect memory,
// fast volume slides by the song's flag, retriggers of cut notes, the arpeggio's period, the
// period floor, fine pattern delays and tremor.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/core/playback_rules.h"
#include "engine/core/player.h"
#include "module/format_detect.h"
#include "module/module.h"
#include "tests/s3m_fixture.h"
#include "tests/song_fixture.h"

namespace quorvia {
namespace {

using test::S3mFixture;
using test::S3mInstrumentFixture;
using test::S3mPatternFixture;

// S3M command letters as the file stores them (A = 1).
constexpr uint8_t kD = 4, kE = 5, kF = 6, kH = 8, kI = 9, kJ = 10, kO = 15, kQ = 17, kR = 18, kS = 19;
constexpr uint8_t kMiddleC = 0x40;  // C-4

// One S3M command, letter and info byte.
struct Command {
    uint8_t letter = 0;
    uint8_t info = 0;
};

// A cell of the song: a note (with instrument 1) or none, a volume, a command (letter 0:
// none).
struct Cell {
    std::optional<uint8_t> note;  // S3M note byte (254 the note cut)
    std::optional<uint8_t> volume;
    Command command;
    uint8_t instrument = 1;  // beside a note
};

struct Song {
    std::vector<std::vector<Cell>> rows;  // rows[r][channel]
    std::vector<uint8_t> channelSettings = {0, 8};
    uint8_t speed = 6;
    uint16_t flags = 0;
    uint16_t trackerVersion = 0x1320;
};

std::unique_ptr<Module> load(const Song& song) {
    S3mFixture desc;
    desc.speed = song.speed;
    desc.flags = song.flags;
    desc.trackerVersion = song.trackerVersion;
    desc.channelSettings = song.channelSettings;
    S3mInstrumentFixture ins;
    ins.length = 20000;
    ins.loopBegin = 0;
    ins.loopEnd = 20000;
    ins.flags = 1;  // looped: it sounds until something stops it
    ins.data.assign(20000, 0xC0);
    desc.instruments = {ins};
    S3mPatternFixture pattern;
    for (const auto& row : song.rows) {
        for (size_t ch = 0; ch < row.size(); ++ch) {
            const Cell& c = row[ch];
            std::optional<std::pair<uint8_t, uint8_t>> noteIns;
            if (c.note) noteIns = std::pair<uint8_t, uint8_t>{*c.note, *c.note == 254 ? uint8_t{0} : c.instrument};
            std::optional<std::pair<uint8_t, uint8_t>> command;
            if (c.command.letter) command = std::pair<uint8_t, uint8_t>{c.command.letter, c.command.info};
            if (noteIns || c.volume || command)
                test::append(pattern.packed, test::entry(static_cast<uint8_t>(ch), noteIns, c.volume, command));
        }
        pattern.packed.push_back(0);
    }
    desc.patterns = {pattern};
    auto module = std::make_unique<Module>();
    const std::vector<uint8_t> bytes = test::buildS3m(desc);
    EXPECT_EQ(loadModule(*module, std::span<const uint8_t>(bytes)), kOk);
    EXPECT_EQ(formatFamilyOf(*module), FormatFamily::ScreamTracker);
    return module;
}

Cell note(Command command = {}) { return {kMiddleC, {}, command}; }
Cell effect(Command command) { return {{}, {}, command}; }

// Plays the song's rows tick by tick under `set`, calling `look` after every tick with the
// row and tick that ran.
void play(const Module& song, PlaybackRules set, int ticks,
          const std::function<void(Player&, int row, int tick)>& look) {
    auto player = test::preparedPlayer(song, false, 0, set);
    for (int t = 0; t < ticks && !player->hasSongEnded(); ++t) {
        const int row = player->getRow();
        const int tick = player->view().tick();
        player->advanceTick();
        look(*player, row, tick);
    }
}

// The channel's period after the last tick of each row.
std::vector<int> periodsAtRowEnds(const Module& song, PlaybackRules set, int rows, int speed = 6) {
    std::vector<int> periods;
    play(song, set, rows * speed, [&](Player& p, int, int tick) {
        if (tick == speed - 1) periods.push_back(p.view().channel(0).period);
    });
    return periods;
}

const int kC4 = 1712;  // C-4's period at 8363 Hz

TEST(ScreamTrackerRules, MostEffectsShareOneMemory) {
    struct Case {
        const char* name;
        Command first, second;  // on rows 0 (beside the note) and 1
        std::vector<int> classicPeriods, trackerPeriods;  // at the end of rows 0 and 1
    };
    const Case cases[] = {
        // E00 repeats the 05 that D05 left: 5 ticks of 4 * 5 periods down.
        {"E00 after D05", {kD, 0x05}, {kE, 0x00}, {kC4, kC4}, {kC4, kC4 + 100}},
        // F00 repeats E's 02 in both (one memory for E and F either way).
        {"F00 after E02", {kE, 0x02}, {kF, 0x00}, {kC4 + 40, kC4}, {kC4 + 40, kC4}},
        // A tremor or a retrigger fills it too.
        {"E00 after Q01", {kQ, 0x01}, {kE, 0x00}, {kC4, kC4}, {kC4, kC4 + 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto song = load({.rows = {{note(c.first)}, {effect(c.second)}}});
        EXPECT_EQ(periodsAtRowEnds(*song, PlaybackRules::Classic, 2), c.classicPeriods);
        EXPECT_EQ(periodsAtRowEnds(*song, PlaybackRules::Tracker, 2), c.trackerPeriods);
    }
}

TEST(ScreamTrackerRules, VolumeSlidesOnTheFirstTickOnlyWhereTheSongAsks) {
    // A note at volume 32 with D04: the volume (0..255) after the row's first tick.
    struct Case {
        const char* name;
        uint16_t flags, version;
        int classicVolume, trackerVolume;
    };
    const int v32 = 127, slid = 127 - 16;
    const Case cases[] = {
        {"no flag", 0, 0x1320, slid, v32},
        {"fast slides flag", 0x40, 0x1320, slid, slid},
        {"Scream Tracker 3.00", 0, 0x1300, slid, slid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto song = load({.rows = {{{kMiddleC, 32, Command{kD, 0x04}}}}, .flags = c.flags, .trackerVersion = c.version});
        for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
            int volume = -1;
            play(*song, set, 1, [&](Player& p, int, int) { volume = p.view().channel(0).volume; });
            EXPECT_EQ(volume, set == PlaybackRules::Classic ? c.classicVolume : c.trackerVolume)
                << playbackRulesName(set);
        }
    }
}

TEST(ScreamTrackerRules, RetriggerLeavesACutNoteSilent) {
    // A note cut by ^^^ or SC2, then Q02 (volume up by 8 per retrigger: 9 in x): whether the
    // voice sounds again on the second row.
    struct Case {
        const char* name;
        std::vector<std::vector<Cell>> rows;
        bool classicSounds, trackerSounds;
    };
    const Case cases[] = {
        {"note cut", {{note()}, {{254, {}, {}}}, {effect({kQ, 0xC2})}}, true, false},
        {"SC2", {{note({kS, 0xC2})}, {effect({kQ, 0xC2})}}, true, false},
        {"new note", {{note({kS, 0xC2})}, {note({kQ, 0xC2})}}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto song = load({.rows = c.rows});
        for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
            bool sounds = false;
            const int last = static_cast<int>(c.rows.size()) - 1;
            play(*song, set, 6 * (last + 1), [&](Player& p, int row, int) {
                if (row == last) sounds = sounds || ((p.voices[0].flags & kVoiceActive) && p.voices[0].volume > 0);
            });
            EXPECT_EQ(sounds, set == PlaybackRules::Classic ? c.classicSounds : c.trackerSounds)
                << playbackRulesName(set);
        }
    }
}

TEST(ScreamTrackerRules, ArpeggioPlaysItsNotesAndAPortamentoGoesOnFromTheLast) {
    // J0C (an octave on ticks 2 and 5), F04, J0C: the period after each row. Under the
    // tracker rules F04 slides from the octave the arpeggio ended on, and the next arpeggio
    // plays the note's own periods again.
    auto song = load({.rows = {{note({kJ, 0x0C})}, {effect({kF, 0x04})}, {effect({kJ, 0x0C})}}});
    EXPECT_EQ(periodsAtRowEnds(*song, PlaybackRules::Classic, 3), (std::vector<int>{kC4, kC4 - 80, kC4 - 80}));
    EXPECT_EQ(periodsAtRowEnds(*song, PlaybackRules::Tracker, 3),
              (std::vector<int>{kC4, kC4 / 2 - 80, kC4 / 2 - 80}));
    std::vector<int> pitches;
    play(*song, PlaybackRules::Tracker, 18, [&](Player& p, int row, int tick) {
        if (row == 2 && tick == 5) pitches.push_back(p.voices[0].step);
    });
    std::vector<int> octave;
    play(*song, PlaybackRules::Tracker, 6, [&](Player& p, int, int tick) {
        if (tick == 5) octave.push_back(p.voices[0].step);
    });
    EXPECT_EQ(pitches, octave);  // row 2's arpeggio reaches the octave itself, not octave + slide
}

TEST(ScreamTrackerRules, NoPeriodBelow64AndASlideToZeroStops) {
    // B-9 and A-8 (periods 28 and 63 at 8363 Hz, both above period 64's pitch), then FFF
    // slides (60 periods a row) from C-7 (period 214).
    auto high = load({.rows = {{{0x9B, {}, {}}}}});
    auto at64 = load({.rows = {{{0x89, {}, {}}}}});
    auto slide = load({.rows = {{{0x70, {}, {}}}, {effect({kF, 0xFF})}, {effect({kF, 0xFF})}, {effect({kF, 0xFF})},
                                {effect({kF, 0xFF})}}});
    const auto stepAfterOneTick = [](const Module& song, PlaybackRules set) {
        int step = 0;
        play(song, set, 1, [&](Player& p, int, int) { step = p.voices[0].step; });
        return step;
    };
    EXPECT_EQ(stepAfterOneTick(*high, PlaybackRules::Tracker), stepAfterOneTick(*at64, PlaybackRules::Tracker));
    EXPECT_GT(stepAfterOneTick(*high, PlaybackRules::Classic), stepAfterOneTick(*at64, PlaybackRules::Classic));

    EXPECT_EQ(periodsAtRowEnds(*slide, PlaybackRules::Classic, 5), (std::vector<int>{214, 154, 94, 50, 50}));
    EXPECT_EQ(periodsAtRowEnds(*slide, PlaybackRules::Tracker, 5), (std::vector<int>{214, 154, 94, 34, 0}));
    bool soundsAtTheEnd = true;
    play(*slide, PlaybackRules::Tracker, 30, [&](Player& p, int, int) {
        soundsAtTheEnd = (p.voices[0].flags & kVoiceActive) != 0;
    });
    EXPECT_FALSE(soundsAtTheEnd);
}

TEST(ScreamTrackerRules, VibratoWaves) {
    // A note with S3x, then H8F (speed 8, depth 15) and H00: the pitch on ticks 0..5 of the
    // H8F row and on tick 0 of the H00 row against the note's, -1 lower, +1 higher. Under the
    // tracker rules S32 makes it a square.
    struct Case {
        uint8_t waveform;
        std::vector<int> classicPitch, trackerPitch;
    };
    const Case cases[] = {
        {.waveform = 0, .classicPitch = {0, 0, -1, -1, -1, 0, 0}, .trackerPitch = {0, 0, -1, -1, -1, 0, 0}},
        {.waveform = 2, .classicPitch = {0, 0, -1, -1, -1, 0, 0}, .trackerPitch = {0, -1, -1, -1, -1, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "S3" << int{c.waveform});
        auto song = load({.rows = {{note({kS, static_cast<uint8_t>(0x30 | c.waveform)})}, {effect({kH, 0x8F})},
                                   {effect({kH, 0x00})}}});
        for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
            std::vector<int> pitch;
            int base = 0;
            play(*song, set, 13, [&](Player& p, int row, int tick) {
                const int step = p.voices[0].step;
                if (row == 0 && tick == 0) base = step;
                if (row == 1 || (row == 2 && tick == 0)) pitch.push_back(step < base ? -1 : step > base ? 1 : 0);
            });
            EXPECT_EQ(pitch, set == PlaybackRules::Classic ? c.classicPitch : c.trackerPitch) << playbackRulesName(set);
        }
    }
}

TEST(ScreamTrackerRules, ChannelsSwitchedOffAreSilent) {
    // The same note on three channels: the second switched off (bit 7), the third after an
    // unused setting (255). Whether each is heard after the first tick.
    auto song = load({.rows = {{note(), note(), note(), note()}}, .channelSettings = {0, 0x88, 255, 9}});
    for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
        std::vector<int> heard;
        play(*song, set, 1, [&](Player& p, int, int) {
            for (int ch = 0; ch < 4; ++ch) heard.push_back(p.voices[ch].volume > 0);
        });
        EXPECT_EQ(heard, set == PlaybackRules::Classic ? (std::vector<int>{1, 1, 1, 1}) : (std::vector<int>{1, 0, 0, 1}))
            << playbackRulesName(set);
    }
}

TEST(ScreamTrackerRules, ANoteWithoutInstrumentStartsAtTheLastOffset) {
    // O10 (offset 4096) beside a note, then notes without and with an instrument number
    // (each after a note cut, so it starts on a silent voice): where each note starts.
    const Cell cut{254, {}, {}};
    const Cell bare{kMiddleC, {}, {}, 0};
    auto song = load({.rows = {{note({kO, 0x10})}, {cut}, {bare}, {cut}, {note()}, {cut}, {bare}}});
    for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
        std::vector<int> starts;
        play(*song, set, 42, [&](Player& p, int row, int tick) {
            if (row % 2 == 0 && tick == 0) starts.push_back(p.voices[0].position);
        });
        EXPECT_EQ(starts, set == PlaybackRules::Classic ? (std::vector<int>{4096, 0, 0, 0})
                                                        : (std::vector<int>{4096, 4096, 0, 0}))
            << playbackRulesName(set);
    }
}

TEST(ScreamTrackerRules, TremoloWaves) {
    // A note at volume 32 with S4x, then R8F: the voice volume on ticks 0..5 of the R8F row
    // against its tick 0, -1 softer, +1 louder. S41's ramp turns down at the half of the
    // tremolo's own cycle (position 32, tick 5).
    struct Case {
        uint8_t waveform;
        std::vector<int> classicLevel, trackerLevel;
    };
    const Case cases[] = {
        {.waveform = 0, .classicLevel = {0, 0, 1, 1, 1, 0}, .trackerLevel = {0, 0, 1, 1, 1, 0}},
        {.waveform = 1, .classicLevel = {0, 0, 1, 1, 1, 0}, .trackerLevel = {0, 0, 1, 1, 1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "S4" << int{c.waveform});
        auto song = load({.rows = {{{kMiddleC, 32, Command{kS, static_cast<uint8_t>(0x40 | c.waveform)}}},
                                   {effect({kR, 0x8F})}}});
        for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
            std::vector<int> level;
            int base = 0;
            play(*song, set, 12, [&](Player& p, int row, int tick) {
                const int volume = p.voices[0].volume;
                if (row == 1 && tick == 0) base = volume;
                if (row == 1) level.push_back(volume < base ? -1 : volume > base ? 1 : 0);
            });
            EXPECT_EQ(level, set == PlaybackRules::Classic ? c.classicLevel : c.trackerLevel) << playbackRulesName(set);
        }
    }
}

TEST(ScreamTrackerRules, FinePatternDelaysLengthenTheRow) {
    // The ticks row 0 lasts at speed 6: S6x in both channels, with and without SEx.
    struct Case {
        const char* name;
        Command left, right;
        int classicTicks, trackerTicks;
    };
    const Case cases[] = {
        {"S62 and S63", {kS, 0x62}, {kS, 0x63}, 6, 11},
        {"S62 and SE1", {kS, 0x62}, {kS, 0xE1}, 12, 16},
        {"SE2 alone", {kS, 0xE2}, {}, 18, 18},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Cell right = effect(c.right);
        auto song = load({.rows = {{note(c.left), right}, {note()}}});
        for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
            int ticks = 0;
            play(*song, set, 100, [&](Player&, int row, int) { ticks += row == 0; });
            EXPECT_EQ(ticks, set == PlaybackRules::Classic ? c.classicTicks : c.trackerTicks) << playbackRulesName(set);
        }
    }
}

TEST(ScreamTrackerRules, TremorTurnsTheNoteOnAndOff) {
    // I21: 3 ticks heard, 2 silent from the first tick on, counted on into the next row (I00
    // repeats it); the row after it is heard again.
    auto song = load({.rows = {{note({kI, 0x21})}, {effect({kI, 0x00})}, {}}});
    std::vector<int> heard, classic;
    for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker})
        play(*song, set, 18, [&](Player& p, int, int) {
            (set == PlaybackRules::Classic ? classic : heard).push_back(p.voices[0].volume > 0);
        });
    EXPECT_EQ(classic, std::vector<int>(18, 1));
    EXPECT_EQ(heard, (std::vector<int>{1, 1, 1, 0, 0, 1, 1, 1, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1}));
}

}  // namespace
}  // namespace quorvia
