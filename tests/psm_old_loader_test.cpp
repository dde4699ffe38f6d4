/*
 * Checks loadPsmOld against songs assembled in memory. A test edits an OldSong description,
 * buildPsmOld turns it into bytes, and the loader fills a Module whose header, samples,
 * instruments and cells are compared with worked-out values. Pattern bytes come from PsmPacked,
 * while OldLayout reports where the builder put each block, so the damage tests can overwrite one
 * field or cut at a known spot. Those patches rely on the field offsets that buildPsmOld writes.
 * The last test loads a real song by path.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "module/format_detect.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"
#include "tests/test_support.h"
#include "tests/truncation_check.h"

namespace quorvia {
namespace {
using test::Bytes;

// Writes packed rows in file order: each entry is a byte with channel and flags, then the
// announced fields, and a zero byte closes the row. An entry for channel 0 without fields would
// also be zero and so end the row.
class PsmPacked {
public:
    // note < 0: no note and instrument; volume or effect < 0: none.
    PsmPacked& entry(unsigned channel, int note, unsigned instrument, int volume, int effect = -1, unsigned operand = 0) {
        // 0x80 announces note and instrument, 0x40 the volume, 0x20 effect and operand. The
        // channel is not masked, so it must stay below 32 to keep clear of the flags: channel 1
        // with all fields gives 0xE1.
        unsigned c = channel | (note >= 0 ? 0x80 : 0) | (volume >= 0 ? 0x40 : 0) | (effect >= 0 ? 0x20 : 0);
        b_.u8(c);
        // The fields carry no tags of their own, so this order of writes is part of the format:
        // note, instrument, volume, effect, operand.
        if (note >= 0) b_.u8(static_cast<unsigned>(note)).u8(instrument);
        if (volume >= 0) b_.u8(static_cast<unsigned>(volume));
        if (effect >= 0) b_.u8(static_cast<unsigned>(effect)).u8(operand);
        return *this;
    }
    PsmPacked& endRow() { b_.u8(0); return *this; }
    const std::vector<uint8_t>& bytes() const { return b_.vec(); }

private:
    Bytes b_;
};

// One 64-byte sample header and the data it points to.
struct OldSample {
    std::string fileName, name;
    unsigned instrument = 1;
    unsigned flags = 0;
    // Signed, so a test can describe a length of zero or less; the builder then stores no data
    // bytes.
    int32_t length = 0;
    uint32_t loopStart = 0, loopEnd = 0;
    unsigned finetune = 0, volume = 64, rate = 8363;
    std::vector<uint8_t> deltas;  // padded with zeros to the length
};

// Rows and channels are written as given, unchecked against the packed bytes, so a test can let
// them disagree.
struct OldPattern {
    unsigned rows = 64, channels = 4;
    std::vector<uint8_t> packed;
};

// The header counts come from the vector sizes. The default orders name patterns 0 and 1, both of
// which basicSong supplies.
struct OldSong {
    std::string title = "old psm fixture";
    unsigned speed = 6, tempo = 125;
    std::vector<uint8_t> orders = {0, 1};
    std::vector<OldPattern> patterns;
    std::vector<OldSample> samples;
};

// Byte offsets from the start of the built file. A sample without data has an entry too, equal to
// the offset of the sample after it.
struct OldLayout {
    size_t orders = 0, patterns = 0, sampleHeaders = 0;
    std::vector<size_t> sampleData;
};

// Writes header, orders, patterns, sample headers and sample data in that order. An offset is
// known once its block is reached, so sample headers are first reserved as zeros and the three
// header offsets are put in last. For basicSong the orders start at 128, patterns at 130, sample
// headers at 163 and sample data at 419, with 769 bytes in all.
std::vector<uint8_t> buildPsmOld(const OldSong& desc, OldLayout* layout = nullptr) {
    OldLayout l;
    Bytes b;
    // Speed and tempo land at bytes 67 and 68, and the three counts at 72, 74 and 76.
    b.str("PSM").u8(0xFE).str(desc.title, 20).padTo(67).u8(desc.speed).u8(desc.tempo).padTo(72);
    b.le16(static_cast<unsigned>(desc.orders.size())).le16(static_cast<unsigned>(desc.patterns.size()))
        .le16(static_cast<unsigned>(desc.samples.size()));
    b.padTo(128);
    l.orders = b.size();
    b.bytes(desc.orders);
    l.patterns = b.size();
    // The stored size includes the four bytes of the pattern's own header: the first pattern of
    // basicSong has 17 packed bytes and stores 21.
    for (const auto& p : desc.patterns)
        b.le16(static_cast<unsigned>(p.packed.size() + 4)).u8(p.rows).u8(p.channels).bytes(p.packed);
    l.sampleHeaders = b.size();
    b.zeros(64 * desc.samples.size());
    for (size_t i = 0; i < desc.samples.size(); ++i) {
        const OldSample& s = desc.samples[i];
        l.sampleData.push_back(b.size());
        // A negative length must not be cast to size_t, where it would ask for a huge allocation,
        // so it counts as zero.
        std::vector<uint8_t> d(s.length > 0 ? static_cast<size_t>(s.length) : 0, 0);
        // Surplus deltas are cut off. Missing ones stay zero, which repeats the last value once
        // decoded.
        std::copy_n(s.deltas.begin(), std::min(d.size(), s.deltas.size()), d.begin());
        b.bytes(d);
        Bytes h;
        // The damage tests patch fields by their place in this header: data offset at 37 (12 + 1 +
        // 22 + 2), instrument at 45 and length at 48.
        h.str(s.fileName, 12).u8(0).str(s.name, 22).zeros(2).le32(static_cast<uint32_t>(l.sampleData[i])).zeros(4)
            .u8(s.instrument).u8(0).u8(s.flags).le32(static_cast<uint32_t>(s.length)).le32(s.loopStart).le32(s.loopEnd)
            .u8(s.finetune).u8(s.volume).le16(s.rate);
        b.put(l.sampleHeaders + 64 * i, h.vec());
    }
    // The sample header offset at 94 ends at byte 98, which is the header size named in the
    // loader's message.
    b.putLe32(82, static_cast<uint32_t>(l.orders)).putLe32(90, static_cast<uint32_t>(l.patterns))
        .putLe32(94, static_cast<uint32_t>(l.sampleHeaders));
    if (layout) *layout = l;
    return b.vec();
}

// Gathers edge cases in one song: a cut note, a volume of 255, a note and a channel out of range,
// a header with length zero and two headers claiming instrument 5. Several tests patch or override
// this song, so a change here moves their expected values too.
OldSong basicSong() {
    OldSong desc;
    PsmPacked p0;
    p0.entry(0, 12, 1, 64).entry(1, 254, 5, 255, 2, 10).endRow();
    p0.entry(3, 1, 2, -1, 16, 3).endRow();
    PsmPacked p1;
    p1.entry(1, 97, 1, 32).entry(5, 13, 1, -1).endRow();  // channel 5 is beyond the channel byte
    desc.patterns = {{64, 4, p0.bytes()}, {32, 2, p1.bytes()}};
    desc.samples = {
        {"a.smp", "first", 1, 0x80, 100, 10, 60, 0, 64, 8363, {10, 246, 5}},
        {"b.smp", "second", 5, 0x00, 50, 0, 0, 8, 32, 8363, {}},
        {"unused", "ignored", 3, 0, 0, 0, 0, 0, 64, 8363, {}},
        {"c.smp", "third", 5, 0x80, 200, 150, 300, 0, 16, 16726, {}},
    };
    return desc;
}

QV_FUZZ_SEED("module/psm-old-basic") { return buildPsmOld(basicSong()); }

TEST(PsmOldLoader, LoadsHeaderSamplesAndCells) {
    Module m;
    ASSERT_EQ(loadPsmOld(m, buildPsmOld(basicSong())), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.titleText(), "old psm fixture");
    EXPECT_EQ(m.trackerNameText(), "Epic Megagames MASI <old>");
    EXPECT_EQ(m.signatureText(), "PSM");
    EXPECT_EQ(m.initialSpeed, 6);
    EXPECT_EQ(m.initialTempo, 125);
    EXPECT_EQ(m.initialGlobalVolume, 255);
    EXPECT_EQ(m.songLength, 2);
    EXPECT_EQ(m.numPatterns, 2);
    EXPECT_EQ(m.numChannels, 4);  // the largest pattern channel count
    EXPECT_EQ(m.channelPanning[1], 192);
    EXPECT_EQ(m.numSamples, 4);  // the header count, the ignored header included
    // The headers name instruments 1, 5, 3 and 5, so the count reaches the highest number and
    // leaves gaps as empty instruments.
    EXPECT_EQ(m.numInstruments, 5);

    const Sample& first = m.samples[0];
    EXPECT_STREQ(first.name, "a.smp");
    EXPECT_EQ(first.length, 100u);
    EXPECT_EQ(first.loopStart, 10u);
    EXPECT_EQ(first.loopLength, 50u);
    EXPECT_EQ(first.loopMode(), kSampleLoopForward);
    // Volumes of 0 to 64 are stretched to 0 to 255 and rounded down: 64 gives 255, and the second
    // sample's 32 gives 32 * 255 / 64 = 127.
    EXPECT_EQ(first.volume, 255);
    EXPECT_EQ(first.defaultFlags, kSampleSetsVolume);
    EXPECT_EQ(first.data8()[0], 10);  // deltas 10, 246, 5
    // 10 + 246 is 256, which wraps to 0 in eight bits. After the third delta come zeros, so the
    // value stays at 5 up to the last frame.
    EXPECT_EQ(first.data8()[1], 0);
    EXPECT_EQ(first.data8()[2], 5);
    EXPECT_EQ(first.data8()[99], 5);

    int8_t fine, rel;
    c4SpeedToFinetune(7895, fine, rel);  // rate 8363 with finetune index 8
    EXPECT_EQ(m.samples[1].finetune, fine);
    EXPECT_EQ(m.samples[1].relativeNote, rel);
    EXPECT_EQ(m.samples[1].volume, 127);
    // 16726 is twice 8363, one octave or 12 half-tones higher.
    EXPECT_EQ(m.samples[3].relativeNote, 12);
    EXPECT_EQ(m.samples[3].loopLength, 50u);  // loop end 300 cut at the end, 200

    EXPECT_EQ(m.samples[2].data, nullptr);
    EXPECT_EQ(m.samples[2].length, 0u);

    EXPECT_STREQ(m.instruments[0].name, "first");
    EXPECT_EQ(m.instruments[0].noteToSample[60], 0);
    for (int i = 1; i <= 3; ++i) EXPECT_EQ(m.instruments[i].numSamples, 0) << i;  // the ignored header names none
    // Two headers name instrument 5: the later wins.
    EXPECT_STREQ(m.instruments[4].name, "third");
    EXPECT_EQ(m.instruments[4].noteToSample[0], 3);

    const Pattern& p0 = m.patterns[0];
    EXPECT_EQ(p0.rows, 64);
    // A cell is note, instrument and three pairs of code and operand, eight bytes. Pair 0 takes
    // the volume column, pairs 1 and 2 the converted command.
    EXPECT_EQ(p0.numEffects, 3);
    EXPECT_EQ(p0.numChannels, 4);
    const uint8_t* c = p0.cell(0, 0);
    // Stored notes move up by 24: 12 becomes 36 here, and 1 becomes 25 in row 1.
    EXPECT_EQ(c[0], 36);
    EXPECT_EQ(c[1], 1);
    EXPECT_EQ(c[2], fx::kSetVolume);
    EXPECT_EQ(c[3], 255);
    c = p0.cell(0, 1);
    EXPECT_EQ(c[0], kNoteCut);
    EXPECT_EQ(c[1], 5);
    // A stored volume of 255 leaves this pair empty instead of setting a volume.
    EXPECT_EQ(c[2], 0);
    EXPECT_EQ(c[4], fx::kVolumeSlideUpFine);
    // The slide operand is multiplied by four, 10 * 4.
    EXPECT_EQ(c[5], 40);
    c = p0.cell(1, 3);
    EXPECT_EQ(c[0], 25);
    // Command 16 needs both pairs: a tone portamento with operand 0 and a fine slide up by 3 * 4 =
    // 12.
    EXPECT_EQ(c[4], fx::kTonePorta);
    EXPECT_EQ(c[5], 0);
    EXPECT_EQ(c[6], fx::kVolumeSlideUpFine);
    EXPECT_EQ(c[7], 12);

    // Channel 5 used but the pattern says 2: 2 channels; note 97 lies above the last note.
    const Pattern& p1 = m.patterns[1];
    EXPECT_EQ(p1.rows, 32);
    EXPECT_EQ(p1.numChannels, 2);
    EXPECT_EQ(p1.cell(0, 1)[0], 0);
    // The volume survives although the note beside it was dropped.
    EXPECT_EQ(p1.cell(0, 1)[3], 127);
}

// Puts one command in each row, so row i checks case i, and the 35 cases must stay within the
// pattern's 64 rows. Slide operands are multiplied by four and kept in a byte: command 4 with 0x41
// is 65 * 4 = 260, stored as 4. Command 72 widens four bits to eight, 15 * 17 = 255 and 8 * 17 =
// 136. Command 99 comes through with its number and operand unchanged.
TEST(PsmOldLoader, EffectConversion) {
    struct Case { unsigned e, x; uint8_t code, op, code2, op2; } cases[] = {
        {1, 5, 0x3A, 5, 0, 0},    {2, 10, 0x45, 40, 0, 0},  {3, 5, 0x3B, 5, 0, 0},    {4, 0x41, 0x46, 4, 0, 0},
        {10, 3, 0x31, 3, 0, 0},   {11, 3, 0x01, 3, 0, 0},   {12, 3, 0x32, 3, 0, 0},   {13, 3, 0x02, 3, 0, 0},
        {14, 3, 0x03, 3, 0, 0},   {15, 1, 0x33, 1, 0, 0},   {16, 3, 0x03, 0, 0x45, 12}, {17, 3, 0x03, 0, 0x46, 12},
        {20, 0x44, 0x04, 0x44, 0, 0}, {21, 2, 0x34, 2, 0, 0}, {22, 2, 0x04, 0, 0x45, 8}, {23, 2, 0x04, 0, 0x46, 8},
        {30, 0x44, 0x07, 0x44, 0, 0}, {31, 1, 0x37, 1, 0, 0}, {40, 8, 0x09, 8, 0, 0},   {41, 3, 0x1B, 3, 0, 0},
        {42, 3, 0x3C, 3, 0, 0},   {43, 3, 0x3D, 3, 0, 0},   {50, 3, 0x0B, 3, 0, 0},   {51, 3, 0x0D, 3, 0, 0},
        {52, 3, 0x36, 3, 0, 0},   {53, 3, 0x3E, 3, 0, 0},   {60, 3, 0x1C, 3, 0, 0},   {61, 150, 0x16, 150, 0, 0},
        {70, 0x37, 0x20, 0x37, 0, 0}, {71, 3, 0x35, 3, 0, 0}, {72, 15, 0x08, 255, 0, 0}, {72, 8, 0x08, 136, 0, 0},
        {5, 0x12, 0x05, 0x12, 0, 0}, {0, 9, 0x00, 9, 0, 0},  {99, 1, 99, 1, 0, 0},
    };
    OldSong desc = basicSong();
    PsmPacked p;
    for (const auto& c : cases) p.entry(0, -1, 0, -1, static_cast<int>(c.e), c.x).endRow();
    desc.patterns[0].packed = p.bytes();
    Module m;
    ASSERT_EQ(loadPsmOld(m, buildPsmOld(desc)), 0);
    for (unsigned i = 0; i < std::size(cases); ++i) {
        const uint8_t* c = m.patterns[0].cell(i, 0);
        EXPECT_EQ(c[4], cases[i].code) << "command " << cases[i].e;
        EXPECT_EQ(c[5], cases[i].op) << "command " << cases[i].e;
        EXPECT_EQ(c[6], cases[i].code2) << "command " << cases[i].e;
        EXPECT_EQ(c[7], cases[i].op2) << "command " << cases[i].e;
    }
}

// Varies the loop of the first sample, which is 100 bytes long. Without the loop flag the mode is
// off but the length of 50 is kept; an end below the start, or a start at the sample's end, clears
// both.
TEST(PsmOldLoader, SampleLoops) {
    struct Case { unsigned flags; uint32_t loopStart, loopEnd; uint8_t mode; uint32_t loopLength; } cases[] = {
        {0x80, 10, 60, kSampleLoopForward, 50},
        {0x00, 10, 60, kSampleLoopNone, 50},    // no loop flag
        {0x80, 60, 10, kSampleLoopNone, 0},     // end below start
        {0x80, 10, 150, kSampleLoopForward, 90},  // cut at the sample's end
        {0x80, 100, 150, kSampleLoopNone, 0},   // starts at the end
    };
    for (const auto& c : cases) {
        OldSong desc = basicSong();
        desc.samples[0].flags = c.flags;
        desc.samples[0].loopStart = c.loopStart;
        desc.samples[0].loopEnd = c.loopEnd;
        Module m;
        ASSERT_EQ(loadPsmOld(m, buildPsmOld(desc)), 0);
        EXPECT_MODULE_VALID(m);
        EXPECT_EQ(m.samples[0].loopMode(), c.mode) << c.loopStart << ".." << c.loopEnd;
        EXPECT_EQ(m.samples[0].loopLength, c.loopLength) << c.loopStart << ".." << c.loopEnd;
    }
}

// Covers damage that stops the load with a message, damage that costs sample data and leaves a
// warning, and odd values for which just the result is checked.
TEST(PsmOldLoader, DamagedFiles) {
    OldLayout l;
    const std::vector<uint8_t> good = buildPsmOld(basicSong(), &l);
    // Works on a copy, so each case carries a single change to the good file.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) { return Bytes(Bytes().bytes(good)).put(at, bytes).vec(); };
    auto le32 = [](uint32_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; };
    const uint32_t size = static_cast<uint32_t>(good.size());
    // Many fields in a row 256 and above.
    PsmPacked longPattern;
    // Rows count from 0, so 256 row ends lead to row 256, the first one past the limit.
    for (int r = 0; r < 256; ++r) longPattern.endRow();
    longPattern.entry(0, 12, 1, -1);
    OldSong tooManyRows = basicSong();
    tooManyRows.patterns[0].packed = longPattern.bytes();
    const std::string n = std::to_string(size);
    auto str = [](const std::string& text) { return text; };
    // The table below holds c_str() pointers into these strings, so they must live until the check
    // returns. 65531 is 0xFFFF less the four header bytes, and 256 is four sample headers of 64.
    const std::string texts[] = {
        str("cut short: the order list needs 2 bytes from byte " + std::to_string(size - 1) + ", the file has " + n),
        str("cut short: pattern 0's header needs 4 bytes from byte " + std::to_string(size - 3) + ", the file has " + n),
        str("pattern 0 says 65531 bytes, " + std::to_string(size - l.patterns - 4) + " are left"),
        str("cut short: the sample headers need 256 bytes from byte " + std::to_string(size - 100) + ", the file has " + n),
    };
    // A nullptr message marks a file that still loads, and the text after it is the expected
    // warning. The first sample's data begins 350 bytes before the end of the file, so a huge
    // length can yield 350 bytes at most.
    test::expectDamagedFilesSayWhy(loadPsmOld, {
        {"signature only", Bytes().str("PSM").u8(0xFE).vec(), "cut short: the header needs 98 bytes, the file has 4"},
        {"cut in the header", std::vector<uint8_t>(good.begin(), good.begin() + 90),
         "cut short: the header needs 98 bytes, the file has 90"},
        {"order list past the end", patched(82, le32(size - 1)), texts[0].c_str()},
        {"pattern past the end", patched(90, le32(size - 3)), texts[1].c_str()},
        {"pattern size below its header", patched(l.patterns, {3, 0}), "pattern 0 says 3 bytes, fewer than its header"},
        {"pattern size past the end", patched(l.patterns, {0xFF, 0xFF}), texts[2].c_str()},
        {"sample headers past the end", patched(94, le32(size - 100)), texts[3].c_str()},
        {"instrument number 0", patched(l.sampleHeaders + 45, {0}), "sample 1 belongs to instrument 0"},
        {"fields in row 256", buildPsmOld(tooManyRows), "pattern 0 stores notes past row 256"},
        // Sample data the file does not hold is left out; the song plays without it.
        {"sample data past the end", patched(l.sampleHeaders + 37, le32(size - 10)), nullptr,
         "sample 1 is cut short: 10 of 100 bytes are in the file"},
        {"sample offset far out", patched(l.sampleHeaders + 37, le32(0xFFFFFFF0u)), nullptr,
         "sample 1 has no data: the file ends before it"},
        // A length the file cannot hold must not turn into a huge allocation.
        {"huge sample length", patched(l.sampleHeaders + 48, le32(0x7FFFFFFF)), nullptr,
         "sample 1 is cut short: 350 of 2147483647 bytes are in the file"},
        {"cut in the sample data", std::vector<uint8_t>(good.begin(), good.end() - 1), nullptr,
         "sample 4 is cut short: 199 of 200 bytes are in the file"},
    });
    // Damaged, yet harmless: these still load.
    test::expectBytesLoad(loadPsmOld, patched(l.sampleHeaders + 48, le32(0x80000000u)));  // a negative length is ignored
    test::expectBytesLoad(loadPsmOld, patched(l.patterns + 3, {0}));                      // pattern with channel byte 0
    // With the count raised from 2 to 255, the first sample header stands where a third pattern
    // should begin: the characters "a." read as a size are 0x2E61, far more than the file has
    // left.
    test::expectBytesLoad(loadPsmOld, patched(74, {255}), kErrLoaderFailed);               // 255 patterns claimed
}

TEST(PsmOldLoader, PatternWithoutRowsPlaysAsEmptyPattern) {
    OldSong desc = basicSong();
    desc.patterns[1].rows = 0;
    Module m;
    ASSERT_EQ(loadPsmOld(m, buildPsmOld(desc)), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.patterns[1].rows, 64);  // named by order 1
    EXPECT_EQ(m.patterns[1].data[0], 0);
}

// A cut before the first sample's data loses headers or notes and must fail. The range passed here
// marks the cuts that still load, with sample data missing.
TEST(PsmOldLoader, EveryCutFallsOnItsSide) {
    OldLayout l;
    const std::vector<uint8_t> good = buildPsmOld(basicSong(), &l);
    test::expectEveryPrefixFallsOnItsSide(good, loadPsmOld, {{l.sampleData[0], good.size()}});
}

// Goes through loadModule with a path instead of calling the loader directly. Headers name their
// instruments by number, which is how 15 samples can come with 16 instruments.
TEST(PsmOldLoader, RealSong) {
    QV_TESTDATA_OR_SKIP(path, "psm-old/silver-song0.psm");
    Module m;
    ASSERT_EQ(loadModule(m, path), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.titleText(), "User");
    EXPECT_EQ(m.trackerNameText(), "Epic Megagames MASI <old>");
    EXPECT_EQ(m.numChannels, 4);
    EXPECT_EQ(m.numPatterns, 7);
    EXPECT_EQ(m.songLength, 14);
    EXPECT_EQ(m.numSamples, 15);
    EXPECT_EQ(m.numInstruments, 16);
    EXPECT_EQ(m.initialSpeed, 6);
    EXPECT_EQ(m.initialTempo, 125);
    // Its fifth sample's loop ends one frame past the data: cut at the end.
    const Sample& s = m.samples[4];
    EXPECT_EQ(s.loopMode(), kSampleLoopForward);
    EXPECT_EQ(s.loopStart + s.loopLength, s.length);
}

}  // namespace
}  // namespace quorvia
