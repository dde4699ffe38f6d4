/*
 * Checks loadS3m by building S3M files in memory, loading them and comparing the module with
 * values worked out by hand. Several tests alter a copy of the song from basicS3m; others start
 * from a bare fixture and add just the patterns or samples they are about. loadBytes runs the
 * loader and checks its error code, and patternsEnd tells how much of a file must survive a cut
 * for it to load. The last test loads songs from a corpus, if there is one, and follows each to
 * its end.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/song_length.h"
#include "module/format_detect.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"
#include "tests/s3m_fixture.h"
#include "tests/test_support.h"
#include "tests/truncation_check.h"

namespace quorvia {
namespace {
using test::Bytes;
using test::S3mFixture;
using test::S3mInstrumentFixture;
using test::S3mPatternFixture;
using test::append;
using test::buildS3m;
using test::entry;

// ---- Fixture files --------------------------------------------------------------------

S3mFixture basicS3m() {
    S3mFixture desc;
    desc.globalVolume = 32;
    desc.speed = 4;
    desc.tempo = 150;
    desc.channelSettings = {0, 8, 1, 9, 255, 3};
    // 254 stays in the loaded order list, while 255 ends it: the song has 4 orders, and the 3
    // behind the 255 is not among them.
    desc.orders = {0, 1, 254, 2, 255, 3};

    S3mInstrumentFixture eight;
    eight.fileName = "EIGHT.SMP";
    eight.name = "eight bit";
    eight.length = 4;
    // The loop end is the frame after the last looped one, so 1 to 4 is a loop of 3 frames.
    eight.loopBegin = 1;
    eight.loopEnd = 4;
    eight.flags = 1;
    eight.volume = 32;
    eight.c4Speed = 8413;
    eight.data = {0x80, 0x00, 0xFF, 0x7F};
    S3mInstrumentFixture sixteen;
    sixteen.name = "sixteen bit";
    sixteen.length = 1000;  // frames: 2000 bytes of data
    sixteen.loopBegin = 100;
    sixteen.loopEnd = 500;
    // Bit 0 turns the loop on and bit 2 makes the data 16-bit; the sample loads as type 0x11.
    sixteen.flags = 5;
    sixteen.data.assign(2000, 0);
    sixteen.data[0] = 0x00;
    sixteen.data[1] = 0x80;  // 0x8000 -> -1
    sixteen.data[1998] = 0x34;
    sixteen.data[1999] = 0x12;
    S3mInstrumentFixture adlib;
    adlib.type = 2;
    adlib.name = "adlib";
    // The record claims 10 frames, but type 2 is not a sampled instrument, so the loaded sample
    // must have length 0 all the same.
    adlib.length = 10;
    S3mInstrumentFixture backwards;
    backwards.name = "loop end first";
    backwards.length = 10;
    backwards.loopBegin = 8;
    backwards.loopEnd = 4;
    backwards.flags = 1;
    backwards.data.assign(10, 0x80);
    desc.instruments = {eight, sixteen, adlib, backwards};

    S3mPatternFixture p0;
    append(p0.packed, entry(0, std::pair<uint8_t, uint8_t>{0x40, 1}, 32, std::pair<uint8_t, uint8_t>{19, 0x81}));
    append(p0.packed, entry(3, {}, 64));
    p0.packed.push_back(0);  // end of row 0
    // No row end follows: the packed data stops within row 1, and the rows after it must come out
    // empty.
    append(p0.packed, entry(1, std::pair<uint8_t, uint8_t>{254, 0}));
    S3mPatternFixture p1;  // packed length 2: no entries
    // The third pattern has pointer 0 and the fourth is named just by the order behind the 255,
    // yet both count towards the module's 4 patterns.
    desc.patterns = {p0, p1, std::nullopt, p0};
    return desc;
}

// The seed is the same file the tests load, so a change to basicS3m changes the seed as well.
QV_FUZZ_SEED("module/s3m-basic") { return buildS3m(basicS3m()); }

// Tests that expect an error drop the returned module; those that expect kOk read it straight
// away.
std::unique_ptr<Module> loadBytes(const std::vector<uint8_t>& bytes, ErrorCode expect = kOk) {
    return test::expectBytesLoad(loadS3m, bytes, expect);
}

// ---- Tests ----------------------------------------------------------------------------

TEST(S3mLoader, LoadsHeaderInstrumentsAndSamples) {
    auto m = loadBytes(buildS3m(basicS3m()));
    EXPECT_EQ(m->titleText(), "s3m fixture");
    EXPECT_EQ(m->title[32], 0x1A);
    EXPECT_EQ(m->signatureText(), "SCRM");
    EXPECT_EQ(m->trackerNameText(), "Screamtracker 3");
    // 32 of 64 becomes 127 of 255: 32 * 255 / 64 = 127.5, with the fraction cut off.
    EXPECT_EQ(m->initialGlobalVolume, 127);
    EXPECT_EQ(m->initialSpeed, 4);
    EXPECT_EQ(m->initialTempo, 150);
    EXPECT_EQ(m->numChannels, 6);  // to the last in use, the unused fifth included
    EXPECT_EQ(m->flags, 0);
    EXPECT_EQ(m->restartPosition, 0);
    EXPECT_EQ(m->fastVolumeSlides, 1);
    // These pannings go by the channel's position, not by its setting: the sixth channel has
    // setting 3, a left one, and still gets 192. The seventh entry lies past the song's channels
    // and stays 0.
    const uint8_t panning[] = {64, 192, 64, 192, 64, 192, 0};
    for (int c = 0; c < 7; ++c) EXPECT_EQ(m->channelPanning[c], panning[c]) << c;
    EXPECT_EQ(m->songLength, 4);
    const uint8_t orders[] = {0, 1, 254, 2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m->orders[i], orders[i]) << i;
    EXPECT_EQ(m->numInstruments, 4);
    EXPECT_EQ(m->numSamples, 4);

    // Instrument k owns sample k and maps its notes to it, checked here at both ends of the note
    // table. The Adlib instrument has no sample, yet its slot is kept, so the fourth instrument
    // still uses sample 3.
    for (unsigned k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const Instrument& ins = m->instruments[k];
        EXPECT_EQ(ins.numSamples, k == 2 ? 0 : 1);
        if (k != 2) {
            EXPECT_EQ(ins.noteToSample[0], k);
            EXPECT_EQ(ins.noteToSample[119], k);
            EXPECT_EQ(m->samples[k].defaultFlags, 1);
            EXPECT_EQ(m->samples[k].panning, 128);
        }
    }

    const Sample& a = m->samples[0];
    EXPECT_STREQ(m->instruments[0].name, "eight bit");
    EXPECT_STREQ(a.name, "EIGHT.SMP");
    EXPECT_EQ(a.length, 4u);
    EXPECT_EQ(a.loopStart, 1u);
    EXPECT_EQ(a.loopLength, 3u);
    EXPECT_EQ(a.type, kSampleLoopForward);
    EXPECT_EQ(a.volume, 127);
    // 8413 Hz is about 0.103 semitones above 8363 Hz; at 128 steps a semitone that makes 13.2,
    // kept as 13.
    EXPECT_EQ(a.finetune, 13);  // 8413 Hz
    EXPECT_EQ(a.relativeNote, 0);
    // Each frame is 127 minus the stored byte: 0x80 gives 127 - 128 = -1, and 0xFF gives 127 - 255
    // = -128.
    const int8_t frames[] = {-1, 127, -128, 0};  // unsigned, with inverted polarity
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a.data8()[i], frames[i]) << i;

    const Sample& b = m->samples[1];
    EXPECT_EQ(b.type, 0x11);
    EXPECT_EQ(b.length, 1000u);
    EXPECT_EQ(b.loopStart, 100u);
    EXPECT_EQ(b.loopLength, 400u);
    EXPECT_EQ(b.data16()[0], -1);
    // The 16-bit form of the same inversion: the bytes 0x34 0x12 are 0x1234 in little-endian
    // order, and the flipped lower 15 bits make it 0x6DCB.
    EXPECT_EQ(b.data16()[999], 0x1234 ^ 0x7FFF);

    EXPECT_EQ(m->samples[2].data, nullptr);  // not a sampled instrument
    EXPECT_EQ(m->samples[2].length, 0u);
    EXPECT_STREQ(m->instruments[2].name, "");

    // Subtracting 8 from 4 would wrap to a huge unsigned length, so the loader has to drop the
    // loop instead.
    EXPECT_EQ(m->samples[3].loopLength, 0u);  // loop end before the loop begin
    EXPECT_EQ(m->samples[3].loopMode(), kSampleLoopNone);
}

TEST(S3mLoader, PatternsTakeTheChannelsTheyUse) {
    auto m = loadBytes(buildS3m(basicS3m()));
    EXPECT_EQ(m->numPatterns, 4);
    const Pattern& p0 = m->patterns[0];
    EXPECT_EQ(p0.rows, 64);
    EXPECT_EQ(p0.numEffects, 2);
    EXPECT_EQ(p0.numChannels, 4);  // channels 0..3 used
    // A cell is note, instrument, then two pairs of effect and operand. Note 0x40 is 4 * 12 + 0 +
    // 1 = 49. The volume column takes the first pair, 32 becoming 127, and the command takes the
    // second, S81 becoming panning 1 * 17.
    const std::array<uint8_t, 6> c00{49, 1, fx::kSetVolume, 127, fx::kSetPanning, 17};
    const std::array<uint8_t, 6> c03{0, 0, fx::kSetVolume, 255, 0, 0};
    const std::array<uint8_t, 6> c11{kNoteCut, 0, 0, 0, 0, 0};
    auto cell = [&](unsigned r, unsigned c) {
        const uint8_t* x = p0.cell(r, c);
        return std::array<uint8_t, 6>{x[0], x[1], x[2], x[3], x[4], x[5]};
    };
    EXPECT_EQ(cell(0, 0), c00);
    EXPECT_EQ(cell(0, 3), c03);
    EXPECT_EQ(cell(1, 1), c11);
    EXPECT_EQ(cell(63, 3), (std::array<uint8_t, 6>{}));

    const Pattern& p1 = m->patterns[1];  // packed length 2
    EXPECT_EQ(p1.rows, 64);
    // A pattern without entries still gets one channel rather than none, so it has cells to read,
    // and they must be zero.
    EXPECT_EQ(p1.numChannels, 1);
    for (size_t i = 0; i < p1.dataSize(); ++i) ASSERT_EQ(p1.data[i], 0);
    // Pattern 2 has no parapointer; order 3 names it, so it is an empty 64-row pattern.
    EXPECT_EQ(m->patterns[2].rows, 64);
    // With no packed data to count channels from, the pattern takes the song's 6.
    EXPECT_EQ(m->patterns[2].numChannels, 6);
}

TEST(S3mLoader, ConvertsNotesVolumesAndCommands) {
    // A note is octave * 12 + semitone + 1: 0x9B gives 120, the highest, and 0x9C would give 121
    // and is dropped. 0x4C, with semitone 12, is still taken as 61. 255 stands for no note, volume
    // or command, and volumes above 64 are ignored. Command 22 is scaled like a volume and capped:
    // 0x50 is 80, above 64, so 255. In the last case 0x51 gives 5 * 12 + 1 + 1 = 62, and volume 10
    // gives 10 * 255 / 64 = 39.
    struct Case {
        uint8_t note, volume, command, info;
        uint8_t outNote, fx0, op0, fx1, op1;
    } cases[] = {
        // notes: octave in the high nibble, semitone in the low one
        {0x40, 255, 255, 0, 49, 0, 0, 0, 0},
        {0x00, 255, 255, 0, 1, 0, 0, 0, 0},
        {0x4C, 255, 255, 0, 61, 0, 0, 0, 0},
        {0x9B, 255, 255, 0, 120, 0, 0, 0, 0},
        {0x9C, 255, 255, 0, 0, 0, 0, 0, 0},
        {254, 255, 255, 0, kNoteCut, 0, 0, 0, 0},
        {255, 255, 255, 0, 0, 0, 0, 0, 0},
        // volumes
        {255, 64, 255, 0, 0, 0x0C, 255, 0, 0},
        {255, 32, 255, 0, 0, 0x0C, 127, 0, 0},
        {255, 0, 255, 0, 0, 0x0C, 0, 0, 0},
        {255, 65, 255, 0, 0, 0, 0, 0, 0},
        // commands A..V
        {255, 255, 0, 0x11, 0, 0, 0, 0, 0},
        {255, 255, 1, 0x03, 0, 0, 0, 0x1C, 0x03},
        {255, 255, 2, 0x04, 0, 0, 0, 0x0B, 0x04},
        {255, 255, 3, 0x10, 0, 0, 0, 0x0D, 0x10},
        {255, 255, 4, 0x0F, 0, 0, 0, 0x49, 0x0F},
        {255, 255, 5, 0xF2, 0, 0, 0, 0x48, 0xF2},
        {255, 255, 6, 0xE3, 0, 0, 0, 0x47, 0xE3},
        {255, 255, 7, 0x20, 0, 0, 0, 0x03, 0x20},
        {255, 255, 8, 0x44, 0, 0, 0, 0x04, 0x44},
        {255, 255, 9, 0x44, 0, 0, 0, 0x1D, 0x44},
        {255, 255, 10, 0x37, 0, 0, 0, 0x20, 0x37},
        {255, 255, 11, 0x05, 0, 0, 0, 0x06, 0x05},
        {255, 255, 12, 0x50, 0, 0, 0, 0x05, 0x50},
        {255, 255, 13, 0x10, 0, 0, 0, 0, 0},
        {255, 255, 14, 0x10, 0, 0, 0, 0, 0},
        {255, 255, 15, 0x08, 0, 0, 0, 0x09, 0x08},
        {255, 255, 16, 0x10, 0, 0, 0, 0, 0},
        {255, 255, 17, 0x43, 0, 0, 0, 0x1B, 0x43},
        {255, 255, 18, 0x62, 0, 0, 0, 0x07, 0x62},
        {255, 255, 19, 0x11, 0, 0, 0, 0x33, 1},
        {255, 255, 19, 0x25, 0, 0, 0, 0x35, 5},
        {255, 255, 19, 0x32, 0, 0, 0, 0x34, 2},
        {255, 255, 19, 0x43, 0, 0, 0, 0x37, 3},
        {255, 255, 19, 0x63, 0, 0, 0, 0x4F, 3},
        {255, 255, 19, 0x81, 0, 0, 0, 0x08, 17},
        {255, 255, 19, 0x8F, 0, 0, 0, 0x08, 255},
        {255, 255, 19, 0x91, 0, 0, 0, 0, 0},
        {255, 255, 19, 0xB3, 0, 0, 0, 0x36, 3},
        {255, 255, 19, 0xC2, 0, 0, 0, 0x3C, 2},
        {255, 255, 19, 0xD1, 0, 0, 0, 0x3D, 1},
        {255, 255, 19, 0xE4, 0, 0, 0, 0x3E, 4},
        {255, 255, 19, 0xF0, 0, 0, 0, 0, 0},
        {255, 255, 20, 0x20, 0, 0, 0, 0x16, 0x20},
        {255, 255, 21, 0x33, 0, 0, 0, 0x4A, 0x33},
        {255, 255, 22, 0x50, 0, 0, 0, 0x10, 255},
        {255, 255, 22, 0x20, 0, 0, 0, 0x10, 127},
        {255, 255, 23, 0x20, 0, 0, 0, 0, 0},
        {255, 255, 26, 0x20, 0, 0, 0, 0, 0},
        // everything in one entry
        {0x51, 10, 20, 0x80, 62, 0x0C, 39, 0x16, 0x80},
    };
    S3mFixture desc;
    S3mPatternFixture p;
    for (const Case& c : cases) {
        // Each case becomes one row, and rows past the 64th are dropped on loading, so the table
        // must not outgrow 64 cases. Every item is written even where its value is 255, so the
        // loader has to recognise the empty values itself.
        append(p.packed, entry(2, std::pair<uint8_t, uint8_t>{c.note, 7}, c.volume,
                               std::pair<uint8_t, uint8_t>{c.command, c.info}));
        p.packed.push_back(0);
    }
    desc.patterns = {p};
    auto m = loadBytes(buildS3m(desc));
    const Pattern& pat = m->patterns[0];
    // Must stop the test on failure: the loop below reads column 2 and would otherwise reach
    // outside the rows.
    ASSERT_EQ(pat.numChannels, 3);
    for (unsigned i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const uint8_t* x = pat.cell(i, 2);
        std::array<uint8_t, 6> got{x[0], x[1], x[2], x[3], x[4], x[5]};
        // Instrument 7 does not exist in this song, which has none; the number must be passed on
        // unchanged.
        std::array<uint8_t, 6> want{c.outNote, 7, c.fx0, c.op0, c.fx1, c.op1};
        EXPECT_EQ(got, want) << "row " << i;
        EXPECT_EQ(pat.cell(i, 0)[0], 0);  // channels without entries stay empty
    }
}

TEST(S3mLoader, ChannelCountFromTheChannelSettings) {
    std::vector<uint8_t> all(32);
    // Settings 0 to 15 twice over: a repeated setting still makes a channel of its own, so the
    // song has 32.
    for (unsigned c = 0; c < 32; ++c) all[c] = static_cast<uint8_t>(c & 15);
    // Up to the last channel in use; those unused (255) or switched off (bit 7) before it
    // are there, muted.
    struct Case { std::vector<uint8_t> settings; int channels; std::vector<int> muted; } cases[] = {
        {{0, 1, 2, 3, 255, 4}, 6, {4}},
        {all, 32, {}},
        {{0x80, 0x81, 255}, 2, {0, 1}},
        {{255, 0, 1}, 3, {0}},
        {{255, 255}, 0, {}},
    };
    for (const Case& c : cases) {
        S3mFixture desc = basicS3m();
        desc.channelSettings = c.settings;
        if (c.channels == 0) {
            // The returned module is dropped here; the error code is what loadBytes checks.
            loadBytes(buildS3m(desc), kErrLoaderFailed);  // no channel at all
            continue;
        }
        auto m = loadBytes(buildS3m(desc));
        EXPECT_EQ(m->numChannels, c.channels);
        // The pattern's entries reach up to channel 3, which asks for 4 channels, but a pattern
        // gets no more than the song has. With settings {255, 0, 1} that is 3.
        EXPECT_EQ(m->patterns[0].numChannels, std::min(c.channels, 4));
        std::vector<int> muted;
        for (int ch = 0; ch < c.channels; ++ch)
            if (m->channelSettings[ch].flags & kChannelMuted) muted.push_back(ch);
        EXPECT_EQ(muted, c.muted);
    }
}

// The pannings Scream Tracker 3 starts the channels with (the tracker rules play them;
// channelPanning keeps the classic ones).
TEST(S3mLoader, TrackerChannelPanningFromSettingsStereoFlagAndPanTable) {
    // Pannings are a value from 0 to 15 times 17: left is 3 * 17 = 51, right 12 * 17 = 204, the
    // middle 7 * 17 = 119. A pan table entry counts if bit 5 is set, and its low four bits are the
    // value: 0x28 gives 8 * 17 = 136. 0x0F lacks the bit, so that channel keeps the 51 of its left
    // setting. Mono, with bit 7 of the master volume clear, puts the channels in the middle.
    const struct {
        const char* name;
        uint8_t masterVolume;
        std::optional<std::vector<uint8_t>> panTable;
        std::vector<int> pannings;  // channels 0 8 1 9 16: left, right, left, right, Adlib
    } cases[] = {
        {"stereo", 0xB0, std::nullopt, {51, 204, 51, 204, 119}},
        {"mono", 0x30, std::nullopt, {119, 119, 119, 119, 119}},
        {"pan table", 0xB0, std::vector<uint8_t>{0x20, 0x2F, 0x0F, 0x28, 0x20}, {0, 255, 51, 136, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        S3mFixture desc = basicS3m();
        desc.channelSettings = {0, 8, 1, 9, 16};
        desc.masterVolume = c.masterVolume;
        desc.panTable = c.panTable;
        auto m = loadBytes(buildS3m(desc));
        ASSERT_TRUE(m->hasTrackerChannelPanning);
        for (size_t i = 0; i < c.pannings.size(); ++i) EXPECT_EQ(m->trackerChannelPanning[i], c.pannings[i]) << i;
        // Holds in the mono case too: neither the stereo flag nor the pan table may change the
        // classic panning.
        EXPECT_EQ(m->channelPanning[1], 192);
    }
}

// The header's slide flag, tracker version and sample format.
TEST(S3mLoader, FastSlidesAndSampleSignFromTheHeader) {
    // Either the flag 0x40 or version 0x1300 adds kFastVolumeSlidesByFile to the 1 that is set in
    // each case. For the sample, 0x10 loads as 127 - 16 = 111 from unsigned data and as 16 from
    // signed data.
    const struct {
        const char* name;
        uint16_t flags, version, format;
        uint16_t fastVolumeSlides;
        int8_t firstFrame;  // the stored byte 0x10 (unsigned data keeps its inverted polarity)
    } cases[] = {
        {"plain", 0, 0x1320, 2, 1, 127 - 0x10},
        {"fast slides flag", 0x40, 0x1320, 2, 1 | kFastVolumeSlidesByFile, 127 - 0x10},
        {"Scream Tracker 3.00", 0, 0x1300, 2, 1 | kFastVolumeSlidesByFile, 127 - 0x10},
        {"signed samples", 0, 0x1320, 1, 1, 0x10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        S3mFixture desc;
        desc.flags = c.flags;
        desc.trackerVersion = c.version;
        desc.sampleFormat = c.format;
        // Without flags the sample is 8-bit and unlooped. The song has no patterns although its
        // first order names pattern 0, and it must still load.
        S3mInstrumentFixture ins;
        ins.length = 4;
        ins.data = {0x10, 0x20, 0x30, 0x40};
        desc.instruments = {ins};
        auto m = loadBytes(buildS3m(desc));
        EXPECT_EQ(m->fastVolumeSlides, c.fastVolumeSlides);
        EXPECT_EQ(reinterpret_cast<const int8_t*>(m->samples[0].data)[0], c.firstFrame);
    }
}

TEST(S3mLoader, DamagedPatternsStayInsideTheGrid) {
    S3mFixture desc;
    desc.channelSettings = {0, 1, 2, 3, 4, 5};
    desc.orders = {0, 1, 2, 3};
    S3mPatternFixture tooManyRows;  // 70 row ends, an entry after the 64th is dropped
    // r % 65 keeps the volumes within 0..64. Rows 64 to 69 use channel 5, so a loader that let
    // them in would show it in the channel count.
    for (int r = 0; r < 70; ++r) {
        append(tooManyRows.packed, entry(static_cast<uint8_t>(r < 64 ? 1 : 5), {}, static_cast<uint8_t>(r % 65)));
        tooManyRows.packed.push_back(0);
    }
    // The length word ends inside the second entry: it and the rows after it are read on
    // from the bytes that follow.
    S3mPatternFixture cutEntry;
    append(cutEntry.packed, entry(1, std::pair<uint8_t, uint8_t>{0x40, 2}));
    append(cutEntry.packed, entry(4, std::pair<uint8_t, uint8_t>{0x41, 3}, 20));
    // The two entries take 3 + 4 bytes. 7 + 2 - 1 = 8 makes the length word cover 6 of them, so it
    // ends just before the second entry's volume, 20.
    cutEntry.length = static_cast<uint16_t>(cutEntry.packed.size() + 2 - 1);
    cutEntry.packed.push_back(0);
    append(cutEntry.packed, entry(3, {}, 10));
    // With the one above, these make 65 row ends, enough for 64 rows, so reading past the length
    // word finishes inside this pattern's own bytes.
    cutEntry.packed.insert(cutEntry.packed.end(), 64, 0);
    S3mPatternFixture wideChannel;  // channel 31 in a 6-channel song
    append(wideChannel.packed, entry(31, std::pair<uint8_t, uint8_t>{0x40, 1}));
    // A length word of 0 is less than the 2 bytes it counts for itself, so taking 2 from it would
    // wrap below zero. The pattern must load empty, with one channel.
    S3mPatternFixture lengthZero;
    lengthZero.length = 0;
    desc.patterns = {tooManyRows, cutEntry, wideChannel, lengthZero};
    auto m = loadBytes(buildS3m(desc));

    const Pattern& a = m->patterns[0];
    EXPECT_EQ(a.numChannels, 2);  // the dropped entry of channel 5 does not count
    EXPECT_EQ(a.cell(63, 1)[3], scaleVolume64(63));
    // Channel 4's note 0x41 gives 50. Its volume 20 and the entry on row 1 lie beyond the length
    // word, so finding them proves that reading went on.
    const Pattern& b = m->patterns[1];
    EXPECT_EQ(b.cell(0, 1)[0], 49);
    EXPECT_EQ(b.numChannels, 5);
    EXPECT_EQ(b.cell(0, 4)[0], 50);
    EXPECT_EQ(b.cell(0, 4)[3], scaleVolume64(20));
    EXPECT_EQ(b.cell(1, 3)[3], scaleVolume64(10));
    // Channel 31 would ask for 32 channels; the song's 6 is the limit.
    EXPECT_EQ(m->patterns[2].numChannels, 6);
    EXPECT_EQ(m->patterns[3].numChannels, 1);
}

TEST(S3mLoader, SampleDataIsKeptInsideTheFile) {
    S3mFixture desc;
    S3mInstrumentFixture past;  // loop runs past the end: cut at the end
    past.length = 100;
    past.loopBegin = 60;
    // 140 is cut to the length of 100, which leaves 100 - 60 = 40 frames in the loop.
    past.loopEnd = 140;
    past.flags = 1;
    past.data.assign(100, 0x90);
    S3mInstrumentFixture outside;  // loop starts beyond the end: played once
    outside.length = 50;
    // The first frame past the end: the valid frames are 0 to 49, so nothing is left to loop.
    outside.loopBegin = 50;
    outside.loopEnd = 60;
    outside.flags = 1;
    outside.data.assign(50, 0x90);
    S3mInstrumentFixture beyondFile;  // data pointer past the end of the file
    beyondFile.length = 1000;
    // Paragraph 0xFFFFFF is byte 268435440. The sample comes out empty, but the song must still
    // load.
    beyondFile.dataParagraph = 0xFFFFFF;
    S3mInstrumentFixture huge;  // claims far more frames than the file holds (last in the file)
    // Two bytes a frame make this more than 32 bits can hold, so a byte count worked out in 32
    // bits would wrap.
    huge.length = 0xFFFFFFFFu;
    huge.loopBegin = 2;
    huge.loopEnd = 0x7FFFFFFF;
    huge.flags = 5;
    // An odd count: the last byte is half a frame and is dropped. The loop end is then cut to the
    // 10 frames left, so the loop is 10 - 2 = 8.
    huge.data.assign(21, 0x80);
    desc.instruments = {past, outside, beyondFile, huge};
    auto m = loadBytes(buildS3m(desc));
    EXPECT_EQ(m->samples[0].loopStart, 60u);
    EXPECT_EQ(m->samples[0].loopLength, 40u);
    EXPECT_EQ(m->samples[0].loopMode(), kSampleLoopForward);
    EXPECT_EQ(m->samples[1].loopMode(), kSampleLoopNone);
    EXPECT_EQ(m->samples[2].length, 0u);
    EXPECT_EQ(m->samples[3].length, 10u);  // 21 bytes hold 10 frames of 16 bits
    EXPECT_EQ(m->samples[3].loopStart, 2u);
    EXPECT_EQ(m->samples[3].loopLength, 8u);
}

TEST(S3mLoader, CountsBeyondTheModelAreCut) {
    S3mFixture desc = basicS3m();
    desc.orders.assign(300, 0);  // no 255 before the 256 orders the model holds
    desc.numInstruments = 300;   // parapointers 4..299 are 0
    desc.numPatterns = 300;
    auto m = loadBytes(buildS3m(desc));
    EXPECT_EQ(m->songLength, 256);
    EXPECT_EQ(m->numInstruments, 256);
    EXPECT_EQ(m->numSamples, 256);
    EXPECT_EQ(m->numPatterns, 256);
    // The pointers lie behind all 300 orders. A loader that skipped just the 256 it keeps would
    // read zero orders as pointers and find no sample here.
    EXPECT_EQ(m->samples[0].length, 4u);
}

TEST(S3mLoader, RefusesOtherFileTypes) {
    S3mFixture desc = basicS3m();
    // The file is otherwise the one that loads in the tests above, so the type byte alone must
    // cause the refusal.
    desc.fileType = 17;
    loadBytes(buildS3m(desc), kErrLoaderFailed);
}

// Where the basic song's patterns end: its sample data follows them.
size_t patternsEnd(const S3mFixture& desc, const std::vector<uint8_t>& file) {
    // The pattern pointers follow the 96-byte header, the orders and a 2-byte pointer per
    // instrument: 96 + 6 + 2 * 4 = 110 for the basic song. This holds as long as numInstruments is
    // not overridden.
    const size_t pointers = 96 + desc.orders.size() + 2 * desc.instruments.size();
    size_t end = 0;
    for (size_t p = 0; p < desc.patterns.size(); ++p) {
        const size_t at = size_t{readLE16(&file[pointers + 2 * p])} * 16;
        // A pointer of 0 means no pattern; following it would read the title as a length. The
        // length word includes itself, so start plus length is the end.
        if (at != 0) end = std::max(end, at + readLE16(&file[at]));
    }
    return end;
}

TEST(S3mLoader, EveryCutFallsOnItsSide) {
    const S3mFixture desc = basicS3m();
    const std::vector<uint8_t> full = buildS3m(desc);
    // From patternsEnd to the full size a prefix lacks nothing but sample data, which the loader
    // can do without; a shorter one has lost part of a pattern or of what comes before.
    test::expectEveryPrefixFallsOnItsSide(full, loadS3m, {{patternsEnd(desc, full), full.size()}});
}

TEST(S3mLoader, DamagedFilesSayWhy) {
    const S3mFixture desc = basicS3m();
    const std::vector<uint8_t> full = buildS3m(desc);
    auto cut = [&](size_t n) { return test::prefixOf(full, n); };
    S3mFixture far = basicS3m();
    // Pointers are numbered with the instruments first, so this index is pattern 0. 0xFFFF * 16
    // gives the byte 1048560 named in the message below.
    far.pointerOverrides = {{desc.instruments.size(), 0xFFFF}};  // pattern 0 far beyond the end
    const size_t end = patternsEnd(desc, full);
    // Each row gives a name, the file, the expected error and, in the last one, a message for a
    // file that still loads, with nullptr as its error. The table needs 6 + 2 * (4 + 4) = 22
    // bytes. The strings behind c_str() live until this call ends, so the rows must stay inside
    // it: moved to a variable, they would point at freed text.
    test::expectDamagedFilesSayWhy(loadS3m, {
        {"cut at 60", cut(60), "cut short: the header needs 96 bytes, the file has 60"},
        {"cut in the pointer table", cut(100),
         ("cut short: the order and pointer table needs " + std::to_string(desc.orders.size() + 2 * (desc.instruments.size() + desc.patterns.size())) +
          " bytes from byte 96, the file has 100").c_str()},
        {"pattern far beyond the end", buildS3m(far),
         ("cut short: pattern 0's length needs 2 bytes from byte 1048560, the file has " + std::to_string(full.size())).c_str()},
        {"cut before the sample data", cut(end), nullptr, "sample 1 has no data: the file ends before it"},
    });
}

TEST(S3mLoader, CorpusSongsLoad) {
    // Without a corpus the test is skipped instead of passing without having loaded anything.
    auto files = test::corpusFiles({"S3M"});
    if (files.empty()) GTEST_SKIP() << "no corpus: set QV_CORPUS_DIR or run tools/fetch-corpus.sh";
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        auto m = std::make_unique<Module>();
        // The file is loaded by its path through loadModule, not by calling loadS3m directly. An
        // assert, because the checks below need a loaded module.
        ASSERT_EQ(loadModule(*m, path), kOk);
        EXPECT_MODULE_VALID(*m);
        EXPECT_GE(m->songLength, 1);
        // Instruments without a sample keep an empty slot, so the two counts must agree.
        EXPECT_EQ(m->numSamples, m->numInstruments);
        // The replay engine follows the loaded song to its end.
        EXPECT_TRUE(measureSongDuration(*m, 1800, kDefaultPlaybackRules).ends);
    }
}

}  // namespace
}  // namespace quorvia
