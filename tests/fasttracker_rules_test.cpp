// Fasttracker 2's rules (the tracker rules of XM songs) against the classic rules, tick by
// tick: the arpeggio's note order, vibrato and tremolo waveforms, fine volume slide and tone
// portamento memories, a sample offset past the end, note and pattern delays, the
// multi-retrigger's count.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/playback_rules.h"
#include "module/format_table.h"
#include "engine/classic/classic_engine.h"
#include "tests/song_fixture.h"

namespace quorvia {
namespace {

using test::CellFixture;
using test::Fx;
using test::SongBuilder;

constexpr uint8_t kNote = 49;
constexpr unsigned kSampleFrames = 2000;

// A one-channel song with the volume column (slot 0) and effect column (slot 1) of an XM
// song, played as a song loaded from an XM file is.
struct XmSong {
    unsigned speed = 6;
    std::vector<CellFixture> rows;
    unsigned tempo = 125;
    unsigned loopLength = 0;  // a forward loop from the sample's start
    std::vector<CellFixture> secondChannel = {};  // none: a one-channel song
};

std::unique_ptr<Module> buildSong(const XmSong& desc) {
    SongBuilder b(desc.secondChannel.empty() ? 1 : 2, 2, true);
    b.orders({0}).sample(1, kSampleFrames, 0, desc.loopLength).speed(desc.speed).tempo(desc.tempo);
    for (size_t r = 0; r < desc.rows.size(); ++r) b.cell(0, static_cast<unsigned>(r), 0, desc.rows[r]);
    for (size_t r = 0; r < desc.secondChannel.size(); ++r)
        b.cell(0, static_cast<unsigned>(r), 1, desc.secondChannel[r]);
    for (const FormatRow& row : formatTable())
        if (std::string_view(row.name) == "XM") b.module().format = &row;
    auto song = b.take();
    EXPECT_EQ(formatFamilyOf(*song), FormatFamily::Fasttracker);
    return song;
}

// A volume envelope that is on, from `from` at tick 0 to `to` at tick `ticks` (0..256).
Envelope lineEnvelope(int16_t from, uint16_t ticks, int16_t to) {
    Envelope e{};
    e.points[0] = {0, from};
    e.points[1] = {ticks, to};
    e.numPoints = 2;
    e.type = kEnvelopeOn;
    return e;
}

CellFixture note(std::vector<Fx> effects = {}) { return {kNote, 1, std::move(effects)}; }
CellFixture effectOnly(Fx effect) { return {0, 0, {Fx{}, effect}}; }

// The ticks, counted from the start of the song, on which channel 0's sample starts from
// its beginning (a note, or the same sound started again), over the first `ticks` ticks.
std::vector<int> sampleStarts(Player& player, int ticks) {
    constexpr int32_t kMark = 1000;  // where the sample was before the tick
    std::vector<int> starts;
    for (int t = 0; t < ticks; ++t) {
        player.voices[0].position = player.pendingVoices[0].position = kMark;
        player.advanceTick();
        if (player.voices[0].position == 0 || player.pendingVoices[0].position == 0) starts.push_back(t);
    }
    return starts;
}

// How many ticks each of the first `rows` rows lasts.
std::vector<int> rowLengths(Player& player, size_t rows) {
    std::vector<int> lengths;
    for (int row = -1; !player.hasSongEnded() && lengths.size() <= rows;) {
        if (player.getRow() != row) {
            row = player.getRow();
            lengths.push_back(0);
        }
        player.advanceTick();
        ++lengths.back();
    }
    lengths.resize(rows);
    return lengths;
}

TEST(FasttrackerRules, ArpeggioPicksItsNoteByTheTicksLeftInTheRow) {
    struct Case {
        unsigned speed;
        std::vector<int> classicSemitones;  // tick 0, 1, ... of the row: 0, x or y
        std::vector<int> trackerSemitones;
    };
    // 037: x = 3, y = 7.
    const Case cases[] = {
        {.speed = 3, .classicSemitones = {0, 3, 7}, .trackerSemitones = {0, 7, 3}},
        {.speed = 4, .classicSemitones = {0, 3, 7, 0}, .trackerSemitones = {0, 0, 7, 3}},
        {.speed = 6, .classicSemitones = {0, 3, 7, 0, 3, 7}, .trackerSemitones = {0, 7, 3, 0, 7, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "speed " << c.speed);
        auto song = buildSong({.speed = c.speed, .rows = {note({Fx{}, Fx{fx::kArpeggio, 0x37}})}});
        for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
            auto player = test::preparedPlayer(*song, false, 0, set);
            std::vector<int> semitones;
            double base = 0;
            for (unsigned t = 0; t < c.speed; ++t) {
                player->advanceTick();
                const double step = player->voices[0].step;
                if (t == 0) base = step;
                semitones.push_back(static_cast<int>(std::lround(12 * std::log2(step / base))));
            }
            EXPECT_EQ(semitones, set == PlaybackRules::Classic ? c.classicSemitones : c.trackerSemitones)
                << playbackRulesName(set);
        }
    }
}

TEST(FasttrackerRules, VibratoWaveformsFollowE4x) {
    // E4x beside 48F (speed 8, depth 15): the pitch on ticks 0..5 against tick 0's, -1 lower,
    // +1 higher. The wave's positions 0, 8, 16, 24, 32 fall on ticks 1..5.
    struct Case {
        uint8_t waveform;
        std::vector<int> classicPitch, trackerPitch;
    };
    const Case cases[] = {
        {.waveform = 0, .classicPitch = {0, 0, -1, -1, -1, 0}, .trackerPitch = {0, 0, -1, -1, -1, 0}},
        // The ramp from 0 down to the lowest pitch, then from the highest.
        {.waveform = 1, .classicPitch = {0, 0, -1, -1, -1, 0}, .trackerPitch = {0, 0, -1, -1, -1, 1}},
        {.waveform = 2, .classicPitch = {0, 0, -1, -1, -1, 0}, .trackerPitch = {0, -1, -1, -1, -1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "E4" << int{c.waveform});
        auto song = buildSong({.rows = {note({Fx{fx::kVibratoWaveform, c.waveform}, Fx{fx::kVibrato, 0x8F}})}});
        for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
            auto player = test::preparedPlayer(*song, false, 0, set);
            std::vector<int> pitch;
            int32_t base = 0;
            for (int t = 0; t < 6; ++t) {
                player->advanceTick();
                const int32_t step = player->voices[0].step;
                if (t == 0) base = step;
                pitch.push_back(step < base ? -1 : step > base ? 1 : 0);
            }
            EXPECT_EQ(pitch, set == PlaybackRules::Classic ? c.classicPitch : c.trackerPitch)
                << playbackRulesName(set);
        }
    }
}

TEST(FasttrackerRules, TremoloWaveformsFollowE7x) {
    // A note at half volume with E7x, then 78F: the voice volume on ticks 0..5 of the second
    // row against its tick 0, -1 softer, +1 louder (positions 0, 8, .., 32 on ticks 1..5).
    struct Case {
        uint8_t waveform;
        std::vector<int> classicLevel, trackerLevel;
    };
    const Case cases[] = {
        {.waveform = 0, .classicLevel = {0, 0, 1, 1, 1, 0}, .trackerLevel = {0, 0, 1, 1, 1, 0}},
        {.waveform = 2, .classicLevel = {0, 0, 1, 1, 1, 0}, .trackerLevel = {0, 1, 1, 1, 1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "E7" << int{c.waveform});
        auto song = buildSong({.rows = {note({Fx{fx::kSetVolume, 128}, Fx{fx::kTremoloWaveform, c.waveform}}),
                                        effectOnly({fx::kTremolo, 0x8F})}});
        for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
            auto player = test::preparedPlayer(*song, false, 0, set);
            for (int t = 0; t < 6; ++t) player->advanceTick();
            std::vector<int> level;
            int32_t base = 0;
            for (int t = 0; t < 6; ++t) {
                player->advanceTick();
                const int32_t volume = player->voices[0].volume;
                if (t == 0) base = volume;
                level.push_back(volume < base ? -1 : volume > base ? 1 : 0);
            }
            EXPECT_EQ(level, set == PlaybackRules::Classic ? c.classicLevel : c.trackerLevel)
                << playbackRulesName(set);
        }
    }
}

TEST(FasttrackerRules, FineVolumeSlidesRememberEachDirectionApart) {
    // EB8, EB0, EA0, EA4, EB0: the channel volume (0..255) after each row's first tick.
    const XmSong song{.rows = {note({Fx{}, Fx{fx::kFineVolumeDown, 8}}), effectOnly({fx::kFineVolumeDown, 0}),
                               effectOnly({fx::kFineVolumeUp, 0}), effectOnly({fx::kFineVolumeUp, 4}),
                               effectOnly({fx::kFineVolumeDown, 0})}};
    struct Case {
        PlaybackRules set;
        std::vector<int> volumes;
    };
    const Case cases[] = {
        // One memory: EA0 repeats the 8 of EB8, EB0 the 4 of EA4.
        {PlaybackRules::Classic, {223, 191, 223, 239, 223}},
        // A memory each: EA0 has none yet, EB0 repeats the 8.
        {PlaybackRules::Tracker, {223, 191, 191, 207, 175}},
    };
    auto module = buildSong(song);
    for (const Case& c : cases) {
        SCOPED_TRACE(playbackRulesName(c.set));
        auto player = test::preparedPlayer(*module, false, 0, c.set);
        std::vector<int> volumes;
        for (size_t r = 0; r < song.rows.size(); ++r)
            for (unsigned t = 0; t < song.speed; ++t) {
                player->advanceTick();
                if (t == 0) volumes.push_back(player->classicEngine()->channel(0).volume);
            }
        EXPECT_EQ(volumes, c.volumes);
    }
}

TEST(FasttrackerRules, VolumeColumnTonePortamentoSharesTheEffectColumnsMemory) {
    // A note, then a note two octaves up under the volume column's M1, then 300, then M2 beside
    // 310: how far the period moves from tick 1 to tick 2 of each of the last three rows.
    const XmSong song{.rows = {note(), {kNote + 24, 0, {Fx{fx::kTonePorta, 1}}}, effectOnly({fx::kTonePorta, 0}),
                               {0, 0, {Fx{fx::kTonePorta, 2}, Fx{fx::kTonePorta, 0x10}}}}};
    struct Case {
        PlaybackRules set;
        std::vector<int> steps;
    };
    const Case cases[] = {
        // Each slot its own memory, as stored: M1 moves 4, 300 nothing, M2 and 310 8 + 64.
        {PlaybackRules::Classic, {4, 0, 72}},
        // One memory, M1 16 times as far; 310 beside M2 is ignored and both step at 32.
        {PlaybackRules::Tracker, {64, 64, 256}},
    };
    auto module = buildSong(song);
    for (const Case& c : cases) {
        SCOPED_TRACE(playbackRulesName(c.set));
        auto player = test::preparedPlayer(*module, false, 0, c.set);
        for (unsigned t = 0; t < song.speed; ++t) player->advanceTick();
        std::vector<int> steps;
        for (size_t r = 1; r < song.rows.size(); ++r) {
            int32_t before = 0;
            for (unsigned t = 0; t < song.speed; ++t) {
                player->advanceTick();
                const int32_t period = player->classicEngine()->channel(0).period;
                if (t == 1) before = period;
                if (t == 2) steps.push_back(before - period);
            }
        }
        EXPECT_EQ(steps, c.steps);
    }
}

TEST(FasttrackerRules, AnOffsetPastTheSampleEndStopsTheChannel) {
    struct Case {
        uint8_t offset;  // 9xx: xx * 256 frames, the sample 2000 frames long
        unsigned loopLength;
        bool classicSounds, trackerSounds;
    };
    const Case cases[] = {
        {.offset = 0x07, .loopLength = 0, .classicSounds = true, .trackerSounds = true},   // 1792: inside
        {.offset = 0x08, .loopLength = 0, .classicSounds = true, .trackerSounds = false},  // 2048: past the end
        {.offset = 0x40, .loopLength = 0, .classicSounds = true, .trackerSounds = false},
        // Looped over its first 1000 frames: the loop's end is the sample's end.
        {.offset = 0x03, .loopLength = 1000, .classicSounds = true, .trackerSounds = true},
        {.offset = 0x04, .loopLength = 1000, .classicSounds = true, .trackerSounds = false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << int{c.offset} << " loop " << c.loopLength);
        // A note plays; the next row's note starts with the offset.
        auto module = buildSong(
            {.rows = {note(), note({Fx{}, Fx{fx::kSampleOffset, c.offset}})}, .loopLength = c.loopLength});
        for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
            auto player = test::preparedPlayer(*module, false, 0, set);
            for (int t = 0; t < 7; ++t) player->advanceTick();
            const bool sounds = (player->voices[0].flags & kVoiceActive) != 0;
            EXPECT_EQ(sounds, set == PlaybackRules::Classic ? c.classicSounds : c.trackerSounds)
                << playbackRulesName(set);
        }
    }
}

TEST(FasttrackerRules, KeyOffFadesWithoutAnEnvelopeAndADelayedOneRestartsTheEnvelopes) {
    // A note, a key off (under ED2 or not), then a volume of 255 in the volume column: what
    // the channel holds on the last tick of each row. The sample fades by 4096 a tick once
    // released; with `envelope` its volume envelope runs flat at full level over 100 ticks.
    struct Row {
        int volume, fade, envelopePosition;
        bool keyOn;
    };
    struct Case {
        const char* name;
        bool envelope, delayed;
        PlaybackRules set;
        std::vector<Row> rows;
    };
    const Case cases[] = {
        // Without an envelope a key off silences; under the classic rules the volume set
        // after it is heard at once and for ever, under the tracker rules it fades.
        {"no envelope", false, false, PlaybackRules::Classic, {{255, 65536, 0, true}, {0, 65536, 0, false}, {255, 65536, 0, false}}},
        {"no envelope", false, false, PlaybackRules::Tracker, {{255, 65536, 0, true}, {0, 65536 - 6 * 4096, 0, false}, {255, 65536 - 12 * 4096, 0, false}}},
        // Delayed, it silences without releasing anything: nothing fades.
        {"no envelope, delayed", false, true, PlaybackRules::Tracker, {{255, 65536, 0, true}, {0, 65536, 0, true}, {255, 65536, 0, true}}},
        {"envelope", true, false, PlaybackRules::Tracker, {{255, 65536, 6, true}, {255, 65536 - 6 * 4096, 12, false}, {255, 65536 - 12 * 4096, 18, false}}},
        // Delayed beside an envelope, it starts the envelopes again from its tick (2).
        {"envelope, delayed", true, true, PlaybackRules::Classic, {{255, 65536, 6, true}, {255, 65536 - 4 * 4096, 12, false}, {255, 65536 - 10 * 4096, 18, false}}},
        {"envelope, delayed", true, true, PlaybackRules::Tracker, {{255, 65536, 6, true}, {255, 65536, 4, true}, {255, 65536, 10, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << playbackRulesName(c.set));
        const Fx delay = c.delayed ? Fx{fx::kNoteDelay, 2} : Fx{};
        auto module = buildSong({.rows = {note(), {kNoteKeyOff, 0, {Fx{}, delay}}, effectOnly({})}});
        module->patterns[0].cell(2, 0)[cellEffectOffset(0)] = fx::kSetVolume;
        module->patterns[0].cell(2, 0)[cellOperandOffset(0)] = 255;
        module->samples[0].fadeout = 4096;
        module->volumeEnvelopes.assign(1, lineEnvelope(256, 100, 256));
        if (c.envelope) module->samples[0].volumeEnvelope = 1;
        auto player = test::preparedPlayer(*module, false, 0, c.set);
        std::vector<Row> rows;
        for (int r = 0; r < 3; ++r) {
            for (int t = 0; t < 6; ++t) player->advanceTick();
            const ChannelState& ch = player->classicEngine()->channel(0);
            rows.push_back({ch.volume, ch.fade, ch.volumeEnvelopeState.position, ch.keyOn});
        }
        for (size_t r = 0; r < rows.size(); ++r) {
            SCOPED_TRACE(testing::Message() << "row " << r);
            EXPECT_EQ(rows[r].volume, c.rows[r].volume);
            EXPECT_EQ(rows[r].fade, c.rows[r].fade);
            if (c.envelope) {
                EXPECT_EQ(rows[r].envelopePosition, c.rows[r].envelopePosition);
            }
            EXPECT_EQ(rows[r].keyOn, c.rows[r].keyOn);
        }
    }
}

TEST(FasttrackerRules, TremorSilencesByItsCountUntilAVolumeOrInstrumentComes) {
    // T13 (2 ticks heard, 4 silent) from a note on, T00 repeating it, an empty row, a row of
    // an instrument number alone: each tick's voice heard (H) or silent (S).
    auto module = buildSong({.rows = {note({Fx{}, Fx{fx::kTremor, 0x13}}), effectOnly({fx::kTremor, 0}),
                                      effectOnly({}), {0, 1, {}}}});
    struct Case {
        PlaybackRules set;
        std::string ticks;
    };
    const Case cases[] = {
        {PlaybackRules::Classic, "HHHHHH HHHHHH HHHHHH HHHHHH"},
        // The count runs on across rows from the second tick; the empty row stays silent.
        {PlaybackRules::Tracker, "HHHSSS SSHHSS SSSSSS HHHHHH"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(playbackRulesName(c.set));
        auto player = test::preparedPlayer(*module, false, 0, c.set);
        std::string ticks;
        for (int r = 0; r < 4; ++r) {
            if (r) ticks += ' ';
            for (int t = 0; t < 6; ++t) {
                player->advanceTick();
                ticks += player->voices[0].volume > 0 ? 'H' : 'S';
            }
        }
        EXPECT_EQ(ticks, c.ticks);
    }
}

TEST(FasttrackerRules, KeyOffAndEnvelopePositionCommands) {
    // A note beside K02 (no volume envelope) or L05 (a flat volume envelope): on each tick
    // of the row, whether the key is held and the envelope's position after the tick.
    struct Case {
        Fx effect;
        PlaybackRules set;
        std::string keyOn;
        std::vector<int> positions;
    };
    const Case cases[] = {
        {{fx::kKeyOffStored, 2}, PlaybackRules::Classic, "111111", {}},
        {{fx::kKeyOffStored, 2}, PlaybackRules::Tracker, "110000", {}},
        {{fx::kSetEnvelopePosition, 5}, PlaybackRules::Classic, "111111", {1, 2, 3, 4, 5, 6}},
        {{fx::kSetEnvelopePosition, 5}, PlaybackRules::Tracker, "111111", {6, 7, 8, 9, 10, 11}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "effect " << int{c.effect.code} << ", " << playbackRulesName(c.set));
        auto module = buildSong({.rows = {note({Fx{}, c.effect})}});
        module->volumeEnvelopes.assign(1, lineEnvelope(256, 100, 256));
        if (!c.positions.empty()) module->samples[0].volumeEnvelope = 1;
        auto player = test::preparedPlayer(*module, false, 0, c.set);
        std::string keyOn;
        std::vector<int> positions;
        for (int t = 0; t < 6; ++t) {
            player->advanceTick();
            const ChannelState& ch = player->classicEngine()->channel(0);
            keyOn += ch.keyOn ? '1' : '0';
            if (!c.positions.empty()) positions.push_back(ch.volumeEnvelopeState.position);
        }
        EXPECT_EQ(keyOn, c.keyOn);
        EXPECT_EQ(positions, c.positions);
        // Without an envelope the key off silences the channel.
        if (c.effect.code == fx::kKeyOffStored) {
            EXPECT_EQ(player->classicEngine()->channel(0).volume, c.set == PlaybackRules::Tracker ? 0 : 255);
        }
    }
}

TEST(FasttrackerRules, VolumeColumnCommandsOfZero) {
    // A note at volume 128 panned to 200, then a row with a volume column command of 0 (as
    // the XM loader keeps it: the command's digit as the operand): the channel's panning and
    // volume on each tick of that row.
    struct Case {
        uint8_t digit;
        PlaybackRules set;
        std::vector<int> panning;
        int volume;
    };
    const std::vector<int> unmoved(6, 200);
    const Case cases[] = {
        {0xC, PlaybackRules::Classic, unmoved, 128},
        {0xC, PlaybackRules::Tracker, {0, 0, 0, 0, 0, 0}, 128},  // set panning 0
        {0xD, PlaybackRules::Classic, unmoved, 128},
        {0xD, PlaybackRules::Tracker, {200, 0, 0, 0, 0, 0}, 128},  // slide left by 0: hard left
        {0xE, PlaybackRules::Tracker, unmoved, 128},                // slide right by 0: nothing
        {0x6, PlaybackRules::Tracker, unmoved, 128},                // volume slide: no memory
        {0x8, PlaybackRules::Tracker, unmoved, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "digit " << int{c.digit} << ", " << playbackRulesName(c.set));
        auto module = buildSong({.rows = {note({Fx{fx::kSetVolume, 128}, Fx{fx::kSetPanning, 200}}),
                                          effectOnly({}), {0, 0, {Fx{fx::kVolumeColumnZeroOperand, c.digit}}}}});
        auto player = test::preparedPlayer(*module, false, 0, c.set);
        for (int t = 0; t < 12; ++t) player->advanceTick();
        std::vector<int> panning;
        for (int t = 0; t < 6; ++t) {
            player->advanceTick();
            panning.push_back(player->classicEngine()->channel(0).panning);
        }
        EXPECT_EQ(panning, c.panning);
        EXPECT_EQ(player->classicEngine()->channel(0).volume, c.volume);
    }
}

TEST(FasttrackerRules, NoteDelayWithoutANotePlaysTheLastNoteAgain) {
    // A note, then at speed 6 one row of each case: the ticks of that row on which the sample
    // starts again, and the channel volume (0..255) at the row's end.
    struct Case {
        const char* name;
        CellFixture cell;
        std::vector<int> classicStarts, trackerStarts;
        int classicVolume, trackerVolume;
    };
    const Case cases[] = {
        {"ED2", effectOnly({fx::kNoteDelay, 2}), {}, {2}, 255, 255},
        {"ED0", effectOnly({fx::kNoteDelay, 0}), {}, {}, 255, 255},
        // The volume column's slide runs from tick 1, not from the delay's tick.
        {"slide down 8 ED3", {0, 0, {Fx{fx::kVolumeSlide, 0x08}, Fx{fx::kNoteDelay, 3}}}, {}, {3}, 159, 95},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto module = buildSong({.rows = {note(), c.cell}});
        for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
            auto player = test::preparedPlayer(*module, false, 0, set);
            for (int t = 0; t < 6; ++t) player->advanceTick();
            EXPECT_EQ(sampleStarts(*player, 6), set == PlaybackRules::Classic ? c.classicStarts : c.trackerStarts)
                << playbackRulesName(set);
            EXPECT_EQ(player->classicEngine()->channel(0).volume,
                      set == PlaybackRules::Classic ? c.classicVolume : c.trackerVolume)
                << playbackRulesName(set);
        }
    }
}

TEST(FasttrackerRules, PatternDelayRepeatsTheRowsTicks) {
    // At speed 3, pattern delays in both channels of the first row: how long the first two
    // rows last in ticks, and on which ticks channel 0's sample starts.
    struct Case {
        const char* name;
        CellFixture first, second;
        std::vector<int> classicLengths, trackerLengths;
        std::vector<int> classicStarts, trackerStarts;
    };
    const Fx none{};
    const Case cases[] = {
        // Every delay multiplies the row; only the last one of the row counts.
        {"EE3 EE1", note({none, Fx{fx::kPatternDelay, 3}}), effectOnly({fx::kPatternDelay, 1}), {24, 3}, {6, 3},
         {0}, {0}},
        // A delay of 0 last in the row leaves it undelayed.
        {"EE2 EE0", note({none, Fx{fx::kPatternDelay, 2}}), effectOnly({fx::kPatternDelay, 0}), {9, 3}, {3, 3},
         {0}, {0}},
        // A note delay acts again in every repetition.
        {"ED1 EE2", {kNote, 1, {none, Fx{fx::kNoteDelay, 1}}}, effectOnly({fx::kPatternDelay, 2}), {9, 3}, {9, 3},
         {1}, {1, 4, 7}},
        // A retrigger counts each repetition's ticks from 0, its first tick a later tick.
        {"E92 EE2", note({none, Fx{fx::kRetriggerNote, 2}}), effectOnly({fx::kPatternDelay, 2}), {9, 3}, {9, 3},
         {0, 2, 4, 6, 8}, {0, 2, 3, 5, 6, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto module = buildSong({.speed = 3, .rows = {c.first, CellFixture{}}, .secondChannel = {c.second}});
        for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
            const bool classic = set == PlaybackRules::Classic;
            auto player = test::preparedPlayer(*module, false, 0, set);
            EXPECT_EQ(rowLengths(*player, 2), classic ? c.classicLengths : c.trackerLengths) << playbackRulesName(set);
            player = test::preparedPlayer(*module, false, 0, set);
            EXPECT_EQ(sampleStarts(*player, 9), classic ? c.classicStarts : c.trackerStarts) << playbackRulesName(set);
        }
    }
}

TEST(FasttrackerRules, PatternDelayRepetitionsRunTheSlidesOnTheirFirstTick) {
    // X1F (a fine slide, once) and a volume slide down of 1 (per tick) beside EE1 at speed 3.
    // The classic row is one row of 6 ticks, the repeated row slides on every tick but the
    // very first: both slide the volume 5 times and the period once.
    auto module = buildSong({.speed = 3,
                             .rows = {note({Fx{fx::kVolumeSlide, 0x01}, Fx{fx::kExtraFinePortaUp, 15}}), {}},
                             .secondChannel = {effectOnly({fx::kPatternDelay, 1})}});
    for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
        auto player = test::preparedPlayer(*module, false, 0, set);
        player->advanceTick();
        const ChannelState& channel = player->classicEngine()->channel(0);
        const int period = channel.period + 15, volume = channel.volume;  // before the row's slides
        for (int t = 1; t < 6; ++t) player->advanceTick();
        EXPECT_EQ(channel.period - period, -15) << playbackRulesName(set);
        EXPECT_EQ(channel.volume - volume, -20) << playbackRulesName(set);
    }
}

TEST(FasttrackerRules, MultiRetriggerCountsTicksFromTheLastInstrument) {
    // Two rows at speed 6: the ticks (from the first row's) on which the sample starts.
    struct Case {
        const char* name;
        CellFixture first, second;
        std::vector<int> classicStarts, trackerStarts;
    };
    const Fx none{};
    const Case cases[] = {
        // The note's first tick counts: R82 retriggers one tick early, and counts on into the
        // next row.
        {"R82, R82", note({none, Fx{fx::kMultiRetrigger, 0x82}}), effectOnly({fx::kMultiRetrigger, 0x82}),
         {0, 2, 4, 8, 10}, {0, 1, 3, 5, 7, 9, 11}},
        // A volume command beside it: the first tick is not counted.
        {"volume R82", note({Fx{fx::kSetVolume, 255}, Fx{fx::kMultiRetrigger, 0x82}}), {}, {0, 2, 4}, {0, 2, 4}},
        // ... but a volume of 0 or a panning is no such command.
        {"volume 0 R82", note({Fx{fx::kSetVolume, 0}, Fx{fx::kMultiRetrigger, 0x82}}), {}, {0, 2, 4}, {0, 1, 3, 5}},
        {"panning R82", note({Fx{fx::kSetPanning, 0}, Fx{fx::kMultiRetrigger, 0x82}}), {}, {0, 2, 4}, {0, 1, 3, 5}},
        // R04 counts 3 ticks left over into a second row; an instrument number starts the count
        // again, a row without one goes on with it.
        {"R04, R04", note({none, Fx{fx::kMultiRetrigger, 0x04}}), effectOnly({fx::kMultiRetrigger, 0x04}),
         {0, 4, 10}, {0, 3, 7, 11}},
        {"R04, instrument R04", note({none, Fx{fx::kMultiRetrigger, 0x04}}),
         {0, 1, {none, Fx{fx::kMultiRetrigger, 0x04}}}, {0, 4, 10}, {0, 3, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto module = buildSong({.rows = {c.first, c.second}});
        for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
            auto player = test::preparedPlayer(*module, false, 0, set);
            EXPECT_EQ(sampleStarts(*player, 12), set == PlaybackRules::Classic ? c.classicStarts : c.trackerStarts)
                << playbackRulesName(set);
        }
    }
}

TEST(FasttrackerRules, InstrumentNumbersWithoutANoteRestartTheEnvelopes) {
    // Instrument 1 (volume 255) runs a flat volume envelope and fades by 4096 a tick once
    // released; instrument 2 is the same sample at volume 64. What the channel holds after
    // the last tick of the third row: a note, a key off, then `third`.
    struct Case {
        const char* name;
        CellFixture third;
        PlaybackRules set;
        int instrument, volume, fade, envelopePosition;
        bool keyOn;
    };
    const Fx porta{fx::kTonePorta, 0x10};
    const Case cases[] = {
        // Alone, it restarts the envelope and the fade-out and holds the key again.
        {"alone", {0, 1, {}}, PlaybackRules::Classic, 1, 255, 65536 - 12 * 4096, 18, false},
        {"alone", {0, 1, {}}, PlaybackRules::Tracker, 1, 255, 65536, 6, true},
        // Beside a key off it only sets the volume: the fade-out runs on.
        {"beside a key off", {kNoteKeyOff, 1, {}}, PlaybackRules::Tracker, 1, 255, 65536 - 12 * 4096, 18, false},
        // Beside a tone portamento, instrument 2 means the playing instrument 1, whose
        // sample sets the volume.
        {"2 beside 3xx", {kNote + 12, 2, {Fx{}, porta}}, PlaybackRules::Classic, 2, 64, 65536, 6, true},
        {"2 beside 3xx", {kNote + 12, 2, {Fx{}, porta}}, PlaybackRules::Tracker, 1, 255, 65536, 6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << playbackRulesName(c.set));
        auto module = buildSong({.rows = {note(), {kNoteKeyOff, 0, {}}, c.third}});
        module->volumeEnvelopes.assign(1, lineEnvelope(256, 100, 256));
        module->samples[0].volumeEnvelope = 1;
        module->samples[0].fadeout = 4096;
        module->samples[1] = module->samples[0];
        module->samples[1].volume = 64;
        std::copy(std::begin(module->instruments[0].noteToSample), std::end(module->instruments[0].noteToSample),
                  std::begin(module->instruments[1].noteToSample));
        std::fill(std::begin(module->instruments[1].noteToSample), std::end(module->instruments[1].noteToSample), uint8_t{1});
        module->instruments[1].numSamples = 1;
        module->numInstruments = module->numSamples = 2;
        auto player = test::preparedPlayer(*module, false, 0, c.set);
        for (int t = 0; t < 18; ++t) player->advanceTick();
        const ChannelState& ch = player->classicEngine()->channel(0);
        EXPECT_EQ(ch.instrument, c.instrument);
        EXPECT_EQ(ch.volume, c.volume);
        EXPECT_EQ(ch.fade, c.fade);
        EXPECT_EQ(ch.volumeEnvelopeState.position, c.envelopePosition);
        EXPECT_EQ(ch.keyOn, c.keyOn);
    }
}

TEST(FasttrackerRules, PatternLoopsAreKeptPerChannel) {
    // Two patterns of 4 rows at speed 1 with pattern loops (E6x) in two channels: the first 14
    // rows played, as order * 10 + row.
    struct Command {
        unsigned order, row, channel;
        Fx effect;
    };
    const auto loop = [](unsigned order, unsigned row, unsigned channel, uint8_t count) {
        return Command{order, row, channel, Fx{fx::kPatternLoop, count}};
    };
    struct Case {
        const char* name;
        std::vector<Command> commands;
        std::vector<int> classicRows, trackerRows;
    };
    const Case cases[] = {
        // The channel's one counter ends the loop at row 2 and starts it again at row 3, back
        // to the start row the loop keeps: for ever.
        {"E60, E61, E61", {loop(0, 1, 0, 0), loop(0, 2, 0, 1), loop(0, 3, 0, 1)},
         {0, 1, 2, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}, {0, 1, 2, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2}},
        // A loop in each channel, one inside the other; the next pattern starts at the last
        // start row marked.
        {"nested", {loop(0, 0, 0, 0), loop(0, 3, 0, 1), loop(0, 1, 1, 0), loop(0, 2, 1, 1)},
         {0, 1, 2, 1, 2, 3, 0, 1, 2, 3, 0, 1, 2, 3}, {0, 1, 2, 1, 2, 3, 0, 1, 2, 1, 2, 3, 11, 12}},
        // The start row the first pattern marked is where the second starts, and where its
        // loop goes back to.
        {"start kept", {loop(0, 2, 0, 0), loop(1, 3, 0, 1)}, {0, 1, 2, 3, 10, 11, 12, 13, 10, 11, 12, 13},
         {0, 1, 2, 3, 12, 13, 12, 13}},
        // A break after the start row lets the next pattern start where the break says.
        {"start, break", {loop(0, 1, 0, 0), {0, 2, 1, Fx{fx::kPatternBreak, 0}}}, {0, 1, 2, 10, 11, 12, 13},
         {0, 1, 2, 10, 11, 12, 13}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SongBuilder b(2, 2, true);
        b.pattern(0, 4).pattern(1, 4).orders({0, 1}).sample(1, kSampleFrames).speed(1);
        for (const Command& command : c.commands)
            b.cell(command.order, command.row, command.channel, {0, 0, {Fx{}, command.effect}});
        for (const FormatRow& row : formatTable())
            if (std::string_view(row.name) == "XM") b.module().format = &row;
        auto module = b.take();
        for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
            auto player = test::preparedPlayer(*module, false, 0, set);
            std::vector<int> rows;
            for (const auto& [order, row] : test::traceRows(*player, 14).rows) rows.push_back(order * 10 + row);
            EXPECT_EQ(rows, set == PlaybackRules::Classic ? c.classicRows : c.trackerRows) << playbackRulesName(set);
        }
    }
}

TEST(FasttrackerRules, EnvelopeChangesRampOverTheTick) {
    // A note, then a volume command on row 1: the frames each tick asks its voice's volume
    // ramp to take (0: within a mixing call). With an envelope running, its changes ramp over
    // the whole tick (882 frames at tempo 125), but not the note's start or a volume set.
    struct Case {
        bool envelope;
        PlaybackRules set;
        std::vector<int> row0, row1;
    };
    const Case cases[] = {
        {true, PlaybackRules::Tracker, {0, 882, 882, 882, 882, 882}, {0, 882, 882, 882, 882, 882}},
        {false, PlaybackRules::Tracker, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
        {true, PlaybackRules::Classic, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.envelope ? "envelope, " : "none, ") << playbackRulesName(c.set));
        auto module = buildSong({.rows = {note(), {0, 0, {Fx{fx::kSetVolume, 128}}}}});
        module->volumeEnvelopes.assign(1, lineEnvelope(256, 50, 0));
        if (c.envelope) module->samples[0].volumeEnvelope = 1;
        auto player = test::preparedPlayer(*module, false, 0, c.set);
        std::vector<int> row0, row1;
        for (int t = 0; t < 12; ++t) {
            player->advanceTick();
            (t < 6 ? row0 : row1).push_back(player->voices[0].rampFrames);
        }
        EXPECT_EQ(row0, c.row0);
        EXPECT_EQ(row1, c.row1);
    }
}

TEST(FasttrackerRules, TheFadeOutIsHeardOnTheTickOfTheKeyOff) {
    // A note under a flat volume envelope, fading by 8192 a tick once released, and a key off
    // on row 1: the voice's volume on row 1's first two ticks against the note's.
    auto module = buildSong({.rows = {note(), {kNoteKeyOff, 0, {}}}});
    module->volumeEnvelopes.assign(1, lineEnvelope(256, 100, 256));
    module->samples[0].volumeEnvelope = 1;
    module->samples[0].fadeout = 8192;
    for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
        auto player = test::preparedPlayer(*module, false, 0, set);
        for (int t = 0; t < 6; ++t) player->advanceTick();
        const int full = player->voices[0].volume;
        std::vector<int> eighths;  // the volume in eighths of the note's
        for (int t = 0; t < 2; ++t) {
            player->advanceTick();
            eighths.push_back(static_cast<int>(std::lround(8.0 * player->voices[0].volume / full)));
        }
        const std::vector<int> expected = set == PlaybackRules::Classic ? std::vector<int>{8, 7} : std::vector<int>{7, 6};
        EXPECT_EQ(eighths, expected) << playbackRulesName(set);
    }
}

TEST(FasttrackerRules, ANoteOutsideTheRangeKeepsThePeriod) {
    // Three rows of notes on a sample with a relative note: the channel's period on each row
    // (linear periods: 7680 for real note 1, 64 less for each note up; 0 before any note).
    struct Case {
        const char* name;
        int relativeNote;
        std::vector<uint8_t> notes;
        std::vector<int> classicPeriods, trackerPeriods;
    };
    const Case cases[] = {
        // Real notes 0, 2, 0: below the lowest, played at the period the channel has.
        {"below", -1, {1, 3, 1}, {7680, 7616, 7680}, {0, 7616, 7616}},
        // Real notes 120, 114, 120: above the highest.
        {"above", 24, {96, 90, 96}, {64, 448, 64}, {0, 448, 448}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<CellFixture> rows;
        for (uint8_t n : c.notes) rows.push_back({n, 1, {}});
        auto module = buildSong({.rows = rows});
        module->samples[0].relativeNote = static_cast<int8_t>(c.relativeNote);
        for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
            auto player = test::preparedPlayer(*module, false, 0, set);
            std::vector<int> periods;
            for (size_t r = 0; r < rows.size(); ++r) {
                player->advanceTick();
                periods.push_back(player->classicEngine()->channel(0).period);
                EXPECT_NE(player->voices[0].flags & kVoiceActive, 0u) << "row " << r;  // the sample plays
                for (int t = 1; t < 6; ++t) player->advanceTick();
            }
            EXPECT_EQ(periods, set == PlaybackRules::Classic ? c.classicPeriods : c.trackerPeriods)
                << playbackRulesName(set);
        }
    }
}

// Fasttracker 2 counts each tick's frames by an integer division of the output rate: the
// fraction of a frame is dropped on every tick, not carried to the next, so at tempos whose
// ticks are not whole frames long the song runs slightly fast (at tempo 149 and 44100 Hz a
// tick is 739 frames, not 739.93: 0.13 % fast) and each row starts a whole number of
// ticks' whole frames from the song's start.
TEST(FasttrackerRules, EachTickLastsTheWholeFramesOfItsLength) {
    constexpr unsigned kSpeed = 3, kNoteRow = 5, kRows = 64;
    for (unsigned tempo : {64u, 125u, 149u}) {
        std::vector<CellFixture> rows(kNoteRow);
        rows.push_back(note());
        auto song = buildSong({.speed = kSpeed, .rows = rows, .tempo = tempo});
        for (int rate : {44100, 48000}) {
            SCOPED_TRACE(testing::Message() << "tempo " << tempo << ", " << rate << " Hz");
            test::CaptureOutput output;
            Player player(rate);
            player.setBufferSize(30);
            player.setPlaybackRules(PlaybackRules::Tracker);
            player.interpolation = Interpolation::None;
            player.volumeRamping = false;
            player.setStopAtSongEnd(true);
            player.setOutput(&output);
            ASSERT_EQ(player.start(song.get(), false, 0), 0);
            test::runOffline(player);
            const size_t frames = output.pcm.size() / 2;
            size_t onset = 0;
            while (onset < frames && output.pcm[2 * onset] == 0 && output.pcm[2 * onset + 1] == 0) ++onset;
            const uint64_t tick = static_cast<uint64_t>(rate) * 5 / (2 * tempo);
            EXPECT_EQ(onset, kNoteRow * kSpeed * tick);
            EXPECT_EQ(frames, kRows * kSpeed * tick);
        }
    }
}

TEST(FasttrackerRules, ArpeggioStopsAtTheTopOfB7) {
    // Arpeggio 033 on a sample 36 semitones up with a finetune of half a semitone: the period
    // of the arpeggio's note (linear periods, 64 to a semitone).
    struct Case {
        uint8_t note;
        int classicPeriod, trackerPeriod;
    };
    const Case cases[] = {
        {49, 2080, 2080},  // real note 85 + 3, far below the top
        {57, 1568, 1568},  // real note 93 + 3 = 96, half a semitone up: below its top
        {75, 416, 1540},   // real note 111 + 3: at the top of 96, 15/16 of a semitone up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "note " << int{c.note});
        auto module = buildSong({.speed = 3, .rows = {{c.note, 1, {Fx{}, Fx{fx::kArpeggio, 0x33}}}}});
        module->samples[0].relativeNote = 36;
        module->samples[0].finetune = 64;
        for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
            auto player = test::preparedPlayer(*module, false, 0, set);
            player->advanceTick();
            player->advanceTick();
            EXPECT_EQ(player->classicEngine()->channel(0).arpeggioPeriod,
                      set == PlaybackRules::Classic ? c.classicPeriod : c.trackerPeriod)
                << playbackRulesName(set);
        }
    }
}

TEST(FasttrackerRules, ATremolosVolumeHoldsUntilAVolumeIsSet) {
    // A note at half volume, 74F on two rows (the wave at position 16, louder, on row 1's
    // last tick, at 36, softer, on row 2's), an empty row, then a volume of 128 in the volume
    // column: the voice's volume on each row's first tick against the note's, -1 softer, 0
    // the same, +1 louder.
    auto module = buildSong({.rows = {note({Fx{fx::kSetVolume, 128}}), effectOnly({fx::kTremolo, 0x4F}),
                                      effectOnly({fx::kTremolo, 0x4F}), effectOnly({}),
                                      {0, 0, {Fx{fx::kSetVolume, 128}}}}});
    struct Case {
        PlaybackRules set;
        std::vector<int> firstTicks;  // rows 1 to 4
    };
    const Case cases[] = {
        {PlaybackRules::Classic, {0, 0, 0, 0}},
        // Row 2's first tick and the empty row keep what the tremolo's last tick gave.
        {PlaybackRules::Tracker, {0, 1, -1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(playbackRulesName(c.set));
        auto player = test::preparedPlayer(*module, false, 0, c.set);
        player->advanceTick();
        const int base = player->voices[0].volume;
        std::vector<int> firstTicks;
        for (int t = 1; t < 30; ++t) {
            player->advanceTick();
            const int v = player->voices[0].volume;
            if (t % 6 == 0) firstTicks.push_back(v < base ? -1 : v > base ? 1 : 0);
        }
        EXPECT_EQ(firstTicks, c.firstTicks);
    }
}

TEST(FasttrackerRules, AVolumeEnvelopeMovesInWholeSteps) {
    // A volume envelope rising from 0 to 12 (of 256: three steps of the file's 0..64) over 64
    // ticks: the voice sounds from the tick the envelope first reaches a whole step (tick 22,
    // at 4.125) under the tracker rules, from tick 11 (at 2.06, already a voice volume of 1)
    // under the classic ones.
    auto module = buildSong({.speed = 31, .rows = {note()}});
    module->volumeEnvelopes.assign(1, lineEnvelope(0, 64, 12));
    module->samples[0].volumeEnvelope = 1;
    for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
        auto player = test::preparedPlayer(*module, false, 0, set);
        int firstHeard = -1;
        for (int t = 0; t < 30 && firstHeard < 0; ++t) {
            player->advanceTick();
            if (player->voices[0].volume > 0) firstHeard = t;
        }
        EXPECT_EQ(firstHeard, set == PlaybackRules::Classic ? 11 : 22) << playbackRulesName(set);
    }
}

TEST(FasttrackerRules, PortamentoDownRemembersItsOwnOperand) {
    // A note, then 104, 200, E13, E20, X12, X20 at speed 6: how far each row moves the period
    // (linear periods; 1xx moves 4 units a tick for each step of its operand on 5 ticks of
    // the row, E1x 4 units once, X1x 1 unit once).
    const XmSong song{.rows = {note(), effectOnly({fx::kPortaUp, 4}), effectOnly({fx::kPortaDown, 0}),
                               effectOnly({fx::kFinePortaUp, 3}), effectOnly({fx::kFinePortaDown, 0}),
                               effectOnly({fx::kExtraFinePortaUp, 2}), effectOnly({fx::kExtraFinePortaDown, 0})}};
    struct Case {
        PlaybackRules set;
        std::vector<int> moves;
    };
    const Case cases[] = {
        // Down takes up's operand.
        {PlaybackRules::Classic, {-80, 80, -12, 12, -2, 2}},
        // Down has none of its own yet: it stays.
        {PlaybackRules::Tracker, {-80, 0, -12, 0, -2, 0}},
    };
    auto module = buildSong(song);
    for (const Case& c : cases) {
        SCOPED_TRACE(playbackRulesName(c.set));
        auto player = test::preparedPlayer(*module, false, 0, c.set);
        std::vector<int> moves;
        for (size_t r = 0; r < song.rows.size(); ++r) {
            const int32_t before = player->classicEngine()->channel(0).period;
            for (unsigned t = 0; t < song.speed; ++t) player->advanceTick();
            if (r > 0) moves.push_back(player->classicEngine()->channel(0).period - before);
        }
        EXPECT_EQ(moves, c.moves);
    }
}

}  // namespace
}  // namespace quorvia
