/*
 * Builds Digisound Interface Kit modules in memory and checks what loadDsm makes of them, from
 * well-formed songs to damaged and cut ones. A test usually takes the basic song description,
 * changes a field or a packed pattern, and has buildDsm turn it into file bytes and, on request,
 * the offsets where the parts landed. Those offsets let the damage tests patch or cut a precise
 * spot and work out the byte counts in the expected messages. The builder fixes the order of the
 * parts, so a change to its layout moves the spots that the hand-placed patches rely on.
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

// Packed pattern data as written: command bytes are combined with a mask that starts at
// 3 and counts every byte of the data; field bytes are stored plainly.
class DsmPacked {
public:
    // A negative argument leaves out the field together with its flag bit. The channel shares the
    // command byte with the flags and must stay below 16, or it would set the effect flag. Effect
    // and operand go out as a pair under one flag. As the first entry, channel 0 with note 1,
    // instrument 1 and volume 255 gives command 0xE0, written as 0xE0 ^ 3 = 0xE3 and followed by
    // 1, 1, 255.
    DsmPacked& entry(unsigned channel, int note, int instrument, int volume, int effect = -1, int operand = 0) {
        unsigned command = channel;
        if (note >= 0) command |= 0x80;
        if (instrument >= 0) command |= 0x40;
        if (volume >= 0) command |= 0x20;
        if (effect >= 0) command |= 0x10;
        commandByte(command);
        if (note >= 0) field(note);
        if (instrument >= 0) field(instrument);
        if (volume >= 0) field(volume);
        if (effect >= 0) field(effect).field(operand);
        return *this;
    }
    // Command 0 means end of row, so an entry for channel 0 without a single field would read as a
    // row end too.
    DsmPacked& endRow() { return commandByte(0); }
    // The mask comes from the number of bytes already written, fields included, so the order of
    // calls matters. After a four-byte entry the next command sits at offset 4 and is masked with
    // 7.
    DsmPacked& commandByte(unsigned c) { bytes_.push_back(static_cast<uint8_t>(c ^ ((3 + bytes_.size()) & 0xFF))); return *this; }
    DsmPacked& field(unsigned v) { bytes_.push_back(static_cast<uint8_t>(v)); return *this; }
    // Stores the byte as it stands, for a test that applies the mask by hand.
    DsmPacked& raw(uint8_t b) { bytes_.push_back(b); return *this; }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

// loopEnd is an end offset, as the file has it, while the loaded sample holds a loop length: 500
// to 900 loads as 400. Length and loop fields are written in 16 bits.
struct DsmSample {
    std::string name;
    unsigned length = 0;
    unsigned loopStart = 0;
    unsigned loopEnd = 0;
    // The rate that loads with finetune 0 and relative note 0.
    unsigned c4Speed = 8363;
    unsigned volume = 64;
    std::vector<int8_t> data;  // padded with zeros to the length
    // When false, the header gets the tag XXXX and the loader passes the sample over; its header
    // and data are still written.
    bool tagged = true;
};

struct DsmSong {
    std::string title = "dsm fixture";
    unsigned channels = 4;
    unsigned songLength = 2;
    // Padded with zeros or cut to 128 entries in the file, independent of songLength.
    std::vector<uint8_t> orders = {0, 1};
    unsigned speed = 6, tempo = 125, globalVolume = 32;
    std::vector<DsmSample> samples;
    std::vector<std::vector<uint8_t>> patterns;  // packed data; empty = position 0
};

// Byte offsets from the start of the file, indexed like the description's samples and patterns. A
// pattern that is not stored has offset 0.
struct DsmLayout {
    std::vector<size_t> sampleHeaders, patterns, sampleData;
};

// Lays the file out front to back: header, tables, sample headers, patterns, sample data,
// each part starting on a 16-byte boundary.
std::vector<uint8_t> buildDsm(const DsmSong& desc, DsmLayout* layout = nullptr) {
    DsmLayout l;
    Bytes b;
    // These 3 + 1 + 28 + 5 bytes put the channel count at offset 37, which DamagedFiles patches.
    b.str("DSM").u8(0x10).str(desc.title, 28).zeros(5);
    b.u8(desc.channels).u8(desc.songLength).u8(static_cast<unsigned>(desc.samples.size()))
        .u8(static_cast<unsigned>(desc.patterns.size())).u8(desc.speed).u8(desc.tempo).u8(desc.globalVolume).zeros(4);
    std::vector<uint8_t> orders = desc.orders;
    orders.resize(128, 0);
    b.bytes(orders);
    size_t tables = b.size();
    // One 16-bit position per sample, then one per pattern. The positions are known only after the
    // parts are written, so zeros hold the place until the end.
    b.zeros(2 * (desc.samples.size() + desc.patterns.size()));
    // Pads up to the next multiple of 16 and returns it: the basic song's header and tables take
    // 186 bytes, so its first sample header starts at 192. Positions are stored divided by 16, so
    // an unaligned part could not be addressed.
    auto paragraph = [&b] { b.padTo((b.size() + 15) / 16 * 16); return b.size(); };
    for (const auto& s : desc.samples) {
        l.sampleHeaders.push_back(paragraph());
        b.str(s.tagged ? std::string("DSI\x10", 4) : std::string("XXXX")).str(s.name, 30).u8(0);
        b.zeros(3);  // data position, patched below
        b.le16(s.length).le16(s.loopStart).le16(s.loopEnd).le16(s.c4Speed).u8(s.volume);
    }
    for (const auto& p : desc.patterns) {
        if (p.empty()) { l.patterns.push_back(0); continue; }
        l.patterns.push_back(paragraph());
        // The stored size counts its own two bytes: 4 bytes of packed data are written with size
        // 6.
        b.le16(static_cast<unsigned>(p.size() + 2)).bytes(p);
    }
    for (size_t i = 0; i < desc.samples.size(); ++i) {
        const auto& s = desc.samples[i];
        l.sampleData.push_back(paragraph());
        std::vector<uint8_t> d(s.length, 0);
        // Data longer than the declared length is dropped, so the length field and the stored
        // bytes agree.
        for (size_t k = 0; k < s.data.size() && k < d.size(); ++k) d[k] = static_cast<uint8_t>(s.data[k]);
        b.bytes(d);
        size_t h = l.sampleHeaders[i];
        size_t para = l.sampleData[i] / 16;
        // The data position lies behind the 4-byte tag, the 30-byte name and a zero. Its bytes go
        // highest, lowest, middle: position 0x123456 would be stored as 12 56 34.
        b.put(h + 35, {uint8_t(para >> 16), uint8_t(para), uint8_t(para >> 8)});
    }
    for (size_t i = 0; i < desc.samples.size(); ++i) b.putLe16(tables + 2 * i, static_cast<unsigned>(l.sampleHeaders[i] / 16));
    for (size_t j = 0; j < desc.patterns.size(); ++j)
        b.putLe16(tables + 2 * (desc.samples.size() + j), static_cast<unsigned>(l.patterns[j] / 16));
    if (layout) *layout = l;
    return b.vec();
}

// Three samples cover a loop, no loop and no data. Pattern 0 reaches the last of the 4 channels
// while pattern 1 stops at channel 1, which shows that the loader sizes each pattern by the
// channels it uses.
DsmSong basicSong() {
    DsmSong desc;
    desc.samples = {{"lead", 1000, 500, 900, 8363, 64, {1, 2, 3, -4}},
                    {"bass", 40, 0, 0, 8413, 32, {}},
                    {"empty", 0, 0, 0, 8363, 64, {}}};
    DsmPacked p0;
    // Volume 255 stands for no volume, and operand 0x50 is 80, above the full volume of 64, so it
    // has to clamp.
    p0.entry(0, 1, 1, 255).entry(1, 36, 2, 64, 0x0C, 0x50).endRow();
    p0.entry(3, -1, -1, 32, 0x0E, 0xD3).endRow();
    DsmPacked p1;
    p1.entry(1, 12, 1, -1).endRow();
    desc.patterns = {p0.bytes(), p1.bytes()};
    return desc;
}

QV_FUZZ_SEED("module/dsm-basic") { return buildDsm(basicSong()); }

// Byte 0 of a cell is the note and byte 1 the instrument; pairs of effect code and operand follow.
// The loader puts the volume byte in the first pair (2, 3) and the effect in the second (4, 5).
// The pointer reaches into the module, so the module must outlive it.
const uint8_t* cellAt(const Module& m, unsigned pattern, unsigned row, unsigned channel) {
    return m.patterns[pattern].cell(row, channel);
}

TEST(DsmLoader, LoadsHeaderSamplesAndCells) {
    Module m;
    ASSERT_EQ(loadDsm(m, buildDsm(basicSong())), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.titleText(), "dsm fixture");
    EXPECT_EQ(m.trackerNameText(), "Digisound Interface Kit");
    EXPECT_EQ(m.signatureText(), "DSM");
    EXPECT_EQ(m.numChannels, 4);
    EXPECT_EQ(m.songLength, 2);
    EXPECT_EQ(m.numPatterns, 2);
    EXPECT_EQ(m.numInstruments, 3);
    EXPECT_EQ(m.numSamples, 3);
    EXPECT_EQ(m.initialSpeed, 6);
    EXPECT_EQ(m.initialTempo, 125);
    // The file's 32 is half of the full 64 and lands at 127 on the module's scale up to 255.
    EXPECT_EQ(m.initialGlobalVolume, 127);
    EXPECT_EQ(m.flags, 0);
    EXPECT_EQ(m.channelPanning[0], 64);
    EXPECT_EQ(m.channelPanning[3], 192);

    const Sample& lead = m.samples[0];
    EXPECT_STREQ(m.instruments[0].name, "lead");
    EXPECT_STREQ(lead.name, "lead");
    EXPECT_EQ(lead.length, 1000u);
    EXPECT_EQ(lead.loopStart, 500u);
    EXPECT_EQ(lead.loopLength, 400u);
    EXPECT_EQ(lead.loopMode(), kSampleLoopForward);
    EXPECT_EQ(lead.volume, 255);
    EXPECT_EQ(lead.defaultFlags, kSampleSetsVolume);
    EXPECT_EQ(lead.panning, 128);
    EXPECT_EQ(lead.finetune, 0);
    EXPECT_EQ(lead.relativeNote, 0);
    EXPECT_EQ(lead.data8()[2], 3);
    EXPECT_EQ(lead.data8()[3], -4);
    EXPECT_EQ(m.instruments[0].numSamples, 1);
    // The map holds sample indices counted from 0, so the second instrument points at sample 1.
    EXPECT_EQ(m.instruments[1].noteToSample[119], 1);

    const Sample& bass = m.samples[1];
    EXPECT_EQ(bass.volume, 127);
    EXPECT_EQ(bass.loopMode(), kSampleLoopNone);
    // With 128 finetune steps to a semitone, 12 * 128 * log2(8413 / 8363) is about 13.2.
    EXPECT_EQ(bass.finetune, 13);  // 8413 Hz
    EXPECT_EQ(bass.relativeNote, 0);

    // A sample of length 0 still gets its block but no instrument mapping.
    EXPECT_EQ(m.sampleBlocks.size(), 3u);
    EXPECT_NE(m.samples[2].data, nullptr);
    EXPECT_EQ(m.samples[2].length, 0u);
    EXPECT_EQ(m.instruments[2].numSamples, 0);

    const Pattern& p0 = m.patterns[0];
    EXPECT_EQ(p0.rows, 64);
    EXPECT_EQ(p0.numEffects, 2);
    EXPECT_EQ(p0.numChannels, 4);
    const uint8_t* c = cellAt(m, 0, 0, 0);
    // Notes move up by 24: 1 becomes 25, and 36 becomes 60 below.
    EXPECT_EQ(c[0], 25);  // note 1
    EXPECT_EQ(c[1], 1);
    EXPECT_EQ(c[2], 0);  // volume byte 255: no volume
    c = cellAt(m, 0, 0, 1);
    EXPECT_EQ(c[0], 60);
    // Both the volume byte and effect 0x0C turn into a set-volume effect, one in each slot.
    EXPECT_EQ(c[2], fx::kSetVolume);
    EXPECT_EQ(c[3], 255);
    EXPECT_EQ(c[4], fx::kSetVolume);
    EXPECT_EQ(c[5], 255);
    c = cellAt(m, 0, 1, 3);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[2], fx::kSetVolume);
    EXPECT_EQ(c[3], 127);
    // Effect 0x0E folds its upper operand digit into the code: 0x0E with 0xD3 becomes 0x3D with
    // operand 3.
    EXPECT_EQ(c[4], 0x3D);
    EXPECT_EQ(c[5], 3);
    // Pattern 1 only uses channels 0..1 of the 4.
    EXPECT_EQ(m.patterns[1].numChannels, 2);
    EXPECT_EQ(cellAt(m, 1, 0, 1)[0], 36);
}

TEST(DsmLoader, FirstCommandByteIsMaskedWithThree) {
    DsmSong desc = basicSong();
    // 3 unmasks to 0: an end of row; 0x83 unmasked (0x80 at offset 1 is masked with 4) is
    // a note for channel 0.
    DsmPacked p;
    // The data ends right after the note, with no closing row end; the loader has to accept that.
    p.raw(3).raw(0x80 ^ 4).field(13);
    desc.patterns = {p.bytes()};
    desc.orders = {0};
    desc.songLength = 1;
    Module m;
    ASSERT_EQ(loadDsm(m, buildDsm(desc)), 0);
    EXPECT_EQ(cellAt(m, 0, 0, 0)[0], 0);
    EXPECT_EQ(cellAt(m, 0, 1, 0)[0], 37);
    EXPECT_EQ(m.patterns[0].numChannels, 1);
}

TEST(DsmLoader, EffectConversion) {
    // One case per row. Effect 0x05 or 0x06 with operand 0 has no volume slide left and becomes
    // the plain tone portamento or vibrato, while 0x05 with 0x12 keeps its code. Codes such as
    // 0x14 and 0xFF pass through unchanged.
    struct Case { unsigned effect, operand; uint8_t code, out; } cases[] = {
        {0x0E, 0xD3, 0x3D, 3},  {0x00, 0x47, fx::kArpeggio, 0x47}, {0x00, 0x00, fx::kNone, 0},
        {0x05, 0x00, fx::kTonePorta, 0}, {0x06, 0x00, fx::kVibrato, 0}, {0x05, 0x12, 0x05, 0x12},
        {0x0C, 0x50, fx::kSetVolume, 255}, {0x0C, 0x20, fx::kSetVolume, 127}, {0x08, 0x80, fx::kSetPanning, 0x80},
        {0x0F, 0x21, fx::kSetSpeedTempo, 0x21}, {0x0A, 0x0F, fx::kVolumeSlide, 0x0F}, {0x14, 0x07, 0x14, 0x07},
        {0xFF, 0x01, 0xFF, 0x01},
    };
    DsmSong desc = basicSong();
    DsmPacked p;
    for (const auto& c : cases) p.entry(0, -1, -1, -1, static_cast<int>(c.effect), static_cast<int>(c.operand)).endRow();
    // The default orders still name pattern 1, which is not in the file now; the song has to load
    // as a valid module all the same.
    desc.patterns = {p.bytes()};
    Module m;
    ASSERT_EQ(loadDsm(m, buildDsm(desc)), 0);
    EXPECT_MODULE_VALID(m);
    for (unsigned i = 0; i < std::size(cases); ++i) {
        const uint8_t* c = cellAt(m, 0, i, 0);
        EXPECT_EQ(c[4], cases[i].code) << "effect " << cases[i].effect;
        EXPECT_EQ(c[5], cases[i].out) << "effect " << cases[i].effect;
    }
}

TEST(DsmLoader, SampleLoops) {
    struct Case { unsigned length, loopStart, loopEnd; uint8_t mode; uint32_t start, loopLength; } cases[] = {
        {1000, 500, 400, kSampleLoopNone, 500, 0},       // end before start
        {1000, 500, 900, kSampleLoopForward, 500, 400},
        {1000, 500, 1200, kSampleLoopForward, 500, 500},  // cut at the sample's end
        {1000, 1000, 1200, kSampleLoopNone, 0, 0},        // starts at the end
        {1000, 0, 1000, kSampleLoopForward, 0, 1000},
    };
    for (const auto& c : cases) {
        DsmSong desc = basicSong();
        // Only one sample is left although pattern 0 still names instrument 2, so this also checks
        // that such a cell leaves the module valid.
        desc.samples = {{"s", c.length, c.loopStart, c.loopEnd, 8363, 64, {}}};
        Module m;
        ASSERT_EQ(loadDsm(m, buildDsm(desc)), 0) << c.loopStart << ".." << c.loopEnd;
        EXPECT_MODULE_VALID(m);
        EXPECT_EQ(m.samples[0].loopMode(), c.mode) << c.loopStart << ".." << c.loopEnd;
        EXPECT_EQ(m.samples[0].loopStart, c.start) << c.loopStart << ".." << c.loopEnd;
        EXPECT_EQ(m.samples[0].loopLength, c.loopLength) << c.loopStart << ".." << c.loopEnd;
    }
}

TEST(DsmLoader, UntaggedSampleHeaderLeavesItsInstrumentEmpty) {
    DsmSong desc = basicSong();
    desc.samples[0].tagged = false;
    Module m;
    ASSERT_EQ(loadDsm(m, buildDsm(desc)), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.instruments[0].numSamples, 0);
    EXPECT_EQ(m.instruments[0].name[0], 0);
    // The skipped sample keeps its index, so the samples behind it do not move up and the pattern
    // cells still name the right instruments.
    EXPECT_EQ(m.samples[0].data, nullptr);
    EXPECT_STREQ(m.instruments[1].name, "bass");
    EXPECT_EQ(m.samples[1].length, 40u);
    EXPECT_EQ(m.instruments[1].noteToSample[0], 1);
}

TEST(DsmLoader, UnstoredPatternAndLongSongPlayEmptyPatterns) {
    DsmSong desc = basicSong();
    desc.patterns[1].clear();  // position 0: not stored
    desc.songLength = 200;     // beyond the 128 stored orders: pattern 0
    Module m;
    ASSERT_EQ(loadDsm(m, buildDsm(desc)), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.songLength, 200);
    EXPECT_EQ(m.orders[150], 0);
    EXPECT_EQ(m.patterns[1].rows, 64);  // given empty cells because an order names it
    EXPECT_EQ(m.patterns[1].data[0], 0);
}

TEST(DsmLoader, FieldsPastRow64AreDropped) {
    DsmSong desc = basicSong();
    DsmPacked p;
    // Row 63 is the last one kept and the only kept row on channel 1, which makes the pattern two
    // channels wide. The data also passes 256 bytes, so the mask wraps: the end of row 63 at
    // offset 255 is masked with 258 & 0xFF = 2.
    for (int r = 0; r < 70; ++r) p.entry(r < 63 ? 0 : 1, 13, 1, -1).endRow();
    p.entry(5, 13, 1, -1);  // row 70, channel 5: dropped, does not widen the pattern
    desc.patterns = {p.bytes()};
    Module m;
    ASSERT_EQ(loadDsm(m, buildDsm(desc)), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.patterns[0].numChannels, 2);
    EXPECT_EQ(cellAt(m, 0, 63, 1)[0], 37);
}

TEST(DsmLoader, DamagedFiles) {
    DsmLayout layout;
    const std::vector<uint8_t> good = buildDsm(basicSong(), &layout);
    // 48 header bytes and 128 orders. The three sample positions start here and the two pattern
    // positions follow at tables + 6.
    const size_t tables = 176;
    // Works on a copy of the good file, so the cases do not add up.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) { return Bytes(Bytes().bytes(good)).put(at, bytes).vec(); };
    auto cut = [&](size_t n) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(n)); };
    const std::string end = std::to_string(good.size());
    const std::string p1 = std::to_string(layout.patterns[1]);
    // One 16-byte unit before the first sample's data still belongs to the patterns.
    const std::string behind = "sample 2's data at byte " + std::to_string(layout.sampleData[0] - 16) +
                               " lies inside the parts before it";
    const std::string lastCut = "cut short: pattern 1's size needs 2 bytes from byte " + p1 + ", the file has " +
                                std::to_string(layout.patterns[1] + 1);
    // A size field of 0xFFFF includes its own 2 bytes, which leaves 65533 bytes of data.
    const std::string lastPattern = "pattern 1 says 65533 bytes, " + std::to_string(good.size() - layout.patterns[1] - 2) +
                                    " are left";
    // Position 0xFFFF means byte 65535 * 16 = 1048560. Messages count samples from 1 and patterns
    // from 0. Damage to the structure has a failure text; the last two cases damage only sample
    // data, pass nullptr in its place and expect a note about the sample instead.
    test::expectDamagedFilesSayWhy(loadDsm, {
        {"signature only", Bytes().str("DSM").u8(0x10).vec(), "cut short: the header needs 176 bytes, the file has 4"},
        {"no channels", patched(37, {0}), "0 channels: 1 to 32 can be played"},
        {"33 channels", patched(37, {33}), "33 channels: 1 to 32 can be played"},
        {"sample header position behind", patched(tables + 2, {uint8_t(layout.sampleHeaders[0] / 16), 0}),
         ("sample 2's header at byte " + std::to_string(layout.sampleHeaders[0]) + " lies inside the parts before it").c_str()},
        {"pattern position behind", patched(tables + 6, {1, 0}), "pattern 0 at byte 16 lies inside the parts before it"},
        // Sample 2's data placed before sample 1's.
        {"sample data out of order", patched(layout.sampleHeaders[1] + 35, {0, uint8_t(layout.sampleData[0] / 16 - 1), uint8_t((layout.sampleData[0] / 16 - 1) >> 8)}),
         behind.c_str()},
        {"sample header past the end", patched(tables + 4, {0xFF, 0xFF}),
         ("cut short: sample 3's header lies at byte 1048560, the file has " + end).c_str()},
        {"pattern past the end", patched(tables + 8, {0xFF, 0xFF}),
         ("cut short: pattern 1 lies at byte 1048560, the file has " + end).c_str()},
        {"pattern size below 2", patched(layout.patterns[0], {1, 0}), "pattern 0 says 1 bytes, fewer than its size field"},
        {"pattern size past the end", patched(layout.patterns[1], {0xFF, 0xFF}), lastPattern.c_str()},
        {"cut in the last pattern", cut(layout.patterns[1] + 1), lastCut.c_str()},
        {"sample data past the end", patched(layout.sampleHeaders[0] + 35, {0xFF, 0xFF, 0xFF}), nullptr,
         "sample 1 has no data: the file ends before it"},
        {"cut in the first sample's data", cut(layout.sampleData[0] + 2), nullptr,
         "sample 1 is cut short: 2 of 1000 bytes are in the file"},
    });
}

TEST(DsmLoader, CutSampleDataReadsAsSilence) {
    DsmSong desc = basicSong();
    desc.samples.resize(1);
    desc.samples[0].data.assign(1000, 9);
    DsmLayout layout;
    auto bytes = buildDsm(desc, &layout);
    // Leaves 10 of the 1000 data bytes, so index 9 is the last one from the file.
    bytes.resize(layout.sampleData[0] + 10);
    Module m;
    ASSERT_EQ(loadDsm(m, bytes), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.samples[0].data8()[9], 9);
    EXPECT_EQ(m.samples[0].data8()[10], 0);
    EXPECT_EQ(m.samples[0].data8()[999], 0);
}

TEST(DsmLoader, EveryCutFallsOnItsSide) {
    DsmLayout layout;
    const std::vector<uint8_t> good = buildDsm(basicSong(), &layout);
    // The last pattern's data (behind its 2-byte size) ends the structure; the last
    // sample, "bass", holds 40 bytes, and the file is padded behind them.
    const size_t patternsEnd = layout.patterns[1] + 2 + basicSong().patterns[1].size();
    // The third sample has no data, so nothing after the 40 bytes of "bass" matters: they end at
    // 1432, in a file of 1440 bytes.
    const size_t dataEnd = layout.sampleData[1] + 40;
    test::expectEveryPrefixFallsOnItsSide(good, loadDsm, {{patternsEnd, dataEnd}}, 1, dataEnd);
}

}  // namespace
}  // namespace quorvia
