/*
 * Checks loadPtm against songs assembled in memory and one real song. A PtmSong holds the
 * description, Packed encodes its pattern events, and buildPtm places header, tables, patterns and
 * sample data in one byte vector for the loader. Tests then compare the Module, or spoil a
 * description or cut the bytes and expect an error or a warning. The file stores no pattern
 * lengths: a pattern ends where the next block starts, so moving a block also changes the size of
 * the one before it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>

#include "module/format_detect.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"
#include "tests/render_check.h"
#include "tests/test_support.h"
#include "tests/truncation_check.h"

namespace quorvia {
namespace {
using test::Bytes;

// One 80-byte sample header with its data. Length and loop points are in bytes for 16-bit samples
// too, so the loader has to halve them to get frames.
struct PtmSample {
    uint8_t type = 1;  // kind in bits 1..0, loop 4, ping-pong 8, 16-bit 0x10
    std::string fileName, name;
    uint8_t volume = 64;
    uint16_t c4Speed = 8363;
    uint32_t length = 0, loopStart = 0, loopEnd = 0;
    std::vector<uint8_t> data;  // stored bytes, padded with zeros to the length
    int64_t position = -1;      // -1: the next free place when the sample has data, else 0
    int64_t storedBytes = -1;   // bytes written; -1 = the length
};

// The file name is made from the first eight characters of the name and ".PTS", at most 12
// characters, which is the width of its header field. "Looped 8-bit" becomes "Looped 8.PTS".
PtmSample ptmSample(uint8_t type, const std::string& name, uint32_t length, uint32_t loopStart = 0,
                    uint32_t loopEnd = 0, std::vector<uint8_t> data = {}) {
    PtmSample s;
    s.type = type;
    s.fileName = name.substr(0, 8) + ".PTS";
    s.name = name;
    s.length = length;
    s.loopStart = loopStart;
    s.loopEnd = loopEnd;
    s.data = std::move(data);
    return s;
}

// Packed pattern bytes.
struct Packed {
    std::vector<uint8_t> bytes;
    // One channel's fields; -1 leaves a field out.
    Packed& event(unsigned channel, int note, int instrument, int effect = -1, int operand = 0, int volume = -1) {
        // The channel has the low five bits, the flags the upper three. An event for channel 0
        // without fields would give zero, the byte that ends a row.
        unsigned d = channel & 31;
        if (note >= 0) d |= 0x20;
        if (effect >= 0) d |= 0x40;
        if (volume >= 0) d |= 0x80;
        bytes.push_back(static_cast<uint8_t>(d));
        // Note and instrument share one flag, so an instrument passed without a note is not
        // written.
        if (note >= 0) {
            bytes.push_back(static_cast<uint8_t>(note));
            bytes.push_back(static_cast<uint8_t>(instrument));
        }
        if (effect >= 0) {
            bytes.push_back(static_cast<uint8_t>(effect));
            bytes.push_back(static_cast<uint8_t>(operand));
        }
        // The volume comes last, after the effect, whatever the order of the flag bits.
        if (volume >= 0) bytes.push_back(static_cast<uint8_t>(volume));
        return *this;
    }
    Packed& rows(unsigned n) {
        bytes.insert(bytes.end(), n, 0);
        return *this;
    }
};

// Each count in the header can be overridden, so a test can make the header disagree with the
// blocks that are really written.
struct PtmSong {
    std::string title = "Ptm fixture";
    uint16_t version = 0x0203;
    std::vector<uint8_t> orders = {0};
    unsigned channels = 8;
    std::vector<std::vector<uint8_t>> patterns = {{}};
    std::vector<PtmSample> samples;
    // Header values written instead of the real ones, when set.
    int songLength = -1, numSamples = -1, numPatterns = -1;
    // Replaces table entries from the front; a pattern without an entry here keeps its real
    // position.
    std::vector<uint16_t> patternPositions;  // in 16-byte units
};

// Builds the body before the header, because the position tables need to know where each pattern
// and sample landed. The result is 608 header bytes, 80 bytes for each sample header, then the
// patterns and the sample data, each block padded to 16 bytes. For basicSong the patterns start at
// byte 928, the sample data at 1040, and the file has 2240 bytes.
std::vector<uint8_t> buildPtm(const PtmSong& desc) {
    const size_t headerEnd = 608 + 80 * desc.samples.size();
    std::vector<uint32_t> patternUnits;
    Bytes body;  // everything after the headers, starting at headerEnd rounded up to 16
    size_t at = (headerEnd + 15) & ~size_t{15};
    for (const auto& p : desc.patterns) {
        // Pattern positions are stored in units of 16 bytes, byte 928 as 58, and the padding after
        // each block keeps this division exact. An empty pattern adds no bytes and shares its
        // position with the block after it.
        patternUnits.push_back(static_cast<uint32_t>((at + body.size()) / 16));
        body.bytes(p).padTo((body.size() + 15) & ~size_t{15});
    }
    std::vector<uint32_t> positions;
    for (const auto& s : desc.samples) {
        // A kind of 0 or a length of 0 means a header without data, whose position is written as
        // 0.
        bool hasData = (s.type & 3) != 0 && s.length != 0;
        // A position set by hand is written as it stands, and no data goes into the body for that
        // sample, whatever storedBytes says.
        if (s.position >= 0 || !hasData) {
            positions.push_back(s.position >= 0 ? static_cast<uint32_t>(s.position) : 0);
            continue;
        }
        positions.push_back(static_cast<uint32_t>(at + body.size()));
        std::vector<uint8_t> d = s.data;
        // The stored size may be far below the length in the header, which lets a test claim
        // nearly 4 GB without allocating it here.
        d.resize(s.storedBytes >= 0 ? static_cast<size_t>(s.storedBytes) : s.length, 0);
        body.bytes(d).padTo((body.size() + 15) & ~size_t{15});
    }

    Bytes b;
    b.str(desc.title, 28).u8(0x1A).le16(desc.version).u8(0);
    b.le16(desc.songLength >= 0 ? static_cast<unsigned>(desc.songLength) : static_cast<unsigned>(desc.orders.size()));
    b.le16(desc.numSamples >= 0 ? static_cast<unsigned>(desc.numSamples) : static_cast<unsigned>(desc.samples.size()));
    b.le16(desc.numPatterns >= 0 ? static_cast<unsigned>(desc.numPatterns) : static_cast<unsigned>(desc.patterns.size()));
    b.le16(desc.channels).le32(0).str("PTMF").zeros(16).fill(32, 7);
    std::vector<uint8_t> orders = desc.orders;
    // The order table has 256 places at any song length; unused ones get 0xFF.
    orders.resize(256, 0xFF);
    b.bytes(orders);
    // The table of 128 two-byte entries fills bytes 352 to 607 and completes the 608-byte header.
    // Entries beyond the patterns are 0.
    for (size_t p = 0; p < 128; ++p) {
        unsigned unit = p < desc.patternPositions.size() ? desc.patternPositions[p]
                        : p < patternUnits.size()         ? patternUnits[p]
                                                          : 0;
        b.le16(unit);
    }
    for (size_t i = 0; i < desc.samples.size(); ++i) {
        const PtmSample& s = desc.samples[i];
        // Within the header the position stands at byte 18, the length at 22 and the loop points
        // at 26 and 30.
        b.u8(s.type).str(s.fileName, 12).u8(s.volume).le16(s.c4Speed).le16(0);
        b.le32(positions[i]).le32(s.length).le32(s.loopStart).le32(s.loopEnd).zeros(14);
        // The tag alternates between four zero bytes and "PTMS", so the loader meets headers with
        // and without it.
        b.str(s.name, 28).str(i % 2 ? "PTMS" : std::string(4, '\0'), 4);
    }
    b.padTo((headerEnd + 15) & ~size_t{15}).bytes(body);
    return b.vec();
}

// Combines edge cases: a title longer than its field, a channel outside the song, rows past the
// 64th, an empty pattern and two headers without data. The damage tests start from this song, and
// their byte counts depend on its sizes.
PtmSong basicSong() {
    PtmSong desc;
    desc.title = "Poly fixture with a long name";
    desc.orders = {0, 2, 1};
    desc.patterns.clear();
    // Channels 0..3 only; note 254 is key off; a missing volume leaves slot 0 empty.
    desc.patterns.push_back(Packed()
                                .event(0, 49, 2, -1, 0, 64)
                                .event(3, 254, 0)
                                .rows(1)
                                .event(1, -1, 0, 14, 0xC3)
                                .event(2, 61, 3, 12, 0x20, 16)
                                .rows(1)
                                .bytes);
    // Channel 12 in an 8-channel song; rows past 64 are read and dropped.
    desc.patterns.push_back(Packed().event(12, 50, 2).event(5, 51, 2).rows(70).event(6, 52, 2).rows(1).bytes);
    desc.patterns.push_back({});  // empty
    // Two of the four headers carry data, so instrument and sample numbers differ. Type 0x05 is
    // kind 1 with a loop; 0x1D is 0x01 + 0x04 + 0x08 + 0x10, a 16-bit ping-pong loop.
    desc.samples = {ptmSample(0, "empty slot", 0),
                    ptmSample(0x05, "Looped 8-bit", 400, 100, 300, {1, 1, 1, 0xFF}),
                    ptmSample(0x1D, "Ping-pong 16-bit", 800, 100, 300, {0x10, 0x00, 0x10, 0x00}),
                    ptmSample(0x01, "no length", 0)};
    desc.samples[1].c4Speed = 8448;
    desc.samples[1].volume = 32;
    return desc;
}

QV_FUZZ_SEED("module/ptm-basic") { return buildPtm(basicSong()); }

TEST(PtmLoader, LoadsHeaderSamplesPatternsAndData) {
    Module m;
    ASSERT_EQ(loadPtm(m, buildPtm(basicSong())), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.titleText(), "Poly fixture with a long nam");  // 28 characters
    EXPECT_EQ(m.trackerNameText(), "Polytracker");
    EXPECT_EQ(m.signatureText(), "PTMF");
    EXPECT_EQ(m.numChannels, 8);
    EXPECT_EQ(m.numPatterns, 3);
    EXPECT_EQ(m.songLength, 3);
    EXPECT_EQ(m.orders[1], 2);
    // The file has 0xFF here, past the song length, but the module's entry is 0.
    EXPECT_EQ(m.orders[3], 0);
    EXPECT_EQ(m.initialSpeed, 6);
    EXPECT_EQ(m.initialTempo, 125);
    EXPECT_EQ(m.initialGlobalVolume, 255);
    EXPECT_EQ(m.flags, 0);
    EXPECT_EQ(m.channelPanning[6], 64);
    EXPECT_EQ(m.channelPanning[7], 192);

    // Each header becomes an instrument and keeps its name, while a sample is made just for the
    // two headers with data. Instrument index 1 therefore plays sample 0, and index 2 plays sample
    // 1.
    EXPECT_EQ(m.numInstruments, 4);
    EXPECT_EQ(m.numSamples, 2);
    EXPECT_EQ(m.instruments[0].numSamples, 0);
    EXPECT_STREQ(m.instruments[0].name, "empty slot");
    EXPECT_EQ(m.instruments[1].noteToSample[0], 0);
    EXPECT_STREQ(m.instruments[1].name, "Looped 8-bit");
    EXPECT_EQ(m.instruments[2].noteToSample[119], 1);
    EXPECT_EQ(m.instruments[3].numSamples, 0);
    EXPECT_STREQ(m.instruments[3].name, "no length");

    const Sample& a = m.samples[0];
    EXPECT_STREQ(a.name, "Looped 8.PTS");
    EXPECT_EQ(a.length, 400u);
    EXPECT_EQ(a.loopStart, 100u);
    // The distance from 100 to 300 is 200, and the loop length comes out one less.
    EXPECT_EQ(a.loopLength, 199u);
    EXPECT_EQ(a.type, kSampleLoopForward);
    // The scale of 64 is stretched to 255 and rounded down: 32 * 255 / 64 = 127.
    EXPECT_EQ(a.volume, 127);
    EXPECT_EQ(a.panning, 128);
    EXPECT_EQ(a.defaultFlags, kSampleSetsVolume);
    int8_t fine, rel;
    c4SpeedToFinetune(8448, fine, rel);
    EXPECT_EQ(a.finetune, fine);
    EXPECT_EQ(a.relativeNote, rel);
    // Running sums of the stored bytes 1, 1, 1 and 0xFF, which counts as -1; the zeros after them
    // hold the value at 2.
    const int8_t deltas[] = {1, 2, 3, 2, 2};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(a.data8()[i], deltas[i]) << i;

    const Sample& b = m.samples[1];
    EXPECT_EQ(b.type, kSample16Bit | kSampleLoopPingPong);
    // 800 bytes are 400 frames. The loop start 100 becomes 50, and the loop length (300 - 100) / 2
    // - 1 = 99.
    EXPECT_EQ(b.length, 400u);
    EXPECT_EQ(b.loopStart, 50u);
    EXPECT_EQ(b.loopLength, 99u);
    // Deltas add up byte by byte even in 16-bit data: 0x10, 0x00, 0x10, 0x00 turn into 0x10, 0x10,
    // 0x20, 0x20. Summing whole words would give 0x0010 first.
    EXPECT_EQ(b.data16()[0], 0x1010);
    EXPECT_EQ(b.data16()[1], 0x2020);
    EXPECT_EQ(b.data16()[2], 0x2020);

    const Pattern& p0 = m.patterns[0];
    EXPECT_EQ(p0.rows, 64);
    EXPECT_EQ(p0.numEffects, 2);
    // The highest channel used is 3, so the pattern gets 4 channels although the song has 8.
    EXPECT_EQ(p0.numChannels, 4);
    // Pair 0 holds the volume column and pair 1 the effect, so row 1 of channel 2 has two volume
    // commands: 16 * 255 / 64 = 63 from the column and 32 * 255 / 64 = 127 from effect 12.
    struct Cell { unsigned row, channel; uint8_t note, ins, fx0, op0, fx1, op1; } expect[] = {
        {0, 0, 49, 2, fx::kSetVolume, 255, 0, 0},
        {0, 3, kNoteKeyOff, 0, 0, 0, 0, 0},
        {1, 1, 0, 0, 0, 0, fx::kNoteCut, 3},
        {1, 2, 61, 3, fx::kSetVolume, 63, fx::kSetVolume, 127},
        {2, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& e : expect) {
        const uint8_t* c = p0.cell(e.row, e.channel);
        EXPECT_EQ(c[0], e.note) << e.row << "/" << e.channel;
        EXPECT_EQ(c[1], e.ins) << e.row << "/" << e.channel;
        EXPECT_EQ(c[2], e.fx0) << e.row << "/" << e.channel;
        EXPECT_EQ(c[3], e.op0) << e.row << "/" << e.channel;
        EXPECT_EQ(c[4], e.fx1) << e.row << "/" << e.channel;
        EXPECT_EQ(c[5], e.op1) << e.row << "/" << e.channel;
    }

    const Pattern& p1 = m.patterns[1];
    // Channel 12 lies outside the song, so the width stops at the song's 8 channels.
    EXPECT_EQ(p1.numChannels, 8);
    EXPECT_EQ(p1.cell(0, 5)[0], 51);
    // The event for channel 6 sits in row 70. Looking at the kept rows after the first shows that
    // it was dropped and did not wrap round to row 70 - 64 = 6.
    for (unsigned r = 1; r < 64; ++r) EXPECT_EQ(p1.cell(r, 6)[0], 0) << r;
    // A pattern without any bytes still gets one channel and the full 64 rows.
    EXPECT_EQ(m.patterns[2].numChannels, 1);
    EXPECT_EQ(m.patterns[2].rows, 64);
    EXPECT_EQ(m.patterns[2].cell(63, 0)[0], 0);
}

// Each case has its own row on channel 0. Volumes are scaled from 64 to 255 and held there, so
// 0x40 and 0x99 both give 255. Effect 14 is split by its upper four bits: 0xC3 is a note cut with
// 3, 0x15 a fine slide with 5. An arpeggio with operand 0, effect 8 and the numbers 19 and 255
// leave no effect.
TEST(PtmLoader, EffectConversion) {
    struct Case { unsigned e, x; uint8_t code, operand; } cases[] = {
        {0, 0x00, fx::kNone, 0},               {0, 0x47, fx::kArpeggio, 0x47},
        {1, 0xF3, fx::kPortaUpFine, 0xF3},     {2, 0x05, fx::kPortaDownFine, 5},
        {3, 0x10, fx::kTonePorta, 0x10},       {4, 0x38, fx::kVibrato, 0x38},
        {5, 0x02, fx::kTonePortaVolSlide, 2},  {6, 0x20, fx::kVibratoVolSlide, 0x20},
        {7, 0x44, fx::kTremolo, 0x44},         {8, 0x80, fx::kNone, 0},
        {9, 0x12, fx::kSampleOffset, 0x12},    {10, 0xF1, fx::kCombinedVolumeSlide, 0xF1},
        {11, 0x04, fx::kPositionJump, 4},      {12, 0x40, fx::kSetVolume, 255},
        {12, 0x99, fx::kSetVolume, 255},       {13, 0x32, fx::kPatternBreak, 0x32},
        {14, 0xC3, fx::kNoteCut, 3},           {14, 0x15, fx::kFinePortaUp, 5},
        {15, 0x7D, fx::kSetSpeedTempo, 0x7D},  {16, 0x20, fx::kSetGlobalVolume, 127},
        {17, 0x83, fx::kMultiRetrigger, 0x83}, {18, 0x44, fx::kFineVibrato, 0x44},
        {19, 0x44, fx::kNone, 0},              {255, 0x44, fx::kNone, 0},
    };
    PtmSong desc;
    Packed p;
    for (const auto& c : cases) p.event(0, -1, 0, static_cast<int>(c.e), static_cast<int>(c.x)).rows(1);
    desc.patterns = {p.bytes};
    Module m;
    ASSERT_EQ(loadPtm(m, buildPtm(desc)), 0);
    EXPECT_MODULE_VALID(m);
    unsigned row = 0;
    for (const auto& c : cases) {
        const uint8_t* cell = m.patterns[0].cell(row++, 0);
        EXPECT_EQ(cell[4], c.code) << "effect " << c.e;
        EXPECT_EQ(cell[5], c.operand) << "effect " << c.e;
        // No volume was stored, so a converted volume effect must not end up in the volume pair.
        EXPECT_EQ(cell[2], 0) << "effect " << c.e;
    }
}

// Probes the header limits from both sides where that matters: 256 orders and 32 channels load,
// 257 and 33 do not. The position cases break the order of blocks from which pattern lengths are
// derived.
TEST(PtmLoader, DamagedHeadersAndPositions) {
    // The lambdas capture nothing, which is what lets them convert to plain function pointers.
    struct Case { const char* what; void (*change)(PtmSong&); int expect; } cases[] = {
        {"version 0x0204", [](PtmSong& s) { s.version = 0x0204; }, kErrLoaderFailed},
        {"257 orders", [](PtmSong& s) { s.songLength = 257; }, kErrLoaderFailed},
        {"256 orders", [](PtmSong& s) { s.songLength = 256; }, kOk},
        {"129 patterns", [](PtmSong& s) { s.numPatterns = 129; }, kErrLoaderFailed},
        {"257 sample headers", [](PtmSong& s) { s.numSamples = 257; }, kErrLoaderFailed},
        {"33 channels", [](PtmSong& s) { s.channels = 33; }, kErrLoaderFailed},
        {"no channels", [](PtmSong& s) { s.channels = 0; }, kErrLoaderFailed},
        {"32 channels", [](PtmSong& s) { s.channels = 32; }, kOk},
        {"pattern positions descending",
         [](PtmSong& s) {
             // Builds the song once to read the first pattern's unit, 58, from the table at byte
             // 352. The table then gets 58, 66 and 62, so the third pattern starts before the
             // second, whose length would be negative.
             auto b = buildPtm(s);
             s.patternPositions = {static_cast<uint16_t>(b[352] | b[353] << 8), static_cast<uint16_t>((b[352] | b[353] << 8) + 8),
                                   static_cast<uint16_t>((b[352] | b[353] << 8) + 4)};
         },
         kErrLoaderFailed},
        {"first pattern inside the headers", [](PtmSong& s) { s.patternPositions = {2}; }, kErrLoaderFailed},
        {"sample data behind the patterns",
         [](PtmSong& s) {
             // This is byte 928, where the first pattern starts, while the sample before it has
             // its data at byte 1040.
             s.samples[2].position = 608 + 4 * 80;
             s.samples[2].storedBytes = 0;
         },
         kErrLoaderFailed},
    };
    for (const auto& c : cases) {
        PtmSong desc = basicSong();
        c.change(desc);
        Module m;
        EXPECT_EQ(loadPtm(m, buildPtm(desc)), c.expect) << c.what;
        if (c.expect == kOk) {
            EXPECT_MODULE_VALID(m);
        } else {
            // A failed load has to leave a module that does not count as loaded.
            EXPECT_EQ(m.isLoaded(), 0) << c.what;
        }
    }
}

// Missing sample data is no reason to reject a song: the sample is emptied or shortened and the
// load returns 0.
TEST(PtmLoader, SampleDataTheFileDoesNotHold) {
    {
        // Position 0: no data; a position past the end of the file: no data.
        // (The first sample's position also ends the last pattern, so it stays true.)
        PtmSong desc = basicSong();
        desc.samples[2].position = 0x7FFFFFF0;
        desc.samples[2].storedBytes = 0;
        Module m;
        ASSERT_EQ(loadPtm(m, buildPtm(desc)), 0);
        EXPECT_MODULE_VALID(m);
        EXPECT_EQ(m.samples[1].data, nullptr);
        EXPECT_EQ(m.samples[1].length, 0u);
        EXPECT_EQ(m.samples[1].loopMode(), 0);
        // The warning counts the module's samples from 1, so the third header, stored as
        // samples[1], is called sample 2.
        EXPECT_EQ(m.loadWarnings, std::vector<std::string>{"sample 2 has no data: the file ends before it"});
    }
    {
        // A length near 4 GB: the 16-bit sample ends where the file ends, its loop is cut
        // back with it.
        PtmSong desc = basicSong();
        desc.samples[2].length = 0xFFFFFFF0;
        desc.samples[2].loopEnd = 0xFFFFFF00;
        // Without this the builder would resize its data to the length claimed above.
        desc.samples[2].storedBytes = 201;
        Module m;
        ASSERT_EQ(loadPtm(m, buildPtm(desc)), 0);
        EXPECT_MODULE_VALID(m);
        const Sample& s = m.samples[1];
        EXPECT_EQ(s.length, 104u);  // 201 bytes and the 7 bytes of padding to 16
        EXPECT_EQ(s.loopStart, 50u);
        EXPECT_EQ(s.loopLength, 54u);
        EXPECT_EQ(s.data16()[1], 0x2020);
    }
    {
        // A loop end past the sample end is cut back to the end.
        PtmSong desc = basicSong();
        desc.samples[1].loopEnd = 1000;
        Module m;
        ASSERT_EQ(loadPtm(m, buildPtm(desc)), 0);
        EXPECT_EQ(m.samples[0].loopStart, 100u);
        // 400 - 100 = 300: a loop cut at the sample's end runs right up to it, without the one
        // frame taken off in the uncut case.
        EXPECT_EQ(m.samples[0].loopLength, 300u);
        EXPECT_EQ(m.samples[0].loopMode(), kSampleLoopForward);
        // A loop end below the loop start gives no loop length.
        desc.samples[1].loopEnd = 50;
        // Loads into the same Module again, so the results of the first load must be replaced.
        ASSERT_EQ(loadPtm(m, buildPtm(desc)), 0);
        EXPECT_EQ(m.samples[0].loopLength, 0u);
        EXPECT_EQ(m.samples[0].loopMode(), 0);
    }
}

// A pattern's bytes may stop in the middle of an event. The fields that are missing count as zero,
// and the loader must not take them from the sample data that follows.
TEST(PtmLoader, FieldsAnnouncedPastThePatternEnd) {
    PtmSong desc = basicSong();
    // The last byte of the pattern announces all fields of channel 1; they lie beyond it.
    desc.patterns[2] = Packed().rows(15).bytes;
    // 0xE1 is channel 1 with the flags for note, effect and volume. Reading on would find the
    // sample's bytes 1, 1, 1 and 0xFF and set note 1.
    desc.patterns[2].push_back(0xE1);
    Module m;
    ASSERT_EQ(loadPtm(m, buildPtm(desc)), 0);
    EXPECT_MODULE_VALID(m);
    const Pattern& p = m.patterns[2];
    EXPECT_EQ(p.numChannels, 2);
    EXPECT_EQ(p.cell(15, 1)[0], 0);
    // The volume flag was set, so a command is stored, with the missing volume taken as 0.
    EXPECT_EQ(p.cell(15, 1)[2], fx::kSetVolume);
    EXPECT_EQ(p.cell(15, 1)[3], 0);
    // The sample's first byte is still its own, not used up by the pattern.
    EXPECT_EQ(m.samples[0].data8()[0], 1);
}

// The basic song: a 608-byte header, four sample headers (to byte 928), three patterns,
// then the data of two samples (400 and 800 bytes).
TEST(PtmLoader, DamagedFilesSayWhy) {
    const auto full = buildPtm(basicSong());
    // The two samples fill 400 + 800 bytes at the end without padding, so their data starts at
    // byte 1040.
    const size_t samplesStart = full.size() - 1200;
    auto cut = [&](size_t n) { return test::prefixOf(full, n); };
    PtmSong pastTheEnd = basicSong();
    // Position 0 takes the first sample out of the running, so the last pattern now ends at the
    // next sample's position: 0x7FFFFFF0 - 1040 = 2147482592 bytes. With neither sample stored,
    // the file stops at 1040 and 0 bytes are left.
    pastTheEnd.samples[1].position = 0;
    pastTheEnd.samples[2].position = 0x7FFFFFF0;  // the end of the last pattern
    pastTheEnd.samples[2].storedBytes = 0;
    // A nullptr message stands for a load that succeeds with the warning after it. The cut at 940
    // leaves 12 of the 32 padded bytes of pattern 0, which starts at 928.
    test::expectDamagedFilesSayWhy(loadPtm, {
        {"cut in the header", cut(100), "cut short: the header needs 608 bytes, the file has 100"},
        {"cut in the sample headers", cut(700), "cut short: the sample headers need 320 bytes from byte 608, the file has 700"},
        {"cut in the first pattern", cut(940), "pattern 0 says 32 bytes, 12 are left"},
        {"the last pattern ends past the end", buildPtm(pastTheEnd), "pattern 2 says 2147482592 bytes, 0 are left"},
        {"cut in the second sample", cut(full.size() - 300), nullptr, "sample 2 is cut short: 500 of 800 bytes are in the file"},
    });
    // Cuts from the start of the sample data onward still load; a shorter prefix lacks part of the
    // headers or patterns and must fail.
    test::expectEveryPrefixFallsOnItsSide(full, loadPtm, {{samplesStart, full.size()}});
}

// Loads a real song by path and also renders it, to show that the loaded orders and patterns lead
// to an end of the song.
TEST(PtmLoader, RealSong) {
    QV_TESTDATA_OR_SKIP(path, "ptm/rew_vibr.ptm");
    auto m = std::make_unique<Module>();
    ASSERT_EQ(loadModule(*m, path), 0);
    EXPECT_MODULE_VALID(*m);
    EXPECT_EQ(m->titleText(), "Vibrations");
    EXPECT_EQ(m->numChannels, 10);
    EXPECT_EQ(m->numPatterns, 27);
    EXPECT_EQ(m->songLength, 26);
    EXPECT_EQ(m->numInstruments, 37);
    EXPECT_EQ(m->numSamples, 18);
    // Its sample records carry the "PTMS" tag; the loader does not look at it.
    EXPECT_STREQ(m->instruments[4].name, "Bidirectional Lead");
    const Sample& lead = m->samples[4];
    EXPECT_STREQ(lead.name, "LEAD2.PTS");
    EXPECT_EQ(lead.length, 27322u);
    EXPECT_EQ(lead.loopStart, 3822u);
    // The same one-frame rule as in the built songs, here for a loop that ends with the sample.
    EXPECT_EQ(lead.loopLength, 27322u - 3822u - 1u);
    EXPECT_EQ(lead.loopMode(), kSampleLoopForward);
    for (unsigned i = 0; i < m->numSamples; ++i) EXPECT_NE(m->samples[i].data, nullptr) << i;
    for (unsigned p = 0; p < m->numPatterns; ++p) EXPECT_LE(m->patterns[p].numChannels, 10) << p;
    test::RenderResult r = test::renderOnce(*m);
    EXPECT_EQ(r.startResult, 0);
    EXPECT_TRUE(r.ended) << "still playing after " << r.frames << " frames";
}

}  // namespace
}  // namespace quorvia
