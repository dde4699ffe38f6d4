// Impulse Tracker playback tick by tick: songs built from bytes, played a tick at a time,
// with the host channel, the voice pool and the mixer voices looked at after each tick.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "engine/tracker/it_engine.h"
#include "engine/tracker/it_pitch.h"
#include "module/loaders/loaders.h"
#include "tests/behaviour_check.h"
#include "tests/it_fixture.h"
#include "tests/song_fixture.h"
#include "tests/test_support.h"

namespace quorvia {
namespace {

using test::ItFixture;
using test::ItInstrumentFixture;

// One entry of a packed row: channel 0-based, note as the file stores it (0..119, 255
// note off, 254 cut, 246 fade), volume column byte 255 for none, effect letter 'A'..'Z'.
struct Entry {
    uint8_t channel = 0;
    // Note 0 and volume 0 are real values, so absence is -1 in both fields, while 0 means none for
    // the instrument and the effect.
    int note = -1;        // -1: none
    uint8_t instrument = 0;
    int volume = -1;      // -1: none
    char effect = 0;
    uint8_t operand = 0;
};
using Row = std::vector<Entry>;

// Writes each entry as a channel byte, a mask byte and then just the fields the mask names, in the
// order note, instrument, volume, effect with operand. Channel 0 with {60, 1, 40, 'D', 0x04} gives
// 81 0F 3C 01 28 04 04 in hex. The mask is written every time, so no entry leans on one remembered
// from an earlier row.
std::vector<uint8_t> packRows(const std::vector<Row>& rows) {
    std::vector<uint8_t> out;
    for (const Row& row : rows) {
        for (const Entry& e : row) {
            uint8_t mask = 0;
            if (e.note >= 0) mask |= 0x01;
            if (e.instrument) mask |= 0x02;
            if (e.volume >= 0) mask |= 0x04;
            if (e.effect) mask |= 0x08;
            out.push_back(static_cast<uint8_t>(0x80 | (e.channel + 1)));
            out.push_back(mask);
            if (e.note >= 0) out.push_back(static_cast<uint8_t>(e.note));
            if (e.instrument) out.push_back(e.instrument);
            if (e.volume >= 0) out.push_back(static_cast<uint8_t>(e.volume));
            if (e.effect) {
                out.push_back(static_cast<uint8_t>(e.effect - 'A' + 1));
                out.push_back(e.operand);
            }
        }
        // The zero byte ends the row. An empty row is this byte alone, which is how the {} rows of
        // the cases last for their ticks without any event.
        out.push_back(0);
    }
    return out;
}

// A song in instrument mode: instrument 1 plays sample 1, a looped 8-bit sample at
// 8363 Hz, on every key. Speed 3 unless the case says otherwise.
struct Song {
    ItFixture desc;
    ItInstrumentFixture instrument;
    Song() {
        desc.flags = 0x0D;  // stereo, instruments, linear slides
        desc.speed = 3;
        desc.mixingVolume = 128;
        test::ItSampleFixture s;
        s.flags = 0x11;  // data, loop
        s.length = 1000;
        s.loopBegin = 0;
        s.loopEnd = 1000;
        s.data.assign(1000, 0x40);
        desc.samples = {s};
    }
    std::vector<uint8_t> bytes(const std::vector<Row>& rows) {
        if (desc.instruments.empty()) desc.instruments = {test::itInstrumentRecord(instrument)};
        test::ItPatternFixture p;
        p.rows = static_cast<uint16_t>(rows.size());
        p.packed = packRows(rows);
        desc.patterns = {p};
        if (desc.orders == std::vector<uint8_t>{0, 255}) desc.orders = {0, 0, 255};  // unless the case sets them
        return test::buildIt(desc);
    }
    std::unique_ptr<Module> load(const std::vector<Row>& rows) {
        const auto bytes = this->bytes(rows);
        auto m = std::make_unique<Module>();
        EXPECT_EQ(loadIt(*m, bytes), kOk);
        return m;
    }
};

const ItEngine& engineOf(Player& p) { return *p.view().itEngine(); }
const ItChannel& channel0(Player& p) { return engineOf(p).channel(0); }
int voicesInUse(Player& p) {
    int n = 0;
    for (int k = 0; k < kItVoices; ++k) n += engineOf(p).voice(k).inUse ? 1 : 0;
    return n;
}
// In use without being foreground: a note left sounding after a newer one took over its channel.
int backgroundVoices(Player& p) {
    int n = 0;
    for (int k = 0; k < kItVoices; ++k) n += engineOf(p).voice(k).inUse && !engineOf(p).voice(k).foreground ? 1 : 0;
    return n;
}
uint32_t noteFrequency(int itNote) { return itNoteFrequency(itNote, 8363); }

struct ItCase {
    std::string name;
    std::vector<Row> rows;
    std::function<int64_t(Player&)> probe;
    // The probe after each tick from the song start (the position moves on at the end of
    // a row's last tick).
    std::vector<int64_t> expected;
    std::function<void(Song&)> setup = nullptr;
};

void runItCase(const ItCase& c) {
    SCOPED_TRACE(c.name);
    Song song;
    if (c.setup) c.setup(song);
    auto module = song.load(c.rows);
    ASSERT_TRUE(module->isLoaded());
    auto player = test::preparedPlayer(*module);
    std::vector<int64_t> got;
    for (size_t t = 0; t < c.expected.size(); ++t) {
        player->advanceTick();
        got.push_back(c.probe(*player));
    }
    EXPECT_EQ(got, c.expected);
}

int64_t volumeOf(Player& p) { return channel0(p).volume; }
int64_t channelVolumeOf(Player& p) { return channel0(p).channelVolume; }
int64_t frequencyOf(Player& p) { return channel0(p).frequency; }
int64_t voiceFrequencyOf(Player& p) {
    const ItChannel& c = channel0(p);
    return c.voice >= 0 ? engineOf(p).voice(c.voice).frequency : 0;
}
int64_t panningOf(Player& p) { return channel0(p).panning; }
int64_t globalVolumeOf(Player& p) { return engineOf(p).globalVolume(); }
int64_t tempoOf(Player& p) { return p.view().tempo(); }
int64_t rowOf(Player& p) { return p.getRow(); }
int64_t orderOf(Player& p) { return p.getOrderPosition(); }
int64_t inUse(Player& p) { return voicesInUse(p); }
int64_t inBackground(Player& p) { return backgroundVoices(p); }

// Pads each case to 20 rows, so that no case runs into the song's end.
void runPaddedCases(std::vector<ItCase> cases) {
    for (ItCase& c : cases) {
        c.rows.resize(std::max<size_t>(c.rows.size(), 20));
        runItCase(c);
    }
}

// The instrument's new-note action and duplicate check, and a fadeout of 64.
std::function<void(Song&)> withNewNoteAction(uint8_t action, uint8_t dct = 0, uint8_t dca = 0) {
    return [=](Song& s) {
        s.instrument.newNoteAction = action;
        s.instrument.duplicateCheckType = dct;
        s.instrument.duplicateCheckAction = dca;
        s.instrument.fadeout = 64;
    };
}

TEST(ItEffects, VolumeAndPitchTickByTick) {
    const uint32_t c5 = noteFrequency(60);
    const uint32_t cs5 = noteFrequency(61);
    const uint32_t b4 = noteFrequency(59);
    const std::vector<ItCase> cases = {
        {"volume column sets, D slides down on later ticks", {{{0, 60, 1, 40, 'D', 0x04}}}, volumeOf, {40, 36, 32}},
        {"DxF slides up once on the first tick", {{{0, 60, 1, 40, 'D', 0x3F}}}, volumeOf, {43, 43, 43}},
        {"D0F also slides on the first tick", {{{0, 60, 1, 40, 'D', 0x0F}}}, volumeOf, {25, 10, 0}},
        {"D memory", {{{0, 60, 1, 40, 'D', 0x20}}, {{0, -1, 0, -1, 'D', 0}}}, volumeOf, {40, 42, 44, 44, 46, 48}},
        {"Dxy with both nibbles 1..E does nothing", {{{0, 60, 1, 40, 'D', 0x23}}}, volumeOf, {40, 40, 40}},
        {"volume column fine up then slide down share a memory",
         {{{0, 60, 1, 30 + 0, 0, 0}}, {{0, -1, 0, 65 + 4, 0, 0}}, {{0, -1, 0, 95 + 0, 0, 0}}}, volumeOf,
         {30, 30, 30, 34, 34, 34, 34, 30, 26}},
        {"M sets channel volume, N slides it", {{{0, 60, 1, -1, 'M', 0x20}}, {{0, -1, 0, -1, 'N', 0x02}}},
         channelVolumeOf, {32, 32, 32, 32, 30, 28}},
        {"F10 slides up a semitone per later tick", {{{0, 60, 1, -1, 'F', 0x10}}}, frequencyOf,
         {c5, cs5, itLinearSlide(cs5, 64)}},
        {"E10 slides down", {{{0, 60, 1, -1, 'E', 0x10}}}, frequencyOf, {c5, b4, noteFrequency(58)}},
        {"FF1 is four units on the first tick only", {{{0, 60, 1, -1, 'F', 0xF1}}}, frequencyOf,
         {itLinearSlide(c5, 4), itLinearSlide(c5, 4), itLinearSlide(c5, 4)}},
        {"FE1 is one unit", {{{0, 60, 1, -1, 'F', 0xE1}}}, frequencyOf,
         {itLinearSlide(c5, 1), itLinearSlide(c5, 1), itLinearSlide(c5, 1)}},
        {"volume column f1 is sixteen units per later tick", {{{0, 60, 1, 115 + 1, 0, 0}}}, frequencyOf,
         {c5, itLinearSlide(c5, 16), itLinearSlide(itLinearSlide(c5, 16), 16)}},
        {"G slides to the note and stops there", {{{0, 60, 1, -1, 0, 0}}, {{0, 61, 0, -1, 'G', 0x20}}}, frequencyOf,
         {c5, c5, c5, c5, cs5, cs5}},
        {"G without compatible Gxx shares the F memory", {{{0, 60, 1, -1, 'F', 0x08}}, {{0, 72, 0, -1, 'G', 0}}},
         frequencyOf,
         {c5, itLinearSlide(c5, 32), itLinearSlide(itLinearSlide(c5, 32), 32),
          itLinearSlide(itLinearSlide(c5, 32), 32), itLinearSlide(itLinearSlide(itLinearSlide(c5, 32), 32), 32),
          itLinearSlide(itLinearSlide(itLinearSlide(itLinearSlide(c5, 32), 32), 32), 32)}},
        // Both slide on each later tick, at the speed of g, which is set after G.
        {"G04 with g5 beside it slides twice a tick at g's speed",
         {{{0, 60, 1, -1, 0, 0}}, {{0, 72, 0, 193 + 5, 'G', 0x04}}}, frequencyOf,
         {c5, c5, c5, c5, itLinearSlide(itLinearSlide(c5, 128), 128),
          itLinearSlide(itLinearSlide(itLinearSlide(itLinearSlide(c5, 128), 128), 128), 128)}},
        // Both slide on each later tick by the shared memory, which F sets after f.
        {"f1 beside F08 slides twice a tick by F's memory", {{{0, 60, 1, -1, 0, 0}}, {{0, -1, 0, 115 + 1, 'F', 0x08}}},
         frequencyOf, {c5, c5, c5, c5, itLinearSlide(itLinearSlide(c5, 32), 32)}},
        {"the same under Compatible Gxx", {{{0, 60, 1, -1, 0, 0}}, {{0, 72, 0, 193 + 5, 'G', 0x04}}}, frequencyOf,
         {c5, c5, c5, c5, itLinearSlide(itLinearSlide(c5, 128), 128),
          itLinearSlide(itLinearSlide(itLinearSlide(itLinearSlide(c5, 128), 128), 128), 128)},
         [](Song& s) { s.desc.flags |= 0x20; }},
        {"J plays base, x and y semitones by the tick", {{{0, 60, 1, -1, 'J', 0x47}}}, voiceFrequencyOf,
         {c5, itShiftLinear(c5, 4 * 64), itShiftLinear(c5, 7 * 64)}},
        {"X sets the panning, S8x too", {{{0, 60, 1, -1, 'X', 0x00}}, {{0, -1, 0, -1, 'S', 0x8F}}}, panningOf,
         {0, 0, 0, 64, 64, 64}},
        {"P slides the panning right on later ticks", {{{0, 60, 1, -1, 'P', 0x02}}}, panningOf, {32, 34, 36}},
        {"P20 slides it left", {{{0, 60, 1, -1, 'P', 0x20}}}, panningOf, {32, 30, 28}},
        {"PF2 moves it right once, on the first tick", {{{0, 60, 1, -1, 'P', 0xF2}}}, panningOf, {34, 34, 34}},
        {"P2F left once", {{{0, 60, 1, -1, 'P', 0x2F}}}, panningOf, {30, 30, 30}},
        {"volume column panning", {{{0, 60, 1, 128 + 10, 0, 0}}}, panningOf, {10, 10, 10}},
        {"V sets, W slides the global volume", {{{0, 60, 1, -1, 'V', 0x40}}, {{0, -1, 0, -1, 'W', 0x10}}},
         globalVolumeOf, {64, 64, 64, 64, 65, 66}},
        {"V above 80h is ignored", {{{0, 60, 1, -1, 'V', 0x81}}}, globalVolumeOf, {128, 128, 128}},
        // The position steps before the value is read, from the first tick on.
        {"R48 tremolo: +6, +11.25, +14.75 on a sine", {{{0, 60, 1, 32, 'R', 0x48}}},
         [](Player& p) -> int64_t { return engineOf(p).voice(channel0(p).voice).volume256; },
         {38 * 256, 43 * 256 + 64, 46 * 256 + 192}},
        // On for x ticks, then off for y, counted on the ticks after the first of each row
        // from the first after the note; Old Effects adds one to each.
        {"I21 tremor: on two ticks, off one", {{{0, 60, 1, 40, 'I', 0x21}}, {{0, -1, 0, -1, 'I', 0}}},
         [](Player& p) -> int64_t { return engineOf(p).voice(channel0(p).voice).volume256 / 256; },
         {40, 40, 40, 40, 0, 40}},
        {"with Old Effects on three, off two", {{{0, 60, 1, 40, 'I', 0x21}}, {{0, -1, 0, -1, 'I', 0}}},
         [](Player& p) -> int64_t { return engineOf(p).voice(channel0(p).voice).volume256 / 256; },
         {40, 40, 40, 40, 40, 0}, [](Song& s) { s.desc.flags = 0x1D; }},
        {"T1x raises the tempo on later ticks", {{{0, 60, 1, -1, 'T', 0x12}}}, tempoOf, {125, 127, 129}},
        {"T0x lowers it, not below 32", {{{0, 60, 1, -1, 'T', 0x21}}, {{0, -1, 0, -1, 'T', 0x0F}}}, tempoOf,
         {33, 33, 33, 33, 32, 32}},
    };
    for (const ItCase& c : cases) runItCase(c);
}

TEST(ItEffects, RowsAndDelays) {
    const std::vector<ItCase> cases = {
        {"SE2 plays the row three times", {{{0, 60, 1, -1, 'S', 0xE2}}, {}}, rowOf, {0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"S62 adds two ticks", {{{0, 60, 1, -1, 'S', 0x62}}, {}}, rowOf, {0, 0, 0, 0, 1}},
        {"the first SEx wins", {{{0, 60, 1, -1, 'S', 0xE1}, {1, -1, 0, -1, 'S', 0xE3}}, {}}, rowOf, {0, 0, 0, 0, 0, 1}},
        {"A sets the speed of its own row", {{{0, 60, 1, -1, 'A', 0x02}}, {}}, rowOf, {0, 1}},
        {"SB loops per channel", {{{0, 60, 1, -1, 'S', 0xB0}}, {{0, -1, 0, -1, 'S', 0xB1}}, {}}, rowOf,
         {0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 2, 2}},
        {"C breaks to a row given in hex", {{{0, 60, 1, -1, 'C', 0x11}}, {}}, rowOf, {0, 0, 17, 17}},
        {"SDx delays the note", {{{0, 60, 1, -1, 'S', 0xD2}}}, inUse, {0, 0, 1}},
        {"SDx beyond the row drops the note", {{{0, 60, 1, -1, 'S', 0xD5}}, {}}, inUse, {0, 0, 0, 0}},
        {"SD0 acts as SD1", {{{0, 60, 1, -1, 'S', 0xD0}}}, inUse, {0, 1, 1}},
        {"SDx delays the volume too", {{{0, 60, 1, 20, 0, 0}}, {{0, -1, 0, 40, 'S', 0xD2}}}, volumeOf,
         {20, 20, 20, 20, 20, 40}},
        {"and a lone instrument number", {{{0, 60, 1, 20, 0, 0}}, {{0, -1, 1, -1, 'S', 0xD2}}}, volumeOf,
         {20, 20, 20, 20, 20, 64}},
        // The delayed note takes the sample's volume; the slide starts on the tick after it,
        // and in every pass of a delayed row.
        {"a volume column slide beside SDx starts after the note", {{{0, 60, 1, 95 + 4, 'S', 0xD1}}}, volumeOf,
         {64, 64, 60}},
        {"so it does in each pass of the row", {{{0, 60, 1, 95 + 4, 'S', 0xD1}, {1, -1, 0, -1, 'S', 0xE1}}}, volumeOf,
         {64, 64, 60, 60, 64, 60}},
        {"SCx cuts the note at its tick", {{{0, 60, 1, -1, 'S', 0xC2}}}, inUse, {1, 1, 0}},
        {"SC0 cuts on the first later tick", {{{0, 60, 1, -1, 'S', 0xC0}}}, inUse, {1, 0, 0}},
        {"note cut ends the voice", {{{0, 60, 1, -1, 0, 0}}, {{0, 254, 0, -1, 0, 0}}}, inUse, {1, 1, 1, 0}},
        {"an instrument number alone restarts a note SCx cut", {{{0, 60, 1, -1, 'S', 0xC1}}, {{0, -1, 1, -1, 0, 0}}},
         inUse, {1, 0, 0, 1}},
        {"even with a tone portamento beside it", {{{0, 60, 1, -1, 'S', 0xC1}}, {{0, -1, 1, 193 + 9, 0, 0}}}, inUse,
         {1, 0, 0, 1}},
        {"but not one a note cut ended", {{{0, 60, 1, -1, 0, 0}}, {{0, 254, 0, -1, 0, 0}}, {{0, -1, 1, -1, 0, 0}}},
         inUse, {1, 1, 1, 0, 0, 0, 0}},
        {"nor one the fade of a note fade ended, beside a tone portamento",
         {{{0, 60, 1, -1, 0, 0}}, {{0, 246, 0, -1, 0, 0}}, {{0, -1, 1, 193 + 9, 0, 0}}}, inUse,
         {1, 1, 1, 1, 0, 0, 0, 0, 0}, [](Song& s) { s.instrument.fadeout = 512; }},
        {"an empty keyboard slot makes the cell do nothing",
         {{{0, 60, 1, 20, 0, 0}}, {{0, 61, 0, 50, 'D', 0x0F}}}, volumeOf, {20, 20, 20, 20, 20, 20},
         [](Song& s) {
             s.instrument.keyboard.assign(120, {0, 1});
             for (int k = 0; k < 120; ++k) s.instrument.keyboard[k].first = static_cast<uint8_t>(k);
             s.instrument.keyboard[61].second = 0;
         }},
        {"the channel still takes the instrument number: a later note plays through its keyboard",
         {{{0, 60, 1, -1, 0, 0}}, {{0, 61, 2, -1, 0, 0}}, {{0, 60, 0, -1, 0, 0}}},
         [](Player& p) -> int64_t {
             const ItChannel& c = channel0(p);
             return c.voice >= 0 ? engineOf(p).voice(c.voice).sample : -1;
         },
         {0, 0, 0, 0, 0, 0, 1, 1, 1},
         [](Song& s) {
             s.desc.samples.push_back(s.desc.samples.front());
             test::ItInstrumentFixture second = s.instrument;
             second.keyboard.assign(120, {0, 2});
             for (int k = 0; k < 120; ++k) second.keyboard[k].first = static_cast<uint8_t>(k);
             second.keyboard[61].second = 0;
             s.desc.instruments = {test::itInstrumentRecord(s.instrument), test::itInstrumentRecord(second)};
         }},
        {"a key naming a sample the song lacks plays silence: the note stops, also beside G",
         {{{0, 60, 1, -1, 0, 0}}, {{0, 61, 0, -1, 0, 0}}, {{0, 60, 1, -1, 0, 0}}, {{0, 61, 0, -1, 'G', 0x10}}}, inUse,
         {1, 1, 1, 0, 0, 0, 1, 1, 1, 0, 0, 0},
         [](Song& s) {
             s.instrument.keyboard.assign(120, {0, 1});
             for (int k = 0; k < 120; ++k) s.instrument.keyboard[k].first = static_cast<uint8_t>(k);
             s.instrument.keyboard[61].second = 9;
         }},
    };
    runPaddedCases(cases);
}

// Qxy: the count runs on through every tick and row, the first ticks of rows included,
// but not the first tick of a row with a note (or note-off); a new note starts the count
// afresh. A retrigger restarts the sample, while the envelopes run on.
TEST(ItEffects, RetriggerCountsEveryTick) {
    auto envelopePosition = [](Player& p) -> int64_t {
        const ItChannel& c = channel0(p);
        return c.voice >= 0 ? engineOf(p).voice(c.voice).volumeEnvelope.position : -1;
    };
    // In Qxy, y is the interval in ticks and x the volume change: 1 takes off 1, 3 takes off 4, 0
    // leaves the volume alone. With Q32, ticks 1 and 2 of the first row fill one interval and give
    // 36; the first two ticks of the next row fill another and give 32. With Q33 two ticks are
    // counted when the new note comes, so the third is not reached until the row after it.
    const std::vector<ItCase> cases = {
        {"Q11 on every tick, a row's first tick too", {{{0, 60, 1, 40, 'Q', 0x11}}, {{0, -1, 0, -1, 'Q', 0}}},
         volumeOf, {40, 39, 38, 37, 36, 35}},
        {"Q32 counts on across the row's end", {{{0, 60, 1, 40, 'Q', 0x32}}, {{0, -1, 0, -1, 'Q', 0}}}, volumeOf,
         {40, 40, 36, 36, 32, 32}},
        {"a new note starts the count afresh",
         {{{0, 60, 1, 40, 'Q', 0x33}}, {{0, 60, 1, 40, 'Q', 0x33}}, {{0, -1, 0, -1, 'Q', 0}}}, volumeOf,
         {40, 40, 40, 40, 40, 40, 36, 36, 36}},
        {"not on the first tick of a note-off's row", {{{0, 60, 1, 40, 'Q', 0x11}}, {{0, 255, 0, -1, 'Q', 0}}},
         volumeOf, {40, 39, 38, 38, 37, 36}},
        {"the envelopes run on through retriggers", {{{0, 60, 1, 40, 'Q', 0x01}}, {{0, -1, 0, -1, 'Q', 0}}},
         envelopePosition, {1, 2, 3, 4, 5, 6},
         [](Song& s) { s.instrument.envelopes[0] = {0x01, std::nullopt, 0, 0, 0, 0, {{0, 64}, {20, 0}}}; }},
    };
    for (const ItCase& c : cases) runItCase(c);
}

// Tone portamento to a note of another sample (without Compatible Gxx): with an instrument
// number in the cell (else the sounding sample slides on), the new sample starts with its
// own global volume, and with the loops of the note's key state, its sustain loop released
// after a key-off. In instrument mode an instrument number beside the slide then takes the
// note back from the key-off, so a later change of sample plays the sustain loop again;
// sample mode takes nothing back.
TEST(ItEffects, PortamentoToAnotherSample) {
    // Returns a setup that keeps the flag by value, since it runs after this call has ended. Both
    // samples have a loop ending at 32 and a sustain loop ending at 16, so the loop end alone
    // tells which loop is in force.
    auto twoSamples = [](bool instrumentMode) {
        return [=](Song& s) {
            test::ItSampleFixture sample;
            sample.flags = 0x31;  // data, loop, sustain loop
            sample.length = 64;
            sample.loopEnd = 32;
            sample.sustainEnd = 16;
            sample.data.assign(64, 0x40);
            s.desc.samples = {sample, sample};
            s.desc.samples[1].globalVolume = 20;
            if (!instrumentMode) {
                // 0x09 is 0x0D without the instrument bit 0x04: the numbers in the cells then name
                // samples directly, so the instrument list below is not needed.
                s.desc.flags = 0x09;
                return;
            }
            test::ItInstrumentFixture second = s.instrument;
            second.keyboard.assign(120, {0, 2});
            for (int k = 0; k < 120; ++k) second.keyboard[k].first = static_cast<uint8_t>(k);
            s.desc.instruments = {test::itInstrumentRecord(s.instrument), test::itInstrumentRecord(second)};
        };
    };
    // The loop end of the sound the voice plays (or is about to switch to).
    auto loopEnd = [](Player& p) -> int64_t {
        const int k = channel0(p).voice;
        if (k < 0) return -1;
        // A change of sound can wait in pendingVoices, marked by this flag, until the voice takes
        // it over. Reading p.voices alone on such a tick would report the loop of the sound being
        // left.
        const bool pending = (p.voices[k].flags & kVoiceNoteChange) != 0;
        return pending ? p.pendingVoices[k].loopEnd : p.voices[k].loopEnd;
    };
    auto sampleVolume = [](Player& p) -> int64_t {
        const ItChannel& c = channel0(p);
        return c.voice >= 0 ? engineOf(p).voice(c.voice).sampleVolume : -1;
    };
    auto keyOff = [](Player& p) -> int64_t {
        const ItChannel& c = channel0(p);
        return c.voice >= 0 ? engineOf(p).voice(c.voice).keyOff : -1;
    };
    auto voiceSample = [](Player& p) -> int64_t {
        const ItChannel& c = channel0(p);
        return c.voice >= 0 ? engineOf(p).voice(c.voice).sample : -1;
    };
    // Instrument 1 plays sample 2 on D-5 only.
    auto keyToSecondSample = [=](Song& s) {
        // Order matters: twoSamples also fills desc.instruments, from an instrument whose keyboard
        // is not yet changed, so that list has to be replaced at the end.
        twoSamples(true)(s);
        s.instrument.keyboard.assign(120, {0, 1});
        for (int k = 0; k < 120; ++k) s.instrument.keyboard[k].first = static_cast<uint8_t>(k);
        s.instrument.keyboard[62].second = 2;
        s.desc.instruments = {test::itInstrumentRecord(s.instrument)};
    };
    constexpr int kSlide = 193 + 9;  // volume column g9
    // A note, a note-off, a slide to 62 with number 2 and a slide back to 60 with number 1. In
    // instrument mode the loop end goes 16, 32, 32, 16 by row: the third row's sample still starts
    // released, and the fourth finds the key-off taken back. In sample mode the key-off stays, so
    // the last two rows both give 32.
    const std::vector<Row> rows = {
        {{0, 60, 1, -1, 0, 0}}, {{0, 255, 0, -1, 0, 0}}, {{0, 62, 2, kSlide, 0, 0}}, {{0, 60, 1, kSlide, 0, 0}}};
    // In the last two cases the slide goes to key 62, which instrument 1 maps to sample 2. Without
    // a number the probe stays at 0; with number 1 it turns to 1, although the instrument is the
    // same.
    const std::vector<ItCase> cases = {
        {"instruments: released, then the sustain loop again", rows, loopEnd,
         {16, 16, 16, 32, 32, 32, 32, 32, 32, 16, 16, 16}, twoSamples(true)},
        {"instruments: the key-off is taken back", rows, keyOff, {0, 0, 0, 1, 1, 1, 0, 0, 0, 0, 0, 0},
         twoSamples(true)},
        {"the new sample's global volume", rows, sampleVolume, {64, 64, 64, 64, 64, 64, 20, 20, 20, 64, 64, 64},
         twoSamples(true)},
        {"samples: released for good", rows, loopEnd, {16, 16, 16, 32, 32, 32, 32, 32, 32, 32, 32, 32},
         twoSamples(false)},
        {"samples: the key-off stays", rows, keyOff, {0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1}, twoSamples(false)},
        {"a slide without an instrument number keeps the sounding sample",
         {{{0, 60, 1, -1, 0, 0}}, {{0, 62, 0, kSlide, 0, 0}}}, voiceSample, {0, 0, 0, 0, 0, 0}, keyToSecondSample},
        {"with one it changes the sample", {{{0, 60, 1, -1, 0, 0}}, {{0, 62, 1, kSlide, 0, 0}}}, voiceSample,
         {0, 0, 0, 1, 1, 1}, keyToSecondSample},
    };
    for (const ItCase& c : cases) runItCase(c);
}

// With Old Effects an instrument number beside a note-off or note fade restarts the
// envelopes unless a slide is beside it too; it also takes the note back from the key-off
// (the sample keeps its released loop), while a fade runs on.
TEST(ItEffects, InstrumentNumberBesideANoteOffWithOldEffects) {
    auto oldEffects = [](Song& s) {
        s.desc.flags = 0x1D;  // stereo, instruments, linear slides, Old Effects
        // The fade counter starts at 1024 and loses the fadeout each tick once the fade has begun:
        // 960, 896, 832.
        s.instrument.fadeout = 64;
        s.instrument.envelopes[0] = {0x05, std::nullopt, 0, 0, 0, 0, {{0, 64}, {10, 16}}};  // sustain on node 0
        test::ItSampleFixture& sample = s.desc.samples[0];
        sample.flags = 0x31;  // data, loop, sustain loop
        sample.loopBegin = 0;
        sample.loopEnd = 1000;
        sample.sustainEnd = 500;
    };
    auto keyOff = [](Player& p) -> int64_t {
        const ItChannel& c = channel0(p);
        return c.voice >= 0 ? engineOf(p).voice(c.voice).keyOff : -1;
    };
    auto fade = [](Player& p) -> int64_t {
        const ItChannel& c = channel0(p);
        return c.voice >= 0 ? engineOf(p).voice(c.voice).fade.counter : -1;
    };
    auto loopEnd = [](Player& p) -> int64_t {
        const int k = channel0(p).voice;
        return k >= 0 ? p.voices[k].loopEnd : -1;
    };
    auto envelopePosition = [](Player& p) -> int64_t {
        const ItChannel& c = channel0(p);
        return c.voice >= 0 ? engineOf(p).voice(c.voice).volumeEnvelope.position : -1;
    };
    constexpr int kSlide = 193 + 9;  // volume column g9
    const std::vector<Row> offWithInstrument = {{{0, 60, 1, -1, 0, 0}}, {{0, 255, 1, -1, 0, 0}}};
    const std::vector<ItCase> cases = {
        {"=== 01 takes the note back", offWithInstrument, keyOff, {0, 0, 0, 0, 0, 0}, oldEffects},
        {"while the sample's sustain loop stays released", offWithInstrument, loopEnd,
         {500, 500, 500, 1000, 1000, 1000}, oldEffects},
        {"beside a slide the key-off stays", {{{0, 60, 1, -1, 0, 0}}, {{0, 255, 1, kSlide, 0, 0}}}, keyOff,
         {0, 0, 0, 1, 1, 1}, oldEffects},
        {"~~~ 01 fades on", {{{0, 60, 1, -1, 0, 0}}, {{0, 246, 1, -1, 0, 0}}}, fade, {1024, 1024, 1024, 960, 896, 832},
         oldEffects},
        {"=== 01 beside a slide does not restart the envelopes", {{{0, 60, 1, -1, 0, 0}}, {{0, 255, 1, kSlide, 0, 0}}},
         envelopePosition, {1, 2, 3, 4, 5, 6},
         [=](Song& s) {
             // The base setup has to come first, as it writes the whole envelope. Dropping bit
             // 0x04 stops node 0 from holding the position, which then runs 1 to 6; a restart in
             // the second row would read 1 again.
             oldEffects(s);
             s.instrument.envelopes[0].flags = 0x01;  // no sustain loop
         }},
    };
    for (const ItCase& c : cases) runItCase(c);
}

// Instrument numbers in instrument mode: another instrument alone starts its sample and
// its envelopes from the beginning; one beyond the song's lets the sounding note go on,
// and the channel keeps it, so a note beside it or after it without a number plays nothing.
TEST(ItEffects, InstrumentNumbersInInstrumentMode) {
    // Both instruments are the same record, so a restarted envelope comes from the change of
    // number and not from different data. The envelope is 100 ticks long, far beyond the nine
    // ticks of the longest case.
    auto twoInstruments = [](Song& s) {
        s.instrument.envelopes[0] = {0x01, std::nullopt, 0, 0, 0, 0, {{0, 64}, {100, 0}}};
        s.desc.instruments = {test::itInstrumentRecord(s.instrument), test::itInstrumentRecord(s.instrument)};
    };
    auto envelopePosition = [](Player& p) -> int64_t {
        const ItChannel& c = channel0(p);
        return c.voice >= 0 ? engineOf(p).voice(c.voice).volumeEnvelope.position : -1;
    };
    // With two instruments in the song, 99 is out of range. A new note would begin at position 1
    // again, so going on with 4, 5, 6 shows that the old one still sounds.
    const std::vector<ItCase> cases = {
        {"another instrument alone restarts the envelopes", {{{0, 60, 1, -1, 0, 0}}, {{0, -1, 2, -1, 0, 0}}},
         envelopePosition, {1, 2, 3, 1, 2, 3}, twoInstruments},
        {"the same one alone lets them run", {{{0, 60, 1, -1, 0, 0}}, {{0, -1, 1, -1, 0, 0}}}, envelopePosition,
         {1, 2, 3, 4, 5, 6}, twoInstruments},
        {"a note beside an instrument beyond the song's plays nothing",
         {{{0, 60, 1, -1, 0, 0}}, {{0, 60, 99, -1, 0, 0}}}, envelopePosition, {1, 2, 3, 4, 5, 6}, twoInstruments},
        {"nor does a note after it",
         {{{0, 60, 1, -1, 0, 0}}, {{0, -1, 99, -1, 0, 0}}, {{0, 60, 0, -1, 0, 0}}}, envelopePosition,
         {1, 2, 3, 4, 5, 6, 7, 8, 9}, twoInstruments},
    };
    for (const ItCase& c : cases) runItCase(c);
}

// Two notes in a row on one channel with the instrument's new-note action.
TEST(ItEffects, NewNoteActionsAndDuplicateChecks) {
    const std::vector<Row> twoNotes = {{{0, 60, 1, -1, 0, 0}}, {{0, 64, 1, -1, 0, 0}}};
    const std::vector<Row> sameNote = {{{0, 60, 1, -1, 0, 0}}, {{0, 60, 1, -1, 0, 0}}};
    auto keyedOff = [](Player& p) -> int64_t {
        for (int k = 0; k < kItVoices; ++k) {
            const ItVoice& v = engineOf(p).voice(k);
            if (v.inUse && !v.foreground) return v.keyOff ? 1 : 0;
        }
        return -1;
    };
    auto fadeOfBackground = [](Player& p) -> int64_t {
        for (int k = 0; k < kItVoices; ++k) {
            const ItVoice& v = engineOf(p).voice(k);
            if (v.inUse && !v.foreground) return v.fade.counter;
        }
        return -1;
    };
    const std::vector<ItCase> cases = {
        {"cut: the new note takes the old voice", twoNotes, inUse, {1, 1, 1, 1, 1, 1}, withNewNoteAction(kNewNoteCut)},
        {"continue: the old note plays on in the background", twoNotes, inBackground, {0, 0, 0, 1, 1, 1},
         withNewNoteAction(kNewNoteContinue)},
        {"note off: the background voice is released", twoNotes, keyedOff, {-1, -1, -1, 1, 1, 1}, withNewNoteAction(kNewNoteOff)},
        {"note fade: the background voice fades by the fadeout each tick", twoNotes, fadeOfBackground,
         {-1, -1, -1, 960, 896, 832}, withNewNoteAction(kNewNoteFade)},
        {"S73 overrides the action for the row's note", {{{0, 60, 1, -1, 'S', 0x73}}, {{0, 64, 1, -1, 0, 0}}},
         inBackground, {0, 0, 0, 0, 0, 0}, withNewNoteAction(kNewNoteContinue)},
        {"S71 releases the background voices", {{{0, 60, 1, -1, 0, 0}}, {{0, 64, 1, -1, 0, 0}}, {{0, -1, 0, -1, 'S', 0x71}}},
         keyedOff, {-1, -1, -1, 0, 0, 0, 1, 1, 1}, withNewNoteAction(kNewNoteContinue)},
        {"S70 cuts them", {{{0, 60, 1, -1, 0, 0}}, {{0, 64, 1, -1, 0, 0}}, {{0, -1, 0, -1, 'S', 0x70}}}, inUse,
         {1, 1, 1, 2, 2, 2, 1, 1, 1}, withNewNoteAction(kNewNoteContinue)},
        {"duplicate note with cut action", sameNote, inBackground, {0, 0, 0, 0, 0, 0},
         withNewNoteAction(kNewNoteContinue, kDuplicateCheckNote, kDuplicateActionCut)},
        {"a different note is no duplicate", twoNotes, inBackground, {0, 0, 0, 1, 1, 1},
         withNewNoteAction(kNewNoteContinue, kDuplicateCheckNote, kDuplicateActionCut)},
        {"duplicate instrument with note-off action", twoNotes, keyedOff, {-1, -1, -1, 1, 1, 1},
         withNewNoteAction(kNewNoteContinue, kDuplicateCheckInstrument, kDuplicateActionOff)},
    };
    for (const ItCase& c : cases) runItCase(c);
}

// A note on every tick with "continue": the pool fills up and then hands the quietest
// background voice to each new note, which always plays.
TEST(ItEffects, VoicePoolNeverGrowsPastItsSize) {
    Song song;
    song.instrument.newNoteAction = kNewNoteContinue;
    song.desc.speed = 1;
    std::vector<Row> rows;
    // Row 0: a silent note, then 199 loud ones; row 199 loops back to row 1 once.
    rows.push_back({{0, 40, 1, 0, 'S', 0xB0}});
    for (int r = 1; r < 199; ++r) rows.push_back({{0, 40 + r % 40, 1, 64, 0, 0}});
    rows.push_back({{0, 50, 1, 64, 'S', 0xB1}});
    auto module = song.load(rows);
    auto player = test::preparedPlayer(*module);
    int most = 0;
    for (int t = 0; t < 400; ++t) {
        player->advanceTick();
        most = std::max(most, voicesInUse(*player));
        // The note of this row always has its voice.
        ASSERT_GE(channel0(*player).voice, 0) << "tick " << t;
    }
    EXPECT_EQ(most, kItVoices);
}

// The voice volume the mixer gets: note x sample x instrument x channel x global x
// envelope x fade, then mixing volume, as 0..1024 for full scale (the linear pan law).
TEST(ItEffects, VolumeChain) {
    struct Case {
        std::string name;
        std::function<void(Song&)> setup;
        Row row;
        int expected;
    };
    const std::vector<Case> cases = {
        {"everything full", nullptr, {{0, 60, 1, 64, 0, 0}}, 1016},
        {"half note volume", nullptr, {{0, 60, 1, 32, 0, 0}}, 512},
        {"half channel volume", nullptr, {{0, 60, 1, 64, 'M', 32}}, 512},
        {"half global volume", nullptr, {{0, 60, 1, 64, 'V', 64}}, 512},
        {"half mixing volume", [](Song& s) { s.desc.mixingVolume = 64; }, {{0, 60, 1, 64, 0, 0}}, 512},
        {"half instrument volume", [](Song& s) { s.instrument.globalVolume = 64; }, {{0, 60, 1, 64, 0, 0}}, 512},
        {"quarter sample volume", [](Song& s) { s.desc.samples[0].globalVolume = 16; }, {{0, 60, 1, 64, 0, 0}}, 256},
        {"volume envelope at a quarter",
         [](Song& s) { s.instrument.envelopes[0] = {0x01, std::nullopt, 0, 0, 0, 0, {{0, 16}, {10, 16}}}; },
         {{0, 60, 1, 64, 0, 0}}, 256},
        {"sample mode leaves the instrument out",
         [](Song& s) {
             s.desc.flags = 0x09;
             s.instrument.globalVolume = 0;
         },
         {{0, 60, 1, 64, 0, 0}}, 1016},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song song;
        if (c.setup) c.setup(song);
        auto module = song.load({c.row});
        auto player = test::preparedPlayer(*module);
        player->advanceTick();
        EXPECT_EQ(player->voices[0].volume, c.expected);
    }
}

// The filter a voice plays through: the instrument's cutoff and resonance, Zxx, and the
// rule that a note starts it afresh but later changes only switch it on.
TEST(ItEffects, FilterFromInstrumentAndMacros) {
    struct Case {
        std::string name;
        std::vector<Row> rows;
        int ticks;
        bool filtered;
        int cutoff;
        int resonance;
        std::function<void(Song&)> setup = nullptr;
    };
    const std::vector<Case> cases = {
        {"no filter by default", {{{0, 60, 1, -1, 0, 0}}}, 1, false, 127 * 256, 0},
        {"instrument cutoff", {{{0, 60, 1, -1, 0, 0}}}, 1, true, 64 * 256, 0,
         [](Song& s) { s.instrument.filterCutoff = 0x80 | 64; }},
        {"instrument resonance alone filters", {{{0, 60, 1, -1, 0, 0}}}, 1, true, 127 * 256, 40,
         [](Song& s) { s.instrument.filterResonance = 0x80 | 40; }},
        {"Z40 sets the cutoff", {{{0, 60, 1, -1, 'Z', 0x40}}}, 1, true, 64 * 256, 0},
        {"Z84 sets resonance 32", {{{0, 60, 1, -1, 'Z', 0x84}}}, 1, true, 127 * 256, 32},
        {"Z7F next to a note switches the instrument's filter off", {{{0, 60, 1, -1, 'Z', 0x7F}}}, 1, false,
         127 * 256, 0, [](Song& s) { s.instrument.filterCutoff = 0x80 | 64; }},
        {"Z7F without a note keeps filtering", {{{0, 60, 1, -1, 0, 0}}, {{0, -1, 0, -1, 'Z', 0x7F}}}, 4, true,
         127 * 256, 0, [](Song& s) { s.instrument.filterCutoff = 0x80 | 64; }},
        {"the next note takes the channel's last Zxx", {{{0, 60, 1, -1, 'Z', 0x20}}, {{0, 62, 1, -1, 0, 0}}}, 4, true,
         32 * 256, 0},
        {"the filter envelope scales the cutoff", {{{0, 60, 1, -1, 0, 0}}}, 1, true, 32 * 256, 0,
         [](Song& s) {
             s.instrument.filterCutoff = 0x80 | 64;
             s.instrument.envelopes[2] = {0x81, std::nullopt, 0, 0, 0, 0, {{0, 0}, {10, 0}}};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song song;
        if (c.setup) c.setup(song);
        auto module = song.load(c.rows);
        auto player = test::preparedPlayer(*module);
        for (int t = 0; t < c.ticks; ++t) player->advanceTick();
        const Voice& v = player->voices[channel0(*player).voice];
        EXPECT_EQ((v.flags & kVoiceFiltered) != 0, c.filtered);
        if (c.filtered) {
            EXPECT_EQ(v.filter.cutoff, c.cutoff);
            EXPECT_EQ(v.filter.resonance, c.resonance);
        }
    }
}


// The probes of the rule tables below: the channel's foreground voice and the first
// background voice.
const ItVoice* foregroundVoice(Player& p) {
    const int k = channel0(p).voice;
    return k >= 0 && engineOf(p).voice(k).inUse ? &engineOf(p).voice(k) : nullptr;
}
const ItVoice* firstBackgroundVoice(Player& p) {
    for (int k = 0; k < kItVoices; ++k) {
        const ItVoice& v = engineOf(p).voice(k);
        if (v.inUse && !v.foreground) return &v;
    }
    return nullptr;
}
std::function<int64_t(Player&)> ofForeground(std::function<int64_t(const ItVoice&)> f) {
    return [f](Player& p) -> int64_t { return foregroundVoice(p) ? f(*foregroundVoice(p)) : -1; };
}
std::function<int64_t(Player&)> ofBackground(std::function<int64_t(const ItVoice&)> f) {
    return [f](Player& p) -> int64_t { return firstBackgroundVoice(p) ? f(*firstBackgroundVoice(p)) : -1; };
}
const auto fadeCounter = ofForeground([](const ItVoice& v) -> int64_t { return v.fade.counter; });
const auto voicePanning = ofForeground([](const ItVoice& v) -> int64_t { return v.panning; });
const auto voiceSampleOf = ofForeground([](const ItVoice& v) -> int64_t { return v.sample; });
const auto volumeEnvelopeAt = ofForeground([](const ItVoice& v) -> int64_t { return v.volumeEnvelope.position; });
const auto keyedOffNow = ofForeground([](const ItVoice& v) -> int64_t { return v.keyOff ? 1 : 0; });
// The cutoff the mixer voice filters with (in 1/256), -1 while it does not filter.
int64_t filterCutoffOf(Player& p, int k) {
    if (k < 0) return -2;
    const Voice& v = (p.voices[k].flags & kVoiceNoteChange) ? p.pendingVoices[k] : p.voices[k];
    return (v.flags & kVoiceFiltered) ? v.filter.cutoff : -1;
}
int64_t foregroundCutoff(Player& p) { return filterCutoffOf(p, channel0(p).voice); }

// NNA overrides, past-note commands and the kinds of duplicate.
// With volume ramping on, a voice's gain glides toward each change with a time constant of
// 4.4 ms, as the tracker's own output does: a note rises over about three of them, a cut
// note dies away as long, and a new note on a sounding voice starts at once while the old
// sound dies away beside it. The samples hold one constant value each, so the output is
// the gain.
TEST(ItEffects, NoteStartsAndEndsGlide) {
    constexpr int kRowFrames = 3 * 882;       // speed 3 at tempo 125, 44100 Hz
    constexpr double kTau = 0.0044 * 44100;  // the time constant in frames
    struct Point {
        double frames;  // after the start of the case's row
        double share;   // of the level before that row (of the note's full level for row 0)
    };
    struct Case {
        std::string name;
        std::vector<Row> rows;
        int row;
        std::vector<Point> points;
        std::function<void(Song&)> setup = nullptr;
    };
    // Sample mode, sample 1 holding +64 and sample 2 -64.
    auto twoSamples = [](Song& s) {
        s.desc.flags = 0x09;
        test::ItSampleFixture negative = s.desc.samples[0];
        negative.data.assign(1000, 0xC0);
        s.desc.samples.push_back(negative);
    };
    const std::vector<Case> cases = {
        {"a note rises over about three time constants", {{{0, 60, 1, -1, 0, 0}}, {}}, 0,
         {{kTau, 1 - std::exp(-1.0)}, {3 * kTau, 1 - std::exp(-3.0)}, {6 * kTau, 1.0}}},
        {"a cut note dies away as long", {{{0, 60, 1, -1, 0, 0}}, {{0, 254, 0, -1, 0, 0}}, {}}, 1,
         {{0, 1.0}, {kTau, std::exp(-1.0)}, {3 * kTau, std::exp(-3.0)}, {6 * kTau, 0.0}}},
        {"a new note starts at once while the old sound dies away beside it",
         {{{0, 60, 1, -1, 0, 0}}, {{0, 60, 2, -1, 0, 0}}, {}}, 1,
         {{0, 1.0}, {kTau, 2 * std::exp(-1.0) - 1}, {6 * kTau, -1.0}}, twoSamples},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song song;
        if (c.setup) c.setup(song);
        std::vector<Row> rows = c.rows;
        rows.resize(4);
        const test::StereoRender render = test::renderSides(song.bytes(rows), 100, 1.0);
        ASSERT_EQ(render.loadResult, 0);
        auto left = [&](double frame) { return static_cast<double>(render.frames.at(2 * static_cast<size_t>(frame))); };
        const int start = c.row * kRowFrames;
        const double level = left(c.row == 0 ? kRowFrames - 1 : start - 1);
        ASSERT_GT(level, 1000.0);
        for (const Point& point : c.points)
            EXPECT_NEAR(left(start + point.frames) / level, point.share, 0.03) << point.frames << " frames in";
    }
}

TEST(ItEffects, NewNoteActionOverridesAndDuplicateKinds) {
    auto twoInstruments = [=](uint8_t action, uint8_t dct, uint8_t dca) {
        return [=](Song& s) {
            withNewNoteAction(action, dct, dca)(s);
            s.desc.instruments = {test::itInstrumentRecord(s.instrument), test::itInstrumentRecord(s.instrument)};
        };
    };
    const auto bgFade = ofBackground([](const ItVoice& v) -> int64_t { return v.fade.counter; });
    const auto bgKeyOff = ofBackground([](const ItVoice& v) -> int64_t { return v.keyOff ? 1 : 0; });
    const Row note60 = {{0, 60, 1, -1, 0, 0}};
    const Row note64 = {{0, 64, 1, -1, 0, 0}};
    const std::vector<ItCase> cases = {
        {"a voice sent to the background at volume 0 is freed at once", {{{0, 60, 1, 0, 0, 0}}, note64},
         inBackground, {0, 0, 0, 0, 0, 0}, withNewNoteAction(kNewNoteContinue)},
        {"sample mode: a new note always cuts", {note60, note64}, inUse, {1, 1, 1, 1, 1, 1},
         [=](Song& s) {
             withNewNoteAction(kNewNoteContinue, kDuplicateCheckNote, kDuplicateActionOff)(s);
             s.desc.flags = 0x09;
         }},
        {"S74 continues the row's note", {{{0, 60, 1, -1, 'S', 0x74}}, note64}, inBackground, {0, 0, 0, 1, 1, 1},
         withNewNoteAction(kNewNoteCut)},
        {"S75 keys it off", {{{0, 60, 1, -1, 'S', 0x75}}, note64}, bgKeyOff, {-1, -1, -1, 1, 1, 1}, withNewNoteAction(kNewNoteCut)},
        {"S76 fades it", {{{0, 60, 1, -1, 'S', 0x76}}, note64}, bgFade, {-1, -1, -1, 960, 896, 832},
         withNewNoteAction(kNewNoteCut)},
        {"S73 lasts until the next note", {{{0, 60, 1, -1, 'S', 0x73}}, note64, note60}, inBackground,
         {0, 0, 0, 0, 0, 0, 1, 1, 1}, withNewNoteAction(kNewNoteContinue)},
        {"not only until the next instrument number", {{{0, 60, 1, -1, 'S', 0x73}}, {{0, -1, 1, -1, 0, 0}}, note64},
         inBackground, {0, 0, 0, 0, 0, 0, 0, 0, 0}, withNewNoteAction(kNewNoteContinue)},
        {"S72 fades the past notes from its tick", {note60, note64, {{0, -1, 0, -1, 'S', 0x72}}}, bgFade,
         {-1, -1, -1, 1024, 1024, 1024, 960, 896, 832}, withNewNoteAction(kNewNoteContinue)},
        {"S72 leaves the foreground note alone", {note60, note64, {{0, -1, 0, -1, 'S', 0x72}}}, fadeCounter,
         {1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024, 1024}, withNewNoteAction(kNewNoteContinue)},
        {"duplicate sample: another note of the same sample", {note60, note64}, inBackground, {0, 0, 0, 0, 0, 0},
         withNewNoteAction(kNewNoteContinue, kDuplicateCheckSample, kDuplicateActionCut)},
        {"a note of another instrument is no duplicate", {note60, {{0, 64, 2, -1, 0, 0}}}, inBackground,
         {0, 0, 0, 1, 1, 1}, twoInstruments(kNewNoteContinue, kDuplicateCheckInstrument, kDuplicateActionCut)},
        {"duplicate note with fade action", {note60, note60}, bgFade, {-1, -1, -1, 960, 896, 832},
         withNewNoteAction(kNewNoteContinue, kDuplicateCheckNote, kDuplicateActionFade)},
        {"a note without an instrument number checks the channel's", {note60, {{0, 60, 0, -1, 0, 0}}}, inBackground,
         {0, 0, 0, 0, 0, 0}, withNewNoteAction(kNewNoteContinue, kDuplicateCheckNote, kDuplicateActionCut)},
    };
    runPaddedCases(cases);
}

// The sample's auto-vibrato moves the pitch by linear units in an Amiga song too: the
// mixer's step is the same as in the same song with linear slides.
TEST(ItEffects, AutoVibratoIsLinearInAmigaSongs) {
    std::vector<std::vector<int32_t>> steps;
    for (const uint16_t flags : {uint16_t{0x0D}, uint16_t{0x05}}) {
        Song song;
        song.desc.flags = flags;
        song.desc.samples[0].vibrato = {32, 16, 255, 0};  // speed, depth, rate, sine
        auto module = song.load({{{0, 60, 1, -1, 0, 0}}, {}, {}});
        auto player = test::preparedPlayer(*module);
        std::vector<int32_t> shown;
        for (int t = 0; t < 9; ++t) {
            player->advanceTick();
            shown.push_back(player->voices[channel0(*player).voice].step);
        }
        steps.push_back(shown);
    }
    EXPECT_EQ(steps[0], steps[1]);
    EXPECT_NE(steps[0].front(), steps[0][2]);  // the vibrato moves it
}

// The sample's loops: the sustain loop while the key is held, then the normal loop, or on
// to the sample's end without one; forward or ping-pong each.
TEST(ItEffects, SampleLoopsAndTheKey) {
    // The loop the voice plays (or is about to switch to), as start, end and mode in one number.
    auto loopOf = [](Player& p) -> int64_t {
        const int k = channel0(p).voice;
        if (k < 0) return -1;
        const Voice& v = (p.voices[k].flags & kVoiceNoteChange) ? p.pendingVoices[k] : p.voices[k];
        return v.loopStart * 10000 + v.loopEnd * 10 + (v.flags & kVoiceLoopMask);
    };
    auto loops = [](uint8_t flags, uint32_t loopBegin, uint32_t loopEnd, uint32_t sustainBegin, uint32_t sustainEnd) {
        return [=](Song& s) {
            test::ItSampleFixture& sample = s.desc.samples[0];
            sample.flags = flags;
            sample.length = 64;
            sample.data.assign(64, 0x40);
            sample.loopBegin = loopBegin;
            sample.loopEnd = loopEnd;
            sample.sustainBegin = sustainBegin;
            sample.sustainEnd = sustainEnd;
        };
    };
    const std::vector<Row> rows = {{{0, 60, 1, -1, 0, 0}}, {{0, 255, 0, -1, 0, 0}}};
    const std::vector<ItCase> cases = {
        {"a sustain loop without a loop: held, then on to the end", rows, loopOf,
         {160321, 160321, 160321, 640, 640, 640}, loops(0x21, 0, 0, 16, 32)},
        {"a ping-pong sustain loop, then the ping-pong loop over the whole sample", rows, loopOf,
         {160322, 160322, 160322, 642, 642, 642}, loops(0xF1, 0, 64, 16, 32)},
        {"a forward loop alone plays on through the key-off", rows, loopOf, {80481, 80481, 80481, 80481, 80481, 80481},
         loops(0x11, 8, 48, 0, 0)},
    };
    runPaddedCases(cases);
}

// Lone instrument and sample numbers, the envelope restart by Old Effects and Compatible
// Gxx, Compatible Gxx's portamento, and offsets past the end.
TEST(ItEffects, InstrumentAndSampleChanges) {
    auto envelope = [](uint16_t flags) {
        return [=](Song& s) {
            s.desc.flags = flags;
            s.instrument.envelopes[0] = {0x01, std::nullopt, 0, 0, 0, 0, {{0, 64}, {100, 0}}};
        };
    };
    constexpr uint16_t kPlain = 0x0D, kOld = 0x1D, kCompat = 0x2D, kBoth = 0x3D;
    constexpr int kSlide = 193 + 9;  // volume column g9
    const std::vector<Row> alone = {{{0, 60, 1, -1, 0, 0}}, {{0, -1, 1, -1, 0, 0}}};
    const std::vector<Row> besideG = {{{0, 60, 1, -1, 0, 0}}, {{0, -1, 1, kSlide, 0, 0}}};
    const std::vector<uint32_t> restart = {1, 2, 3, 1, 2, 3}, run = {1, 2, 3, 4, 5, 6};
    auto twoSamples = [](Song& s) {
        s.desc.samples.push_back(s.desc.samples.front());
        s.desc.samples[1].c5Speed = 16726;
        s.instrument.keyboard.assign(120, {0, 1});
        for (int k = 0; k < 120; ++k) s.instrument.keyboard[k].first = static_cast<uint8_t>(k);
        s.instrument.keyboard[62].second = 2;
    };
    auto position = [](Player& p) -> int64_t {
        const int k = channel0(p).voice;
        return k >= 0 ? p.voices[k].position : -1;
    };
    auto longSample = [](Song& s) {
        test::ItSampleFixture& sample = s.desc.samples[0];
        sample.flags = 0x01;
        sample.length = 80000;
        sample.data.assign(80000, 0x40);
    };
    std::vector<ItCase> cases = {
        {"the same instrument alone resets the volume", {{{0, 60, 1, 20, 0, 0}}, {{0, -1, 1, -1, 0, 0}}}, volumeOf,
         {20, 20, 20, 64, 64, 64}},
        {"sample mode: another sample alone starts it", {{{0, 60, 1, -1, 0, 0}}, {{0, -1, 2, -1, 0, 0}}},
         voiceSampleOf, {0, 0, 0, 1, 1, 1},
         [](Song& s) {
             s.desc.flags = 0x09;
             s.desc.samples.push_back(s.desc.samples.front());
         }},
        {"Compatible Gxx: a slide to another sample's note keeps the sounding sample",
         {{{0, 60, 1, -1, 0, 0}}, {{0, 62, 1, kSlide, 0, 0}}}, voiceSampleOf, {0, 0, 0, 0, 0, 0},
         [=](Song& s) {
             twoSamples(s);
             s.desc.flags = kCompat;
         }},
        {"Compatible Gxx: the slide takes the note back from a key-off",
         {{{0, 60, 1, -1, 0, 0}}, {{0, 255, 0, -1, 0, 0}}, {{0, 62, 0, kSlide, 0, 0}}}, keyedOffNow,
         {0, 0, 0, 1, 1, 1, 0, 0, 0}, [](Song& s) { s.desc.flags = kCompat; }},
        {"without it only a new note does", {{{0, 60, 1, -1, 0, 0}}, {{0, 255, 0, -1, 0, 0}}, {{0, 62, 0, kSlide, 0, 0}}},
         keyedOffNow, {0, 0, 0, 1, 1, 1, 1, 1, 1}},
        {"an offset past the end starts the sample at 0", {{{0, 60, 1, -1, 'O', 0x10}}}, position, {0}},
        {"with Old Effects at the end", {{{0, 60, 1, -1, 'O', 0x10}}}, position, {1000},
         [](Song& s) { s.desc.flags = kOld; }},
        {"SA1 then O10 plays from 11000h", {{{0, -1, 0, -1, 'S', 0xA1}}, {{0, 60, 1, -1, 'O', 0x10}}}, position,
         {-1, -1, -1, 0x11000}, longSample},
        {"Oxx counts frames of a 16-bit sample", {{{0, 60, 1, -1, 'O', 0x02}}}, position, {0x200},
         [](Song& s) {
             test::ItSampleFixture& sample = s.desc.samples[0];
             sample.flags = 0x03;  // data, 16 bits
             sample.length = 1000;
             sample.data.assign(2000, 0x10);
         }},
        {"sample mode: the same sample alone resets the volume", {{{0, 60, 1, 20, 0, 0}}, {{0, -1, 1, -1, 0, 0}}},
         volumeOf, {20, 20, 20, 64, 64, 64}, [](Song& s) { s.desc.flags = 0x09; }},
    };
    const struct {
        const char* name;
        uint16_t flags;
        const std::vector<Row>& rows;
        const std::vector<uint32_t>& expected;
    } envelopeCases[] = {
        {"envelopes: neither flag, alone: run on", kPlain, alone, run},
        {"envelopes: neither flag, beside G: run on", kPlain, besideG, run},
        {"envelopes: Old Effects, alone: restart", kOld, alone, restart},
        {"envelopes: Old Effects, beside G: run on", kOld, besideG, run},
        {"envelopes: Compatible Gxx, alone: run on", kCompat, alone, run},
        {"envelopes: Compatible Gxx, beside G: restart", kCompat, besideG, restart},
        {"envelopes: both, alone: restart", kBoth, alone, restart},
        {"envelopes: both, beside G: restart", kBoth, besideG, restart},
    };
    for (const auto& e : envelopeCases)
        cases.push_back({e.name, e.rows, volumeEnvelopeAt, {e.expected.begin(), e.expected.end()}, envelope(e.flags)});
    runPaddedCases(cases);
}

// Envelope carry for each envelope, pause and resume, and what does not restart them.
TEST(ItEffects, EnvelopeCarryAndReset) {
    auto envelopes = [](uint8_t flags, uint8_t action = kNewNoteCut) {
        return [=](Song& s) {
            for (auto& e : s.instrument.envelopes) e = {flags, std::nullopt, 0, 0, 0, 0, {{0, 0}, {100, 32}}};
            s.instrument.newNoteAction = action;
        };
    };
    constexpr uint8_t kOn = 0x01, kCarry = 0x09;
    const auto panningAt = ofForeground([](const ItVoice& v) -> int64_t { return v.panningEnvelope.position; });
    const auto pitchAt = ofForeground([](const ItVoice& v) -> int64_t { return v.pitchEnvelope.position; });
    const Row note = {{0, 60, 1, -1, 0, 0}};
    const std::vector<Row> twoNotes = {note, note};
    auto pitchEnvelopeSlides = [](Player& p) -> int64_t {
        const int k = channel0(p).voice;
        return k >= 0 ? p.voices[k].step : -1;
    };
    (void)pitchEnvelopeSlides;
    const std::vector<ItCase> cases = {
        {"carry: the volume envelope goes on", twoNotes, volumeEnvelopeAt, {1, 2, 3, 4, 5, 6}, envelopes(kCarry)},
        {"carry: the panning envelope", twoNotes, panningAt, {1, 2, 3, 4, 5, 6}, envelopes(kCarry)},
        {"carry: the pitch envelope", twoNotes, pitchAt, {1, 2, 3, 4, 5, 6}, envelopes(kCarry)},
        {"carry: the filter envelope", twoNotes, pitchAt, {1, 2, 3, 4, 5, 6},
         [](Song& s) { s.instrument.envelopes[2] = {0x89, std::nullopt, 0, 0, 0, 0, {{0, 0}, {100, 32}}}; }},
        {"a voice sent on in the background keeps its envelopes running", twoNotes,
         ofBackground([](const ItVoice& v) -> int64_t { return v.volumeEnvelope.position; }), {-1, -1, -1, 4, 5, 6},
         envelopes(kOn, kNewNoteContinue)},
        {"no carry without the flag", twoNotes, pitchAt, {1, 2, 3, 1, 2, 3}, envelopes(kOn)},
        {"no carry after a cut", {note, {{0, 254, 0, -1, 0, 0}}, note}, volumeEnvelopeAt,
         {1, 2, 3, -1, -1, -1, 1, 2, 3}, envelopes(kCarry)},
        {"carry whatever the new-note action", twoNotes, volumeEnvelopeAt, {1, 2, 3, 4, 5, 6},
         envelopes(kCarry, kNewNoteContinue)},
        {"a note-off does not restart them", {note, {{0, 255, 0, -1, 0, 0}}}, volumeEnvelopeAt, {1, 2, 3, 4, 5, 6},
         envelopes(kOn)},
        {"nor does a note fade", {note, {{0, 246, 0, -1, 0, 0}}}, volumeEnvelopeAt, {1, 2, 3, 4, 5, 6},
         envelopes(kOn)},
        {"S77 pauses the volume envelope, S78 resumes it",
         {note, {{0, -1, 0, -1, 'S', 0x77}}, {{0, -1, 0, -1, 'S', 0x78}}}, volumeEnvelopeAt,
         {1, 2, 3, 3, 3, 3, 4, 5, 6}, envelopes(kOn)},
        {"S79 / S7A the panning envelope", {note, {{0, -1, 0, -1, 'S', 0x79}}, {{0, -1, 0, -1, 'S', 0x7A}}},
         panningAt, {1, 2, 3, 3, 3, 3, 4, 5, 6}, envelopes(kOn)},
        {"S7B / S7C the pitch envelope", {note, {{0, -1, 0, -1, 'S', 0x7B}}, {{0, -1, 0, -1, 'S', 0x7C}}}, pitchAt,
         {1, 2, 3, 3, 3, 3, 4, 5, 6}, envelopes(kOn)},
        {"Old Effects: a looped volume envelope still takes in its last node", {note}, volumeEnvelopeAt,
         {1, 2, 3, 4, 2, 3, 4, 2, 3},
         [](Song& s) {
             s.desc.flags |= 0x10;
             s.instrument.envelopes[0] = {0x03, std::nullopt, 1, 2, 0, 0, {{0, 64}, {2, 32}, {4, 64}}};
         }},
        {"S77 leaves the other envelopes running", {note, {{0, -1, 0, -1, 'S', 0x77}}}, pitchAt, {1, 2, 3, 4, 5, 6},
         envelopes(kOn)},
    };
    runPaddedCases(cases);
}

// The fade counter and what starts it.
TEST(ItEffects, NoteFadeAndFadeout) {
    // The volume envelope's last node lies at `end`.
    auto fadeout = [](uint16_t value, uint8_t envelopeFlags = 0, int8_t lastValue = 64, uint16_t end = 2) {
        return [=](Song& s) {
            s.instrument.fadeout = value;
            if (envelopeFlags)
                s.instrument.envelopes[0] = {envelopeFlags, std::nullopt, 0, 1, 0, 0, {{0, 64}, {end, lastValue}}};
        };
    };
    const Row note = {{0, 60, 1, -1, 0, 0}};
    const Row off = {{0, 255, 0, -1, 0, 0}};
    const Row fade = {{0, 246, 0, -1, 0, 0}};
    const std::vector<ItCase> cases = {
        {"~~~ fades by the fadeout from its own tick", {note, fade}, fadeCounter, {1024, 1024, 1024, 960, 896, 832},
         fadeout(64)},
        {"sample mode: ~~~ does nothing", {note, fade}, fadeCounter, {1024, 1024, 1024, 1024, 1024, 1024},
         [=](Song& s) {
             fadeout(64)(s);
             s.desc.flags = 0x09;
         }},
        {"=== without a volume envelope fades", {note, off}, fadeCounter, {1024, 1024, 1024, 960, 896, 832},
         fadeout(64)},
        {"=== with a looped volume envelope fades", {note, off}, fadeCounter, {1024, 1024, 1024, 960, 896, 832},
         fadeout(64, 0x03)},
        {"=== with a volume envelope that does not loop: no fade", {note, off}, fadeCounter,
         {1024, 1024, 1024, 1024, 1024, 1024}, fadeout(64, 0x01, 64, 100)},
        {"the end of the volume envelope starts the fade", {note}, fadeCounter, {1024, 1024, 1024, 960, 896, 832},
         fadeout(64, 0x01)},
        {"an envelope ending on 0 ends the voice", {note}, inUse, {1, 1, 1, 0, 0, 0}, fadeout(64, 0x01, 0)},
        {"a fade counter at 0 ends the voice", {note, fade}, inUse, {1, 1, 1, 1, 0, 0}, fadeout(512)},
        {"any note byte from 120 to 253 fades as ~~~ does", {note, {{0, 130, 0, -1, 0, 0}}}, fadeCounter,
         {1024, 1024, 1024, 960, 896, 832}, fadeout(64)},
        {"Old Effects: === never fades", {note, off}, fadeCounter, {1024, 1024, 1024, 1024, 1024, 1024},
         [=](Song& s) {
             fadeout(64)(s);
             s.desc.flags = 0x1D;
         }},
    };
    runPaddedCases(cases);
}

// Channel and global volume slides with their first-tick forms.
TEST(ItEffects, ChannelAndGlobalVolumeSlides) {
    const Row note = {{0, 60, 1, -1, 'M', 0x20}};
    const Row global = {{0, 60, 1, -1, 'V', 0x40}};
    auto row = [](char effect, uint8_t operand) { return Row{{0, -1, 0, -1, effect, operand}}; };
    const std::vector<ItCase> cases = {
        {"the song starts from the header's global volume", {{{0, 60, 1, -1, 0, 0}}}, globalVolumeOf, {64, 64, 64},
         [](Song& s) { s.desc.globalVolume = 64; }},
        {"and each channel from its header volume", {{{0, 60, 1, -1, 0, 0}}}, channelVolumeOf, {20, 20, 20},
         [](Song& s) { s.desc.channelVolume[0] = 20; }},
        {"M above 40h is ignored", {note, row('M', 0x41)}, channelVolumeOf, {32, 32, 32, 32, 32, 32}},
        {"N1F: +1 on the first tick only", {note, row('N', 0x1F)}, channelVolumeOf, {32, 32, 32, 33, 33, 33}},
        {"NF1: -1 on the first tick only", {note, row('N', 0xF1)}, channelVolumeOf, {32, 32, 32, 31, 31, 31}},
        {"N0F: -15 on every tick", {note, row('N', 0x0F)}, channelVolumeOf, {32, 32, 32, 17, 2, 0}},
        {"NF0: +15 on every tick", {note, row('N', 0xF0)}, channelVolumeOf, {32, 32, 32, 47, 62, 64}},
        {"N memory", {note, row('N', 0x01), row('N', 0)}, channelVolumeOf, {32, 32, 32, 32, 31, 30, 30, 29, 28}},
        {"W1F: +1 on the first tick only", {global, row('W', 0x1F)}, globalVolumeOf, {64, 64, 64, 65, 65, 65}},
        {"WF0: +15 on every tick", {global, row('W', 0xF0)}, globalVolumeOf, {64, 64, 64, 79, 94, 109}},
        {"W slides stop at 128", {{{0, 60, 1, -1, 'W', 0xF0}}}, globalVolumeOf, {128, 128, 128}},
        {"W memory", {global, row('W', 0x02), row('W', 0)}, globalVolumeOf, {64, 64, 64, 64, 62, 60, 60, 58, 56}},
    };
    runPaddedCases(cases);
}

// What a song shows after a tick, for comparing two songs that must play alike: the
// foreground voice (frequency with vibrato and arpeggio, note volume with tremolo and
// tremor, panning with panbrello, surround, sample position), the channel volume, the
// global volume, the tempo, the row and the voices in use.
std::vector<int64_t> shownState(Player& p) {
    const ItChannel& c = channel0(p);
    const ItVoice* v = foregroundVoice(p);
    const int k = c.voice;
    return {v ? v->frequency : -1,
            v ? v->volume256 : -1,
            v ? v->panning * 256 + c.panbrelloOffset : -1,
            v ? v->surround : -1,
            k >= 0 ? p.voices[k].position : -1,
            c.channelVolume,
            engineOf(p).globalVolume(),
            p.view().tempo(),
            p.getRow(),
            voicesInUse(p)};
}

// Two songs that the documents say play alike: the rows of each, tick by tick.
struct SamePlayCase {
    std::string name;
    std::vector<Row> rows, same;
    std::function<void(Song&)> setup = nullptr;
    int ticks = 12;
};

std::vector<std::vector<int64_t>> playShown(const SamePlayCase& c, const std::vector<Row>& rows) {
    Song song;
    if (c.setup) c.setup(song);
    std::vector<Row> padded = rows;
    padded.resize(std::max<size_t>(padded.size(), 20));
    auto module = song.load(padded);
    auto player = test::preparedPlayer(*module);
    std::vector<std::vector<int64_t>> shown;
    for (int t = 0; t < c.ticks; ++t) {
        player->advanceTick();
        shown.push_back(shownState(*player));
    }
    return shown;
}

void expectSamePlay(const std::vector<SamePlayCase>& cases) {
    for (const SamePlayCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto a = playShown(c, c.rows), b = playShown(c, c.same);
        EXPECT_EQ(a, b);
        // Each pair has to show something that moves, or it would pass on silence.
        EXPECT_NE(a.front(), a.back());
    }
}

// The effect memories: a zero operand (or a zero nibble, for the effects with two
// speeds or depths) repeats the last one, and the linked commands share one memory.
TEST(ItEffects, EffectMemories) {
    auto fx = [](char effect, uint8_t operand, int note = -1, int volume = -1) {
        return Row{{0, note, static_cast<uint8_t>(note >= 0 ? 1 : 0), volume, effect, operand}};
    };
    auto longSample = [](Song& s) {
        test::ItSampleFixture& sample = s.desc.samples[0];
        sample.flags = 0x01;
        sample.length = 20000;
        sample.data.assign(20000, 0x40);
    };
    auto compatibleGxx = [](Song& s) { s.desc.flags |= 0x20; };
    const Row c5 = {{0, 60, 1, -1, 0, 0}};
    const std::vector<SamePlayCase> cases = {
        {"E12 F00 E00 F00 play as E12 F12 E12 F12", {fx('E', 0x12, 60), fx('F', 0), fx('E', 0), fx('F', 0)},
         {fx('E', 0x12, 60), fx('F', 0x12), fx('E', 0x12), fx('F', 0x12)}},
        {"without Compatible Gxx G00 takes E's memory", {fx('E', 0x12, 60), fx('G', 0, 72)},
         {fx('E', 0x12, 60), fx('G', 0x12, 72)}},
        {"with it G keeps its own", {fx('G', 0x08, 60), fx('E', 0x12), fx('G', 0, 72)},
         {fx('G', 0x08, 60), fx('E', 0x12), fx('G', 0x08, 72)}, compatibleGxx},
        {"Old Effects leave G on E's memory", {fx('E', 0x12, 60), fx('G', 0, 72)}, {fx('E', 0x12, 60), fx('G', 0x12, 72)},
         [](Song& s) { s.desc.flags |= 0x10; }},
        {"H81 U00 U83 U00 H00 play as H81 H81 U83 U83 U83",
         {fx('H', 0x81, 60), fx('U', 0), fx('U', 0x83), fx('U', 0), fx('H', 0)},
         {fx('H', 0x81, 60), fx('H', 0x81), fx('U', 0x83), fx('U', 0x83), fx('U', 0x83)}, nullptr, 15},
        {"H: a zero nibble keeps the old speed or depth", {fx('H', 0x48, 60), fx('H', 0x02), fx('H', 0x30)},
         {fx('H', 0x48, 60), fx('H', 0x42), fx('H', 0x32)}},
        {"K04 is H00 beside D04", {fx('H', 0x48, 60), fx('K', 0x04)}, {fx('H', 0x48, 60), fx('D', 0x04, -1, 203)}},
        {"L04 is G00 beside D04", {c5, fx('G', 0x10, 72), fx('L', 0x04)},
         {c5, fx('G', 0x10, 72), fx('D', 0x04, -1, 193)}},
        {"D, K and L share one memory", {fx('D', 0x02, 60), fx('K', 0), fx('L', 0)},
         {fx('D', 0x02, 60), fx('K', 0x02), fx('L', 0x02)}},
        {"I: nibble by nibble", {fx('I', 0x31, 60), fx('I', 0x05), fx('I', 0x20)},
         {fx('I', 0x31, 60), fx('I', 0x35), fx('I', 0x25)}, nullptr, 18},
        {"J00 repeats the arpeggio", {fx('J', 0x47, 60), fx('J', 0)}, {fx('J', 0x47, 60), fx('J', 0x47)}},
        {"O00 repeats the offset", {fx('O', 0x10, 60), fx('O', 0, 62)}, {fx('O', 0x10, 60), fx('O', 0x10, 62)},
         longSample},
        {"P00 repeats the pan slide", {fx('P', 0x02, 60), fx('P', 0)}, {fx('P', 0x02, 60), fx('P', 0x02)}},
        {"Q00 repeats the retrigger", {fx('Q', 0x31, 60), fx('Q', 0)}, {fx('Q', 0x31, 60), fx('Q', 0x31)}},
        {"R: nibble by nibble", {fx('R', 0x48, 60), fx('R', 0x02), fx('R', 0x30)},
         {fx('R', 0x48, 60), fx('R', 0x42), fx('R', 0x32)}},
        {"S00 repeats the last S command", {fx('S', 0x62, 60), fx('S', 0)}, {fx('S', 0x62, 60), fx('S', 0x62)}},
        {"T00 repeats the tempo slide", {fx('T', 0x12, 60), fx('T', 0)}, {fx('T', 0x12, 60), fx('T', 0x12)}},
        {"Y: nibble by nibble", {fx('Y', 0x48, 60), fx('Y', 0x02), fx('Y', 0x30)},
         {fx('Y', 0x48, 60), fx('Y', 0x42), fx('Y', 0x32)}},
    };
    expectSamePlay(cases);
}

// Rules of the row: which of two commands of a kind counts, muted channels, SE0.
TEST(ItEffects, RowCommandsAcrossChannels) {
    const uint32_t c5 = noteFrequency(60);
    const std::vector<ItCase> cases = {
        {"of two Axx the higher channel's counts", {{{0, 60, 1, -1, 'A', 0x02}, {1, -1, 0, -1, 'A', 0x04}}, {}}, rowOf,
         {0, 0, 0, 1}},
        {"of two Cxx too", {{{0, 60, 1, -1, 'C', 0x02}, {1, -1, 0, -1, 'C', 0x05}}, {}}, rowOf, {0, 0, 5}},
        {"a +++ in the order list is stepped over", {{{0, 60, 1, -1, 'C', 0x00}}}, orderOf, {0, 0, 2},
         [](Song& s) { s.desc.orders = {0, 254, 0, 255}; }},
        {"an SE0 blocks a later SEx", {{{0, 60, 1, -1, 'S', 0xE0}, {1, -1, 0, -1, 'S', 0xE2}}, {}}, rowOf,
         {0, 0, 1}},
        {"a muted channel plays no note", {{{0, 60, 1, -1, 'T', 0x40}}}, inUse, {0, 0, 0},
         [](Song& s) { s.desc.channelPan[0] = 32 | 128; }},
        {"but runs its effects", {{{0, 60, 1, -1, 'T', 0x40}}}, tempoOf, {64, 64, 64},
         [](Song& s) { s.desc.channelPan[0] = 32 | 128; }},
        {"the arpeggio counts on over S6x", {{{0, 60, 1, -1, 'J', 0x47}, {1, -1, 0, -1, 'S', 0x61}}}, voiceFrequencyOf,
         {c5, noteFrequency(64), noteFrequency(67), c5}},
        {"and starts again with each pass of SEx", {{{0, 60, 1, -1, 'J', 0x47}, {1, -1, 0, -1, 'S', 0xE1}}},
         voiceFrequencyOf, {c5, noteFrequency(64), noteFrequency(67), c5, c5, noteFrequency(64), noteFrequency(67), c5},
         [](Song& s) { s.desc.speed = 4; }},
    };
    runPaddedCases(cases);
}

// Slides at their limits, and what reaches the voices that play in the background.
TEST(ItEffects, SlideLimitsAndBackgroundVoices) {
    const auto bgVolume = ofBackground([](const ItVoice& v) -> int64_t { return v.volume256 / 256; });
    auto bgMixerVolume = [](Player& p) -> int64_t {
        for (int k = 0; k < kItVoices; ++k)
            if (engineOf(p).voice(k).inUse && !engineOf(p).voice(k).foreground) return p.voices[k].volume;
        return -1;
    };
    const auto continues = withNewNoteAction(kNewNoteContinue);
    const Row note = {{0, 60, 1, -1, 0, 0}};
    const Row other = {{0, 64, 1, -1, 0, 0}};
    const std::vector<ItCase> cases = {
        {"D40 stops at 64", {{{0, 60, 1, 60, 'D', 0x40}}}, volumeOf, {60, 64, 64}},
        {"D04 stops at 0", {{{0, 60, 1, 6, 'D', 0x04}}}, volumeOf, {6, 2, 0}},
        {"DFF slides up by 15 on the first tick", {{{0, 60, 1, 20, 'D', 0xFF}}}, volumeOf, {35, 35, 35}},
        {"too high a pitch stops the voice",
         {{{0, 119, 1, -1, 'F', 0xDF}}, {{0, -1, 0, -1, 'F', 0}}, {{0, -1, 0, -1, 'F', 0}}, {{0, -1, 0, -1, 'F', 0}},
          {{0, -1, 0, -1, 'F', 0}}, {{0, -1, 0, -1, 'F', 0}}},
         inUse, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0}},
        {"a global volume change reaches the background voices", {note, other, {{0, -1, 0, -1, 'V', 0x20}}},
         bgMixerVolume, {-1, -1, -1, 1016, 1016, 1016, 256, 256, 256}, continues},
        {"the channel's volume slides do not", {note, {{0, 64, 1, -1, 'D', 0x0F}}}, bgVolume, {-1, -1, -1, 64, 64, 64},
         continues},
        {"nor do its pan commands", {note, {{0, 64, 1, -1, 'X', 0x00}}},
         ofBackground([](const ItVoice& v) -> int64_t { return v.panning; }), {-1, -1, -1, 32, 32, 32}, continues},
    };
    runPaddedCases(cases);
}

// The vibrato, tremolo and panbrello positions and offsets from row to row.
TEST(ItEffects, ModulationFromRowToRow) {
    const uint32_t c5 = noteFrequency(60);
    const auto vibratoPosition = [](Player& p) -> int64_t { return channel0(p).vibratoPosition; };
    const auto tremoloPosition = [](Player& p) -> int64_t { return channel0(p).tremoloPosition; };
    const auto panbrelloOffset = [](Player& p) -> int64_t { return channel0(p).panbrelloOffset / 256; };
    const auto panbrelloPosition = [](Player& p) -> int64_t { return channel0(p).panbrelloPosition; };
    auto oldEffects = [](Song& s) { s.desc.flags |= 0x10; };
    auto row = [](char effect, uint8_t operand) { return Row{{0, -1, 0, -1, effect, operand}}; };
    const std::vector<ItCase> cases = {
        {"the vibrato's offset goes with the first row without it", {{{0, 60, 1, -1, 'H', 0x48}}, {}},
         voiceFrequencyOf, {itVibratoFrequency(c5, 12, true), itVibratoFrequency(c5, 20, true),
                            itVibratoFrequency(c5, 28, true), c5, c5, c5}},
        {"a new note starts the vibrato afresh", {{{0, 60, 1, -1, 'H', 0x48}}, {{0, 60, 1, -1, 'H', 0}}},
         vibratoPosition, {16, 32, 48, 16, 32, 48}},
        {"but the position stays without one", {{{0, 60, 1, -1, 'H', 0x48}}, row('H', 0)}, vibratoPosition,
         {16, 32, 48, 64, 80, 96}},
        {"H beside the column's h moves the position twice", {{{0, 60, 1, -1, 'H', 0x41}}, {{0, -1, 0, 203 + 4, 'H', 0}}},
         vibratoPosition, {16, 32, 48, 80, 112, 144}},
        {"Old Effects: the vibrato stays on the first tick", {{{0, 60, 1, -1, 'H', 0x48}}, row('H', 0)},
         vibratoPosition, {0, 16, 32, 32, 48, 64}, oldEffects},
        {"Old Effects: the tremolo too", {{{0, 60, 1, 32, 'R', 0x48}}, row('R', 0)}, tremoloPosition,
         {0, 16, 32, 32, 48, 64}, oldEffects},
        {"the panbrello's offset stays after the row", {{{0, 60, 1, -1, 'S', 0x52}}, row('Y', 0x48), {}, row('X', 0x80)},
         panbrelloOffset, {0, 0, 0, 16, 16, 16, 16, 16, 16, 0, 0, 0}},
        {"S5x starts the panbrello's position again", {{{0, 60, 1, -1, 'Y', 0x48}}, row('S', 0x50)},
         panbrelloPosition, {4, 8, 12, 0, 0, 0}},
        {"a waveform number above 3 does nothing", {{{0, 60, 1, -1, 'S', 0x32}}, row('S', 0x34)},
         [](Player& p) -> int64_t { return channel0(p).vibratoWaveform; }, {2, 2, 2, 2, 2, 2}},
    };
    runPaddedCases(cases);

    // The random panbrello holds each value for as many ticks as its speed.
    Song song;
    auto module = song.load({{{0, 60, 1, -1, 'S', 0x53}}, row('Y', 0x38), row('Y', 0), row('Y', 0), row('Y', 0)});
    auto player = test::preparedPlayer(*module);
    std::vector<int64_t> held;
    for (int t = 0; t < 15; ++t) {
        player->advanceTick();
        if (t >= 3) held.push_back(panbrelloOffset(*player));
    }
    for (size_t t = 0; t < held.size(); ++t) EXPECT_EQ(held[t], held[t - t % 3]) << "tick " << t;
    EXPECT_GT(std::set<int64_t>(held.begin(), held.end()).size(), 1u);
}

// Note panning, pitch-pan separation, surround.
TEST(ItEffects, PanningRules) {
    auto instrumentPan = [](uint8_t pan, int8_t separation = 0, uint8_t centre = 60) {
        return [=](Song& s) {
            s.instrument.defaultPan = pan;
            s.instrument.pitchPanSeparation = separation;
            s.instrument.pitchPanCentre = centre;
        };
    };
    const auto voiceSurround = ofForeground([](const ItVoice& v) -> int64_t { return v.surround ? 1 : 0; });
    const auto mixerPanning = [](Player& p) -> int64_t {
        const int k = channel0(p).voice;
        return k >= 0 ? p.voices[k].panning : -1;
    };
    const Row note = {{0, 60, 1, -1, 0, 0}};
    const Row high = {{0, 72, 1, -1, 0, 0}};
    auto row = [](char effect, uint8_t operand) { return Row{{0, -1, 0, -1, effect, operand}}; };
    const std::vector<ItCase> cases = {
        {"the instrument's default pan at a note", {note}, voicePanning, {10, 10, 10}, instrumentPan(10)},
        {"the sample's wins over it", {note}, voicePanning, {50, 50, 50},
         [=](Song& s) {
             instrumentPan(10)(s);
             s.desc.samples[0].defaultPan = 0x80 | 50;
         }},
        {"the channel keeps its own pan", {note}, panningOf, {32, 32, 32}, instrumentPan(10)},
        {"not at a lone instrument number", {note, row('X', 0x80), {{0, -1, 1, -1, 0, 0}}}, voicePanning,
         {10, 10, 10, 32, 32, 32, 32, 32, 32}, instrumentPan(10)},
        {"pitch-pan separation: +16 an octave up gives +24", {high}, voicePanning, {56, 56, 56},
         instrumentPan(0x80, 16, 60)},
        {"at the centre note nothing", {note}, voicePanning, {32, 32, 32}, instrumentPan(0x80, 16, 60)},
        {"negative separation below the centre", {{{0, 48, 1, -1, 0, 0}}}, voicePanning, {56, 56, 56},
         instrumentPan(0x80, -16, 60)},
        {"a pan command takes the separation away, the next note brings it back",
         {high, row('X', 0x80), high}, voicePanning, {56, 56, 56, 32, 32, 32, 56, 56, 56},
         instrumentPan(0x80, 16, 60)},
        {"sample mode: no separation", {high}, voicePanning, {32, 32, 32},
         [=](Song& s) {
             instrumentPan(0x80, 16, 60)(s);
             s.desc.flags = 0x09;
         }},
        {"S91 turns surround on, X ends it", {note, row('S', 0x91), row('X', 0x80)}, voiceSurround,
         {0, 0, 0, 1, 1, 1, 0, 0, 0}},
        {"S90 does nothing", {note, row('S', 0x90)}, voiceSurround, {0, 0, 0, 0, 0, 0}},
        {"S8x ends surround", {note, row('S', 0x91), row('S', 0x88)}, voiceSurround, {0, 0, 0, 1, 1, 1, 0, 0, 0}},
        {"channel pan 100 is surround at the note", {note}, voiceSurround, {1, 1, 1},
         [](Song& s) { s.desc.channelPan[0] = 100; }},
        {"mono: every voice plays in the centre", {{{0, 60, 1, -1, 'X', 0x00}}}, mixerPanning, {128, 128, 128},
         [](Song& s) { s.desc.flags &= ~0x01; }},
        {"the song's separation narrows the panning", {{{0, 60, 1, -1, 'X', 0x00}}}, mixerPanning, {64, 64, 64},
         [](Song& s) { s.desc.separation = 64; }},
        {"surround: no panbrello", {{{0, 60, 1, -1, 'S', 0x52}}, row('Y', 0x48)}, mixerPanning,
         {128, 128, 128, 128, 128, 128}, [](Song& s) { s.desc.channelPan[0] = 100; }},
        {"which the same song without surround shows", {{{0, 60, 1, -1, 'S', 0x52}}, row('Y', 0x48)}, mixerPanning,
         {128, 128, 128, 192, 192, 192}},
        {"an instrument's default pan ends it", {note}, voiceSurround, {0, 0, 0},
         [=](Song& s) {
             instrumentPan(10)(s);
             s.desc.channelPan[0] = 100;
         }},
    };
    runPaddedCases(cases);
}

// Random volume and panning: per note, within the instrument's range, never through a
// surround voice, and a volume of 0 stays silent.
TEST(ItEffects, RandomVolumeAndPanning) {
    struct Case {
        std::string name;
        std::function<void(Song&)> setup;
        std::function<int64_t(const ItVoice&)> value;
        int64_t lowest, highest;
        bool varies;
    };
    const std::vector<Case> cases = {
        {"RV 50 swings the sample volume within 32..64", [](Song& s) { s.instrument.randomVolume = 50; },
         [](const ItVoice& v) -> int64_t { return v.sampleVolume; }, 32, 64, true},
        {"RV of a silent sample stays 0",
         [](Song& s) {
             s.instrument.randomVolume = 100;
             s.desc.samples[0].globalVolume = 0;
         },
         [](const ItVoice& v) -> int64_t { return v.sampleVolume; }, 0, 0, false},
        {"RP 16 swings the pan within 16..48", [](Song& s) { s.instrument.randomPanning = 16; },
         [](const ItVoice& v) -> int64_t { return v.panning; }, 16, 48, true},
        {"no swing in surround",
         [](Song& s) {
             s.instrument.randomPanning = 16;
             s.desc.channelPan[0] = 100;
         },
         [](const ItVoice& v) -> int64_t { return v.panning; }, 32, 32, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Song song;
        song.desc.speed = 1;
        c.setup(song);
        std::vector<Row> rows;
        for (int r = 0; r < 64; ++r) rows.push_back({{0, 60, 1, -1, 0, 0}});
        auto module = song.load(rows);
        auto player = test::preparedPlayer(*module);
        std::set<int64_t> seen;
        for (int t = 0; t < 64; ++t) {
            player->advanceTick();
            const ItVoice* v = foregroundVoice(*player);
            ASSERT_NE(v, nullptr);
            const int64_t value = c.value(*v);
            EXPECT_GE(value, c.lowest);
            EXPECT_LE(value, c.highest);
            seen.insert(value);
        }
        EXPECT_EQ(seen.size() > 4, c.varies);
    }
}

// Rows repeated by SEx and lengthened by S6x: what each pass does again.
TEST(ItEffects, PatternDelayWithRowEffects) {
    const auto started = ofForeground([](const ItVoice& v) -> int64_t { return v.started; });
    constexpr Entry kDelayRow = {1, -1, 0, -1, 'S', 0xE1};
    const uint32_t c5 = noteFrequency(60);
    const std::vector<ItCase> cases = {
        {"S6x of two channels add up", {{{0, 60, 1, -1, 'S', 0x62}, {1, -1, 0, -1, 'S', 0x63}}, {}}, rowOf,
         {0, 0, 0, 0, 0, 0, 0, 1}},
        {"a note is not played again", {{{0, 60, 1, -1, 0, 0}, kDelayRow}}, started, {1, 1, 1, 1, 1, 1}},
        {"a delayed note is", {{{0, 60, 1, -1, 'S', 0xD1}, kDelayRow}}, started, {-1, 1, 1, 1, 2, 2}},
        {"DxF slides on each pass", {{{0, 60, 1, 40, 'D', 0x1F}, kDelayRow}}, volumeOf, {41, 41, 41, 42, 42, 42}},
        {"volume column a only on the first", {{{0, 60, 1, 65 + 1, 0, 0}, kDelayRow}}, volumeOf,
         {33, 33, 33, 33, 33, 33}, [](Song& s) { s.desc.samples[0].volume = 32; }},
        {"V sets the global volume on each pass",
         {{{0, 60, 1, -1, 'V', 0x40}, kDelayRow, {2, -1, 0, -1, 'W', 0x02}}}, globalVolumeOf,
         {64, 62, 60, 64, 62, 60}},
        {"Q counts on", {{{0, 60, 1, 40, 'Q', 0x11}, kDelayRow}}, volumeOf, {40, 39, 38, 37, 36, 35}},
        {"C breaks once, after the last pass", {{{0, 60, 1, -1, 'C', 0x05}, kDelayRow}}, rowOf,
         {0, 0, 0, 0, 0, 5}},
        {"B jumps once, after the last pass", {{{0, 60, 1, -1, 'B', 0x01}, kDelayRow}}, orderOf, {0, 0, 0, 0, 0, 1}},
        {"each pass has the extra ticks of S6x", {{{0, 60, 1, -1, 'S', 0x62}, kDelayRow}, {}}, rowOf,
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"and the speed of Axx", {{{0, 60, 1, -1, 'A', 0x02}, kDelayRow}, {}}, rowOf, {0, 0, 0, 1}},
        {"a tempo slide goes on in each pass", {{{0, 60, 1, -1, 'T', 0x12}, kDelayRow}}, tempoOf,
         {125, 127, 129, 129, 131, 133}},
        {"FFx fine slides on each pass", {{{0, 60, 1, -1, 'F', 0xF1}, kDelayRow}}, frequencyOf,
         {itLinearSlide(c5, 4), itLinearSlide(c5, 4), itLinearSlide(c5, 4), itLinearSlide(itLinearSlide(c5, 4), 4),
          itLinearSlide(itLinearSlide(c5, 4), 4), itLinearSlide(itLinearSlide(c5, 4), 4)}},
        {"SBx before C on its row", {{{0, 60, 1, -1, 'S', 0xB0}}, {{0, -1, 0, -1, 'S', 0xB1}, {1, -1, 0, -1, 'C', 5}}},
         rowOf, {0, 0, 1, 1, 1, 0, 0, 0, 1, 1, 1, 5}},
    };
    runPaddedCases(cases);
}

// Every volume-column command.
TEST(ItEffects, VolumeColumn) {
    const uint32_t c5 = noteFrequency(60);
    auto half = [](Song& s) { s.desc.samples[0].volume = 32; };
    auto cell = [](int volume, char effect = 0, uint8_t operand = 0) {
        return Row{{0, -1, 0, volume, effect, operand}};
    };
    const auto vibratoPosition = [](Player& p) -> int64_t { return channel0(p).vibratoPosition; };
    const std::vector<ItCase> cases = {
        {"0..64 set the volume", {{{0, 60, 1, 40, 0, 0}}}, volumeOf, {40, 40, 40}},
        {"a4 fine up once", {{{0, 60, 1, 65 + 4, 0, 0}}}, volumeOf, {36, 36, 36}, half},
        {"b4 fine down once", {{{0, 60, 1, 75 + 4, 0, 0}}}, volumeOf, {28, 28, 28}, half},
        {"a0 and b0 take the shared memory", {{{0, 60, 1, 65 + 4, 0, 0}}, cell(65), cell(75)}, volumeOf,
         {36, 36, 36, 40, 40, 40, 36, 36, 36}, half},
        {"c2 slides up on later ticks", {{{0, 60, 1, 85 + 2, 0, 0}}}, volumeOf, {32, 34, 36}, half},
        {"d2 slides down", {{{0, 60, 1, 95 + 2, 0, 0}}}, volumeOf, {32, 30, 28}, half},
        {"their memory is apart from D's", {{{0, 60, 1, 85 + 2, 0, 0}}, cell(-1, 'D', 0)}, volumeOf,
         {32, 34, 36, 36, 36, 36}, half},
        {"e1 slides the pitch down 16 units a tick", {{{0, 60, 1, 105 + 1, 0, 0}}}, frequencyOf,
         {c5, itLinearSlide(c5, -16), itLinearSlide(itLinearSlide(c5, -16), -16)}},
        {"F00 after f1 slides by its memory", {{{0, 60, 1, 115 + 1, 0, 0}}, cell(-1, 'F', 0)}, frequencyOf,
         {c5, itLinearSlide(c5, 16), itLinearSlide(itLinearSlide(c5, 16), 16),
          itLinearSlide(itLinearSlide(c5, 16), 16), itLinearSlide(itLinearSlide(itLinearSlide(c5, 16), 16), 16),
          itLinearSlide(itLinearSlide(itLinearSlide(itLinearSlide(c5, 16), 16), 16), 16)}},
        {"an X in the cell wins over the column's panning", {{{0, 60, 1, 128 + 10, 'X', 0x80}}}, panningOf,
         {32, 32, 32}},
        {"g2 slides 16 units a tick, g0 goes on with it",
         {{{0, 60, 1, -1, 0, 0}}, {{0, 72, 0, 193 + 2, 0, 0}}, cell(193)}, frequencyOf,
         {c5, c5, c5, c5, itLinearSlide(c5, 16), itLinearSlide(itLinearSlide(c5, 16), 16),
          itLinearSlide(itLinearSlide(c5, 16), 16), itLinearSlide(itLinearSlide(itLinearSlide(c5, 16), 16), 16),
          itLinearSlide(itLinearSlide(itLinearSlide(itLinearSlide(c5, 16), 16), 16), 16)}},
        {"h4 vibrates at H's speed from the first tick", {{{0, 60, 1, -1, 'H', 0x41}}, cell(203 + 4)},
         vibratoPosition, {16, 32, 48, 64, 80, 96}},
        {"h4 sets the depth", {{{0, 60, 1, -1, 'H', 0x41}}, cell(203 + 4)},
         [](Player& p) -> int64_t { return channel0(p).vibratoDepth; }, {4, 4, 4, 16, 16, 16}},
        {"the bytes between f and the panning do nothing", {{{0, 60, 1, 125, 0, 0}}, cell(127)}, volumeOf,
         {32, 32, 32, 32, 32, 32}, half},
    };
    runPaddedCases(cases);
}

// The filter rules beyond the instrument and Zxx basics: a cutoff of 0 under a filter
// envelope, the delayed note, SFx, the macro letters n and z, background voices.
TEST(ItEffects, FilterRulesAndMacroLetters) {
    // An embedded MIDI configuration with SF0 and ZF0 as given (each up to 31 characters).
    auto macros = [](const std::string& sf0, const std::string& zf0) {
        return [=](Song& s) {
            std::vector<uint8_t> config(153 * 32, 0);
            auto put = [&](size_t index, const std::string& text) {
                std::copy(text.begin(), text.end(), config.begin() + static_cast<long>(index * 32));
            };
            put(9, sf0);
            put(9 + 16 + 0x70, zf0);
            s.desc.special |= 0x08;
            s.desc.midiConfiguration = config;
        };
    };
    const auto bgCutoff = [](Player& p) -> int64_t {
        for (int k = 0; k < kItVoices; ++k)
            if (engineOf(p).voice(k).inUse && !engineOf(p).voice(k).foreground) return filterCutoffOf(p, k);
        return -2;
    };
    const auto foregroundResonance = [](Player& p) -> int64_t {
        const int k = channel0(p).voice;
        if (k < 0) return -2;
        const Voice& v = (p.voices[k].flags & kVoiceNoteChange) ? p.pendingVoices[k] : p.voices[k];
        return (v.flags & kVoiceFiltered) ? v.filter.resonance : -1;
    };
    constexpr int64_t kOne = 256;
    const std::vector<ItCase> cases = {
        {"a cutoff of 0 stays 0 under a filter envelope", {{{0, 60, 1, -1, 0, 0}}}, foregroundCutoff, {0, 0, 0},
         [](Song& s) {
             s.instrument.filterCutoff = 0x80 | 0;
             s.instrument.envelopes[2] = {0x81, std::nullopt, 0, 0, 0, 0, {{0, 32}, {10, 32}}};
         }},
        // The envelope gives 2/64, 33/64 and then 64/64 of the cutoff.
        {"a filter envelope rising to full cutoff without resonance leaves the filter where it was",
         {{{0, 60, 1, -1, 0, 0}}}, foregroundCutoff, {1016, 16764, 16764, 16764},
         [](Song& s) { s.instrument.envelopes[2] = {0x81, std::nullopt, 0, 0, 0, 0, {{0, -30}, {2, 32}, {9, 32}}}; }},
        {"with resonance it reaches full cutoff", {{{0, 60, 1, -1, 0, 0}}}, foregroundCutoff,
         {1016, 16764, 127 * kOne, 127 * kOne},
         [](Song& s) {
             s.instrument.filterResonance = 0x80 | 10;
             s.instrument.envelopes[2] = {0x81, std::nullopt, 0, 0, 0, 0, {{0, -30}, {2, 32}, {9, 32}}};
         }},
        {"a delayed note takes the instrument's filter at its tick",
         {{{0, 60, 1, -1, 'Z', 0x20}}, {{0, 62, 2, -1, 'S', 0xD1}}}, foregroundCutoff,
         {32 * kOne, 32 * kOne, 32 * kOne, 32 * kOne, 64 * kOne, 64 * kOne},
         [](Song& s) {
             s.desc.instruments = {test::itInstrumentRecord(s.instrument),
                                   test::itInstrumentRecord([&] {
                                       test::ItInstrumentFixture f = s.instrument;
                                       f.filterCutoff = 0x80 | 64;
                                       return f;
                                   }())};
         }},
        {"without a configuration in the file Z90 to ZFF do nothing", {{{0, 60, 1, -1, 'Z', 0x90}}}, foregroundCutoff,
         {-1, -1, -1}},
        {"SF1 selects an empty macro: Z20 does nothing",
         {{{0, 60, 1, -1, 0, 0}}, {{0, -1, 0, -1, 'S', 0xF1}}, {{0, -1, 0, -1, 'Z', 0x20}}}, foregroundCutoff,
         {-1, -1, -1, -1, -1, -1, -1, -1, -1}},
        {"letter n: the channel's last note, a note-off not counted",
         {{{0, 60, 1, -1, 'Z', 0x00}}, {{0, 255, 0, -1, 0, 0}}, {{0, -1, 0, -1, 'Z', 0x00}}}, foregroundCutoff,
         {60 * kOne, 60 * kOne, 60 * kOne, 60 * kOne, 60 * kOne, 60 * kOne, 60 * kOne, 60 * kOne, 60 * kOne},
         macros("F0F000n", "")},
        {"letter u: the voice's volume as its last tick left it", {{{0, 60, 1, -1, 'M', 0x20}}, {{0, -1, 0, -1, 'Z', 0}}},
         foregroundCutoff, {-1, -1, -1, 63 * kOne, 63 * kOne, 63 * kOne}, macros("F0F000u", "")},
        {"a note after a cut starts from the cut note's", {{{0, 60, 1, -1, 'M', 0x20}}, {{0, 254, 0, -1, 'M', 0x40}},
         {{0, 60, 1, -1, 'Z', 0}}}, foregroundCutoff, {-1, -1, -1, -2, -2, -2, 63 * kOne, 63 * kOne, 63 * kOne},
         macros("F0F000u", "")},
        {"u takes the global volume as it stands", {{{0, 60, 1, -1, 0, 0}}, {{0, -1, 0, -1, 'V', 0x40}}, {{0, -1, 0, -1, 'Z', 0}}},
         foregroundCutoff, {-1, -1, -1, -1, -1, -1, 63 * kOne, 63 * kOne, 63 * kOne}, macros("F0F000u", "")},
        {"letter v: the note's volume, sample and instrument at once", {{{0, 60, 1, -1, 'Z', 0}}}, foregroundCutoff,
         {31 * kOne, 31 * kOne, 31 * kOne},
         [=](Song& s) {
             macros("F0F000v", "")(s);
             s.instrument.globalVolume = 64;
             s.desc.samples[0].globalVolume = 32;
         }},
        {"letter x: the panning as set, doubled", {{{0, 60, 1, -1, 'X', 0x40}}, {{0, -1, 0, -1, 'Z', 0}}},
         foregroundCutoff, {-1, -1, -1, 32 * kOne, 32 * kOne, 32 * kOne}, macros("F0F000x", "")},
        {"letter y: as the last tick played it, with the panning envelope", {{{0, 60, 1, -1, 0, 0}}, {{0, -1, 0, -1, 'Z', 0}}},
         foregroundCutoff, {-1, -1, -1, 96 * kOne, 96 * kOne, 96 * kOne},
         [=](Song& s) {
             macros("F0F000y", "")(s);
             s.instrument.envelopes[1] = {0x01, std::nullopt, 0, 0, 0, 0, {{0, 16}, {10, 16}}};
         }},
        {"letter z in ZF0 gives F0", {{{0, 60, 1, -1, 'Z', 0xF0}}}, foregroundCutoff,
         {0x60 * kOne, 0x60 * kOne, 0x60 * kOne}, macros("F0F000z", "zF00060")},
        {"a background voice keeps its filter", {{{0, 60, 1, -1, 'Z', 0x20}}, {{0, 62, 1, -1, 'Z', 0x40}}}, bgCutoff,
         {-2, -2, -2, 32 * kOne, 32 * kOne, 32 * kOne}, [](Song& s) { s.instrument.newNoteAction = kNewNoteContinue; }},
        {"a note with a filter envelope taking over a filtered voice keeps the old filter for a tick",
         {{{0, 60, 1, -1, 'Z', 0x20}}, {{0, 60, 1, -1, 'Z', 0x40}}}, foregroundCutoff,
         {32 * kOne, 32 * kOne, 32 * kOne, 32 * kOne, 64 * kOne, 64 * kOne},
         [](Song& s) { s.instrument.envelopes[2] = {0x81, std::nullopt, 0, 0, 0, 0, {{0, 32}, {10, 32}}}; }},
        {"without a filter envelope it takes its own at once", {{{0, 60, 1, -1, 'Z', 0x20}}, {{0, 60, 1, -1, 'Z', 0x40}}},
         foregroundCutoff, {32 * kOne, 32 * kOne, 32 * kOne, 64 * kOne, 64 * kOne, 64 * kOne}},
        {"nor does a delayed note", {{{0, 60, 1, -1, 'Z', 0x20}}, {{0, 60, 2, -1, 'S', 0xD1}}}, foregroundCutoff,
         {32 * kOne, 32 * kOne, 32 * kOne, 32 * kOne, 64 * kOne, 64 * kOne},
         [](Song& s) {
             s.instrument.envelopes[2] = {0x81, std::nullopt, 0, 0, 0, 0, {{0, 32}, {10, 32}}};
             test::ItInstrumentFixture own = s.instrument;
             own.filterCutoff = 0x80 | 64;
             s.desc.instruments = {test::itInstrumentRecord(s.instrument), test::itInstrumentRecord(own)};
         }},
        {"a slide keeps the voice's filter: Z7F beside it does not switch it off",
         {{{0, 60, 1, -1, 'Z', 0x20}}, {{0, 62, 0, 193 + 9, 'Z', 0x7F}}}, foregroundCutoff,
         {32 * kOne, 32 * kOne, 32 * kOne, 127 * kOne, 127 * kOne, 127 * kOne}},
        {"one macro may send several messages", {{{0, 60, 1, -1, 'Z', 0x40}}}, foregroundResonance, {0x20, 0x20, 0x20},
         macros("F0F000z F0F00120", "")},
        {"letter o: the channel's last Oxx", {{{0, 60, 1, -1, 'O', 0x20}}, {{0, -1, 0, -1, 'Z', 0x00}}},
         foregroundCutoff, {-1, -1, -1, 0x20 * kOne, 0x20 * kOne, 0x20 * kOne}, macros("F0F000o", "")},
        {"letter h: the pattern channel", {{{2, 60, 1, -1, 'Z', 0x10}}},
         [](Player& p) { return filterCutoffOf(p, engineOf(p).channel(2).voice); }, {2 * kOne, 2 * kOne, 2 * kOne},
         macros("F0F000h", "")},
    };
    runPaddedCases(cases);

    // Letter m: on a sample channel the sample's direction, 1 while it plays backward.
    Song song;
    macros("F0F000m", "")(song);
    auto module = song.load({{{0, 60, 1, -1, 0, 0}}, {{0, -1, 0, -1, 'Z', 0}}, {}, {}});
    auto player = test::preparedPlayer(*module);
    for (int t = 0; t < 3; ++t) player->advanceTick();
    player->voices[channel0(*player).voice].flags |= kVoiceBackward;
    player->advanceTick();
    EXPECT_EQ(foregroundCutoff(*player), 1 * kOne);
}

}  // namespace
}  // namespace quorvia
