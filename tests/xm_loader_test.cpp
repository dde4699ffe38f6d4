/*
 * Builds Extended Module songs in memory and checks what the loader makes of them, from sound
 * songs to odd header sizes, values out of range and files cut short. A test fills an XmFixture
 * with patterns, instruments and samples, buildXm turns it into file bytes in the 0x0104 or 0x0102
 * layout, and loadBytes runs loadXm on them and hands back the Module to inspect. Optional fields
 * of the fixtures replace a stored count or size without changing the data behind it, which is how
 * a header is made to disagree with its contents. The tests share no state beyond the song from
 * basicXm, whose byte positions the cut tests at the end calculate. The last test loads real songs
 * from a corpus and is skipped when there is none.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/song_length.h"
#include "module/format_detect.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "tests/test_support.h"
#include "tests/truncation_check.h"

namespace quorvia {
namespace {
using test::Bytes;

// ---- Fixture songs --------------------------------------------------------------------

struct XmSampleFixture {
    // The writer puts out exactly this many data bytes, whatever the size of `data`. For a 16-bit
    // sample it still counts bytes, as do the two loop fields: 1000 here loads as 500 samples.
    uint32_t length = 0;  // bytes, as the header stores it
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;
    uint8_t volume = 64;
    int8_t finetune = 0;
    // Bit 0x10 marks 16-bit data and the low bits hold the loop mode, so 0x11 is a 16-bit sample
    // with a forward loop.
    uint8_t type = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
    std::string name;
    std::vector<uint8_t> data;  // stored bytes (deltas), padded with zeros to `length`
    // Changes the number in the sample header alone; `length` still decides how many bytes are
    // written. This is how a sample claims more data than the file holds.
    std::optional<uint32_t> declaredLength;  // the header's length, if not `length`
};

// The point count is separate from points.size(), so a test can store a count of 40 with two real
// points. Values are in file units: y runs to 64 here and to 256 in the loaded module.
struct XmEnvelopeFixture {
    std::vector<std::pair<uint16_t, uint16_t>> points;  // (x, y), at most 12
    uint8_t numPoints = 0;
    uint8_t sustain = 0;
    uint8_t loopStart = 0;
    uint8_t loopEnd = 0;
    uint8_t type = 0;
};

struct XmInstrumentFixture {
    std::string name;
    std::vector<XmSampleFixture> samples;
    // A value of 0 also makes writeInstrument stop after 33 bytes, before the note map, the
    // envelopes and the sample headers.
    std::optional<uint16_t> declaredSamples;  // the header's sample count, if not samples.size()
    // Takes precedence over headerSize and sampleHeaderSize: writeInstrument returns before it
    // looks at either.
    bool shortHeader = false;                 // header size 29: nothing after the sample count
    // Sample numbers count from 0 within this instrument. The loader adds the samples of the
    // instruments before it, so 0 in the third instrument of the basic song becomes 2.
    std::array<uint8_t, 96> map{};
    XmEnvelopeFixture volume;
    XmEnvelopeFixture panning;
    uint8_t vibratoType = 0, vibratoSweep = 0, vibratoDepth = 0, vibratoRate = 0;
    uint16_t fadeout = 0;
    // Stored header sizes, if not the sizes of the fields written; a larger size is filled
    // with bytes the loader must pass over.
    std::optional<uint32_t> headerSize;
    std::optional<uint32_t> sampleHeaderSize;
};

struct XmPatternFixture {
    // Version 0x0104 stores this in 16 bits, so 0 and 1000 can be written as they are. Version
    // 0x0102 stores rows - 1 in one byte and can express 1 to 256.
    unsigned rows = 64;
    std::vector<uint8_t> packed;
    std::optional<uint32_t> headerSize;  // as for instruments
};

// Makes a header that started at `start` as long as its stored size: fills the rest with
// bytes the loader must pass over, or cuts the fields written beyond the size (never its
// own 4 bytes). A size of 64 KiB or more stays unfilled, as a header that runs past the
// end of the file.
void fitHeaderTo(Bytes& b, size_t start, std::optional<uint32_t> size, uint32_t sizeField = 4) {
    // Without a size the fields stay as written. The call has to come straight after the header's
    // last field, because both branches below work on the end of the buffer.
    if (!size || *size >= 0x10000) return;
    // A size of 0 still leaves the size field: with the default of 4 the header ends at start + 4.
    // Sample headers pass 0 here, since their size is stored in the instrument header and they
    // have no size field of their own.
    size_t end = start + std::max(*size, sizeField);
    if (b.size() < end)
        b.fill(end - b.size(), 0xEE);
    else
        b.vec().resize(end);
}

// The defaults alone make a song that loads: one order, one pattern of 64 empty rows, two channels
// and no instruments. Tests set what they are about and leave the rest.
struct XmFixture {
    uint16_t version = 0x0104;
    std::string title = "xm fixture";
    std::string tracker = "FastTracker v2.00";
    uint16_t channels = 2;
    uint16_t songLength = 1;
    uint16_t restart = 0;
    uint16_t flags = 1;
    uint16_t speed = 6;
    uint16_t tempo = 125;
    std::vector<uint8_t> orders = {0};
    std::vector<XmPatternFixture> patterns = {XmPatternFixture{}};
    std::vector<XmInstrumentFixture> instruments;
    // These two replace the counts in the header without adding or removing any pattern or
    // instrument, which lets a test store 257 with two patterns in the file.
    std::optional<uint16_t> numPatterns;     // header counts, if not the sizes above
    std::optional<uint16_t> numInstruments;
    std::optional<uint32_t> headerSize;  // the module header's, counted from offset 60
};

// Writes 12 pairs of 4 bytes, 48 in all, and fills unused places with zeros. The fixed size keeps
// the fields behind the envelopes at the same offsets; points after the twelfth are dropped.
void writeEnvelopePoints(Bytes& b, const XmEnvelopeFixture& e) {
    for (size_t i = 0; i < 12; ++i) {
        auto p = i < e.points.size() ? e.points[i] : std::pair<uint16_t, uint16_t>{0, 0};
        b.le16(p.first).le16(p.second);
    }
}

// Missing bytes are written as 0. The data are deltas, so a zero repeats the value before it: the
// basic song's 16-bit sample stores three deltas and holds 0x120 up to its last value.
void writeSampleData(Bytes& b, const XmSampleFixture& s) {
    for (uint32_t i = 0; i < s.length; ++i) b.u8(i < s.data.size() ? s.data[i] : 0);
}

// Writes the instrument header, its sample headers and, for 0x0104, the sample data. For 0x0102
// the data are left out here, and buildXm puts them at the end of the file.
void writeInstrument(Bytes& b, const XmFixture& desc, const XmInstrumentFixture& ins) {
    bool v104 = desc.version == 0x0104;
    uint16_t declared = ins.declaredSamples.value_or(static_cast<uint16_t>(ins.samples.size()));
    // 4 size bytes, 22 of name, 1 of type and 2 of sample count make the 29. No sample header
    // follows, even when the count is not 0.
    if (ins.shortHeader) {
        b.le32(29).str(ins.name, 22).u8(0).le16(declared);
        return;
    }
    const size_t start = b.size();
    // 33 is the 29 bytes plus the 4-byte sample header size. The note map (96), two envelopes
    // (96), 14 bytes of counts, points, types and vibrato, and 4 for the fade-out and a spare word
    // bring it to 243; the 20 reserved bytes of 0x0104 make 263.
    uint32_t fields = declared == 0 ? 33 : v104 ? 263 : 243;
    b.le32(ins.headerSize.value_or(fields)).str(ins.name, 22).u8(0).le16(declared);
    b.le32(ins.sampleHeaderSize.value_or(40));
    if (declared == 0) {
        // An empty instrument with a stored size of 263 gets 230 filler bytes here, behind the 33
        // written.
        fitHeaderTo(b, start, ins.headerSize);
        return;
    }
    for (uint8_t m : ins.map) b.u8(m);
    writeEnvelopePoints(b, ins.volume);
    writeEnvelopePoints(b, ins.panning);
    b.u8(ins.volume.numPoints).u8(ins.panning.numPoints);
    b.u8(ins.volume.sustain).u8(ins.volume.loopStart).u8(ins.volume.loopEnd);
    b.u8(ins.panning.sustain).u8(ins.panning.loopStart).u8(ins.panning.loopEnd);
    b.u8(ins.volume.type).u8(ins.panning.type);
    b.u8(ins.vibratoType).u8(ins.vibratoSweep).u8(ins.vibratoDepth).u8(ins.vibratoRate);
    b.le16(ins.fadeout).le16(0);
    // Has to come before fitHeaderTo, which cuts these bytes off again for a stored size of 243
    // and leaves 7 of them for 250.
    if (v104) b.zeros(20);
    fitHeaderTo(b, start, ins.headerSize);
    for (const XmSampleFixture& s : ins.samples) {
        const size_t sampleStart = b.size();
        // The fields up to the spare byte take 18 bytes and the name 22, 40 together. A stored
        // size of 18 therefore keeps all the numbers and loses the name.
        b.le32(s.declaredLength.value_or(s.length)).le32(s.loopStart).le32(s.loopLength);
        b.u8(s.volume).u8(static_cast<uint8_t>(s.finetune)).u8(s.type).u8(s.panning);
        b.u8(static_cast<uint8_t>(s.relativeNote)).u8(0).str(s.name, 22);
        fitHeaderTo(b, sampleStart, ins.sampleHeaderSize, 0);
    }
    // The data of all samples follow after the last sample header, not each behind its own header.
    if (v104)
        for (const XmSampleFixture& s : ins.samples) writeSampleData(b, s);
}

// Lays out the whole file. After the common header, 0x0104 has patterns and then instruments with
// their data; 0x0102 has instruments, patterns and then all sample data. Any version other than
// 0x0104 gets the second layout.
std::vector<uint8_t> buildXm(const XmFixture& desc) {
    Bytes b;
    // 17 + 20 + 1 + 20 bytes and the 2 of the version put the header size field at offset 60, the
    // start passed to fitHeaderTo below.
    b.str("Extended Module: ").str(desc.title, 20).u8(0x1A).str(desc.tracker, 20);
    // 276 counts from the size field itself: 4 bytes of size, 8 words of 2 bytes and 256 orders.
    // The full header thus ends at 60 + 276 = 336.
    b.le16(desc.version).le32(desc.headerSize.value_or(276)).le16(desc.songLength).le16(desc.restart).le16(desc.channels);
    b.le16(desc.numPatterns.value_or(static_cast<uint16_t>(desc.patterns.size())));
    b.le16(desc.numInstruments.value_or(static_cast<uint16_t>(desc.instruments.size())));
    b.le16(desc.flags).le16(desc.speed).le16(desc.tempo);
    // All 256 places are written and songLength tells how many count. Orders past the list read as
    // pattern 0.
    for (size_t i = 0; i < 256; ++i) b.u8(i < desc.orders.size() ? desc.orders[i] : 0);
    fitHeaderTo(b, 60, desc.headerSize);

    bool v104 = desc.version == 0x0104;
    if (!v104)
        for (const auto& ins : desc.instruments) writeInstrument(b, desc, ins);
    for (const XmPatternFixture& p : desc.patterns) {
        const size_t start = b.size();
        // The two sizes differ because the row count takes two bytes in 0x0104 and one in 0x0102:
        // 4 + 1 + 2 + 2 = 9 against 4 + 1 + 1 + 2 = 8.
        b.le32(p.headerSize.value_or(v104 ? 9 : 8)).u8(0);
        if (v104)
            b.le16(p.rows);
        else
            b.u8(p.rows - 1);
        // The packed size is written before fitHeaderTo, as it is part of the header. A stored
        // size of 5 cuts off both the row count and this field.
        b.le16(static_cast<unsigned>(p.packed.size()));
        fitHeaderTo(b, start, p.headerSize);
        b.bytes(p.packed);
    }
    if (v104) {
        for (const auto& ins : desc.instruments) writeInstrument(b, desc, ins);
    } else {
        // Runs over every sample of the fixture, also those of an instrument whose header was
        // written short. A 0x0102 test with such a header has to clear its samples, or their bytes
        // would come before the next instrument's data.
        for (const auto& ins : desc.instruments)
            for (const XmSampleFixture& s : ins.samples) writeSampleData(b, s);
    }
    return b.vec();
}

// A packed cell with every item present (first byte the note, bit 7 clear).
std::vector<uint8_t> plainCell(uint8_t note, uint8_t ins, uint8_t vol, uint8_t type, uint8_t param) {
    // The note must stay below 0x80, because a first byte with bit 7 set is read as a mask.
    return {note, ins, vol, type, param};
}

// A packed cell that stores only its non-zero items behind a mask byte.
std::vector<uint8_t> maskedCell(uint8_t note, uint8_t ins, uint8_t vol, uint8_t type, uint8_t param) {
    std::vector<uint8_t> items;
    // Bit 7 is set from the start, so a cell with nothing in it becomes the single byte 0x80.
    uint8_t mask = 0x80;
    const uint8_t values[5] = {note, ins, vol, type, param};
    for (int i = 0; i < 5; ++i)
        if (values[i]) {
            // Bit i stands for item i in the order note, instrument, volume, type, parameter. The
            // cell (0, 3, 0xC4, 14, 0xA3) gets the mask 0x9E and is stored as 0x9E, 3, 0xC4, 14,
            // 0xA3.
            mask |= static_cast<uint8_t>(1 << i);
            items.push_back(values[i]);
        }
    items.insert(items.begin(), mask);
    return items;
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

// Two patterns, four instruments (one without samples), 8- and 16-bit samples, envelopes.
XmFixture basicXm(uint16_t version) {
    // Later tests depend on the exact sizes in this song, such as the lead's 1004 data bytes, the
    // final 3 and the sample numbers 0 to 3. A change here means changing the expectations and cut
    // positions there too.
    XmFixture desc;
    desc.version = version;
    desc.channels = 2;
    desc.songLength = 3;
    desc.restart = 1;
    desc.flags = 1;
    desc.speed = 3;
    desc.tempo = 140;
    desc.orders = {0, 1, 0};

    XmPatternFixture p0;
    // The packed data cover rows 0 and 1 and are 5 + 1 + 2 + 5 = 13 bytes long. Rows 2 to 63 have
    // no data and must load as empty cells.
    p0.rows = 64;
    append(p0.packed, plainCell(49, 1, 0x30, 12, 0x80));  // row 0, channel 0
    append(p0.packed, {0x80});                            // row 0, channel 1: empty
    append(p0.packed, maskedCell(97, 0, 0, 0, 0));        // row 1, channel 0: key off
    append(p0.packed, maskedCell(0, 3, 0xC4, 14, 0xA3));  // row 1, channel 1
    XmPatternFixture p1;
    p1.rows = 32;  // no packed data: 32 empty rows
    desc.patterns = {p0, p1};

    XmInstrumentFixture lead;
    lead.name = "lead";
    XmSampleFixture a;
    a.length = 4;
    a.loopStart = 1;
    a.loopLength = 2;
    a.type = 1;
    a.volume = 32;
    a.finetune = -16;
    a.panning = 200;
    a.relativeNote = -12;
    a.name = "eight";
    a.data = {1, 1, 1, 0xFF};
    XmSampleFixture b16;
    // An even count of bytes, with loop fields that are even too, so length and loop halve exactly
    // to 500, 100 and 200.
    b16.length = 1000;
    b16.loopStart = 200;
    b16.loopLength = 400;
    b16.type = 0x11;
    b16.name = "sixteen";
    b16.data = {0x10, 0x00, 0x10, 0x00, 0x00, 0x01};  // deltas 0x0010, 0x0010, 0x0100
    lead.samples = {a, b16};
    // Notes 0 to 47 keep sample 0 and notes 48 to 95 play sample 1. The tests look at both sides
    // of this border.
    for (int n = 48; n < 96; ++n) lead.map[n] = 1;
    lead.volume = {{{0, 64}, {10, 32}, {20, 0}}, 3, 1, 0, 2, kEnvelopeOn | kEnvelopeSustain | kEnvelopeLoop};
    // Type 0 leaves the envelope off, yet the loader still stores it and gives it a number.
    lead.panning = {{{0, 32}, {5, 64}}, 2, 0, 0, 0, 0};
    lead.vibratoType = 1;
    lead.vibratoSweep = 2;
    lead.vibratoDepth = 3;
    lead.vibratoRate = 4;
    lead.fadeout = 0x123;

    // It adds nothing to the sample or envelope numbers, so the instruments after it show whether
    // the loader skips it in both counts.
    XmInstrumentFixture silent;
    silent.name = "no samples";

    XmInstrumentFixture quiet;  // envelopes off
    quiet.name = "quiet";
    // A sample with no data still takes a sample number. That makes 2 + 0 + 1 + 1 = 4 samples in
    // the song.
    quiet.samples = {XmSampleFixture{}};  // length 0
    quiet.fadeout = 0x100;

    XmInstrumentFixture fading;
    fading.name = "fading";
    XmSampleFixture c;
    c.length = 3;
    c.data = {5, 0, 0};
    fading.samples = {c};
    fading.volume = {{{0, 64}, {4, 0}}, 2, 0, 0, 0, kEnvelopeOn};
    // The loader doubles the fade-out in 16 bits, so 0x8000 becomes 0x10000 and is kept as 0.
    fading.fadeout = 0x8000;

    desc.instruments = {lead, silent, quiet, fading};
    return desc;
}

// The two layouts order patterns, instruments and sample data differently, so each seed holds a
// structure the other does not.
QV_FUZZ_SEED("module/xm-basic") { return buildXm(basicXm(0x0104)); }
QV_FUZZ_SEED("module/xm-0102") { return buildXm(basicXm(0x0102)); }

// Loads the bytes and expects the given result; a module that loads must be sound.
std::unique_ptr<Module> loadBytes(const std::vector<uint8_t>& bytes, ErrorCode expect = kOk) {
    // The module is returned after a refused load as well, so the pointer is not null in either
    // case. Its contents mean something only if the load gave kOk.
    auto m = std::make_unique<Module>();
    EXPECT_EQ(loadXm(*m, bytes), expect);
    if (expect == kOk) {
        EXPECT_MODULE_VALID(*m);
    }
    return m;
}

// ---- Tests ----------------------------------------------------------------------------

TEST(XmLoader, LoadsBothLayoutsAlike) {
    // One set of expectations serves both versions. The song is the same, so any difference comes
    // from where the parts lie in the file.
    for (uint16_t version : {uint16_t{0x0104}, uint16_t{0x0102}}) {
        SCOPED_TRACE(version);
        auto m = loadBytes(buildXm(basicXm(version)));
        EXPECT_EQ(m->titleText(), "xm fixture");
        EXPECT_EQ(m->trackerNameText(), "FastTracker v2.00");
        // signatureText gives the name without the colon and space at its end, while the raw field
        // compared on the next line keeps all 17 bytes.
        EXPECT_EQ(m->signatureText(), "Extended Module");
        EXPECT_EQ(std::string(m->signature, 17), "Extended Module: ");
        EXPECT_EQ(m->title[32], 0);
        EXPECT_EQ(m->version, version);
        EXPECT_EQ(m->songLength, 3);
        EXPECT_EQ(m->restartPosition, 1);
        EXPECT_EQ(m->numChannels, 2);
        EXPECT_EQ(m->numPatterns, 2);
        EXPECT_EQ(m->numInstruments, 4);
        EXPECT_EQ(m->numSamples, 4);
        EXPECT_EQ(m->flags, 1);
        EXPECT_EQ(m->initialSpeed, 3);
        EXPECT_EQ(m->initialTempo, 140);
        EXPECT_EQ(m->initialGlobalVolume, 255);
        EXPECT_EQ(m->fastVolumeSlides, 0);
        // Looks at all kMaxChannels entries, not just the song's two, since unused channels must
        // start in the middle as well.
        for (int c = 0; c < kMaxChannels; ++c) EXPECT_EQ(m->channelPanning[c], 128) << c;

        const Pattern& p0 = m->patterns[0];
        EXPECT_EQ(p0.rows, 64);
        EXPECT_EQ(p0.numEffects, 2);
        EXPECT_EQ(p0.numChannels, 2);
        // A loaded cell is note, instrument, then two effect and operand pairs: first the volume
        // column, then the effect column. Volume 0x30 means 32 of 64 and becomes 32 * 255 / 64 =
        // 127; the effect's 0x80 is limited to 64 and becomes 255.
        const std::array<uint8_t, 6> cells[] = {
            {49, 1, fx::kSetVolume, 127, fx::kSetVolume, 255},
            {0, 0, 0, 0, 0, 0},
            {kNoteKeyOff, 0, 0, 0, 0, 0},
            {0, 3, fx::kSetPanning, 68, fx::kFineVolumeUp, 3},
        };
        for (unsigned i = 0; i < 4; ++i)
            for (unsigned k = 0; k < 6; ++k) EXPECT_EQ(p0.cell(i / 2, i % 2)[k], cells[i][k]) << i << "/" << k;
        EXPECT_EQ(m->patterns[1].rows, 32);
        // The last cell of a pattern stored without any packed data.
        EXPECT_EQ(m->patterns[1].cell(31, 1)[0], 0);

        const Instrument& lead = m->instruments[0];
        EXPECT_STREQ(lead.name, "lead");
        EXPECT_EQ(lead.numSamples, 2);
        EXPECT_EQ(lead.noteToSample[47], 0);
        EXPECT_EQ(lead.noteToSample[48], 1);
        // The file's map has 96 entries; the place after them must be 0.
        EXPECT_EQ(lead.noteToSample[96], 0);
        EXPECT_EQ(m->instruments[1].numSamples, 0);
        EXPECT_EQ(m->instruments[2].noteToSample[0], 2);  // sample numbers continue across instruments
        EXPECT_EQ(m->instruments[3].noteToSample[95], 3);

        const Sample& a = m->samples[0];
        EXPECT_EQ(a.length, 4u);
        EXPECT_EQ(a.loopStart, 1u);
        EXPECT_EQ(a.loopLength, 2u);
        EXPECT_EQ(a.type, 1);
        // The stored volume 32 of 64 is scaled to 255, with the fraction dropped: 127.5 gives 127.
        EXPECT_EQ(a.volume, 127);
        EXPECT_EQ(a.finetune, -16);
        EXPECT_EQ(a.panning, 200);
        EXPECT_EQ(a.relativeNote, -12);
        EXPECT_EQ(a.defaultFlags, 3);
        EXPECT_STREQ(a.name, "eight");
        // Running sums of the stored deltas 1, 1, 1 and 0xFF, the last being -1: 1, 2, 3, 2.
        const int8_t decoded[] = {1, 2, 3, 2};
        for (int i = 0; i < 4; ++i) EXPECT_EQ(a.data8()[i], decoded[i]) << i;
        EXPECT_EQ(a.vibratoType, 1);
        EXPECT_EQ(a.vibratoSweep, 2);
        // Vibrato depth and fade-out are doubled by the loader, from 3 to 6 and from 0x123 to
        // 0x246. The other vibrato fields pass unchanged.
        EXPECT_EQ(a.vibratoDepth, 6);
        EXPECT_EQ(a.vibratoRate, 4);
        EXPECT_EQ(a.fadeout, 0x246);

        const Sample& b = m->samples[1];
        EXPECT_TRUE(b.is16Bit());
        EXPECT_EQ(b.length, 500u);
        EXPECT_EQ(b.loopStart, 100u);
        EXPECT_EQ(b.loopLength, 200u);
        EXPECT_EQ(b.data16()[0], 0x10);
        EXPECT_EQ(b.data16()[1], 0x20);
        EXPECT_EQ(b.data16()[2], 0x120);
        EXPECT_EQ(b.data16()[499], 0x120);

        EXPECT_EQ(m->samples[2].length, 0u);
        EXPECT_EQ(m->samples[2].fadeout, 512);    // kept with the volume envelope off
        EXPECT_EQ(m->samples[3].fadeout, 0);      // 0x8000 doubled, kept to 16 bits
        EXPECT_EQ(m->samples[3].data8()[2], 5);

        // One envelope pair per instrument with samples, in file order, even when off.
        EXPECT_EQ(m->numVolumeEnvelopes, 3);
        EXPECT_EQ(m->numPanningEnvelopes, 3);
        // Envelope numbers in samples count from 1, one above the index in the module's arrays.
        // Both lead samples share number 1; the instrument without samples uses none, so the next
        // two get 2 and 3.
        const uint16_t envelopeOf[] = {1, 1, 2, 3};
        for (int s = 0; s < 4; ++s) {
            EXPECT_EQ(m->samples[s].volumeEnvelope, envelopeOf[s]) << s;
            EXPECT_EQ(m->samples[s].panningEnvelope, envelopeOf[s]) << s;
        }
        const Envelope& v = m->volumeEnvelopes[0];
        EXPECT_EQ(v.numPoints, 3);
        EXPECT_EQ(v.points[1].x, 10);
        // Envelope heights are multiplied by 4, so 32 becomes 128 and 64 becomes 256.
        EXPECT_EQ(v.points[1].y, 128);
        EXPECT_EQ(v.points[0].y, 256);
        EXPECT_EQ(v.sustainPoint, 1);
        EXPECT_EQ(v.loopEnd, 2);
        EXPECT_EQ(v.type, 7);
        EXPECT_EQ(m->panningEnvelopes[0].points[0].y, 128);
        EXPECT_EQ(m->panningEnvelopes[0].type, 0);
    }
}

TEST(XmLoader, ConvertsNotesVolumeColumnAndEffects) {
    struct Case {
        // What is written to the file. In the volume column 0x10 to 0x50 set the volume; from 0x60
        // up the high digit picks a command and the low digit is its operand. A panning digit is
        // spread over the full range: 0xC4 gives 4 * 17 = 68.
        uint8_t note, vol, type, param;
        // What the loaded cell must hold; fx0 and op0 come from the volume column, fx1 and op1
        // from the effect column. Types 14 and 33 are split by the high digit of their parameter:
        // 14 with 0xA3 becomes 0x3A with 3, and 33 with 0x15 becomes 0x41 with 5. Types without a
        // counterpart lose their parameter too, leaving 0 and 0.
        uint8_t outNote, fx0, op0, fx1, op1;
    } cases[] = {
        // notes
        {1, 0, 0, 0, 1, 0, 0, 0, 0},
        {96, 0, 0, 0, 96, 0, 0, 0, 0},
        {97, 0, 0, 0, kNoteKeyOff, 0, 0, 0, 0},
        // volume column
        {0, 0x0F, 0, 0, 0, 0, 0, 0, 0},
        {0, 0x10, 0, 0, 0, 0x0C, 0, 0, 0},
        {0, 0x30, 0, 0, 0, 0x0C, 127, 0, 0},
        {0, 0x50, 0, 0, 0, 0x0C, 255, 0, 0},
        {0, 0x51, 0, 0, 0, 0, 0, 0, 0},
        {0, 0x60, 0, 0, 0, fx::kVolumeColumnZeroOperand, 0x6, 0, 0},  // a command of 0 keeps its digit
        {0, 0x63, 0, 0, 0, 0x0A, 0x03, 0, 0},
        {0, 0x73, 0, 0, 0, 0x0A, 0x30, 0, 0},
        {0, 0x84, 0, 0, 0, 0x3B, 4, 0, 0},
        {0, 0x95, 0, 0, 0, 0x3A, 5, 0, 0},
        {0, 0xA6, 0, 0, 0, 0x04, 0x60, 0, 0},
        {0, 0xB7, 0, 0, 0, 0x04, 0x07, 0, 0},
        {0, 0xC0, 0, 0, 0, fx::kVolumeColumnZeroOperand, 0xC, 0, 0},
        {0, 0xC4, 0, 0, 0, 0x08, 68, 0, 0},
        {0, 0xCF, 0, 0, 0, 0x08, 255, 0, 0},
        {0, 0xD2, 0, 0, 0, 0x19, 0x02, 0, 0},
        {0, 0xE3, 0, 0, 0, 0x19, 0x30, 0, 0},
        {0, 0xF9, 0, 0, 0, 0x03, 9, 0, 0},
        {0, 0xF0, 0, 0, 0, fx::kVolumeColumnZeroOperand, 0xF, 0, 0},
        // effect column
        {0, 0, 0, 0x37, 0, 0, 0, 0x20, 0x37},
        {0, 0, 1, 0x05, 0, 0, 0, 0x01, 0x05},
        {0, 0, 2, 0x06, 0, 0, 0, 0x02, 0x06},
        {0, 0, 3, 0x07, 0, 0, 0, 0x03, 0x07},
        {0, 0, 4, 0x48, 0, 0, 0, 0x04, 0x48},
        {0, 0, 5, 0x00, 0, 0, 0, 0x05, 0x00},
        {0, 0, 6, 0x20, 0, 0, 0, 0x06, 0x20},
        {0, 0, 7, 0x33, 0, 0, 0, 0x07, 0x33},
        {0, 0, 8, 0xC0, 0, 0, 0, 0x08, 0xC0},
        {0, 0, 9, 0x10, 0, 0, 0, 0x09, 0x10},
        {0, 0, 10, 0x0F, 0, 0, 0, 0x0A, 0x0F},
        {0, 0, 11, 0x02, 0, 0, 0, 0x0B, 0x02},
        {0, 0, 12, 0x80, 0, 0, 0, 0x0C, 255},
        {0, 0, 12, 0x20, 0, 0, 0, 0x0C, 127},
        {0, 0, 13, 0x16, 0, 0, 0, 0x0D, 0x16},
        {0, 0, 14, 0xA3, 0, 0, 0, 0x3A, 3},
        {0, 0, 14, 0x12, 0, 0, 0, 0x31, 2},
        {0, 0, 15, 0x7D, 0, 0, 0, 0x0F, 0x7D},
        {0, 0, 16, 0x40, 0, 0, 0, 0x10, 255},
        {0, 0, 17, 0x12, 0, 0, 0, 0x11, 0x12},
        {0, 0, 18, 0x05, 0, 0, 0, 0, 0},
        {0, 0, 19, 0x05, 0, 0, 0, 0, 0},
        {0, 0, 20, 0x03, 0, 0, 0, 0x14, 0x03},
        {0, 0, 21, 0x04, 0, 0, 0, 0x15, 0x04},
        {0, 0, 24, 0x04, 0, 0, 0, 0, 0},
        {0, 0, 25, 0x1F, 0, 0, 0, 0x19, 0x1F},
        {0, 0, 27, 0x34, 0, 0, 0, 0x1B, 0x34},
        {0, 0, 29, 0x21, 0, 0, 0, 0x1D, 0x21},
        {0, 0, 33, 0x15, 0, 0, 0, 0x41, 5},
        {0, 0, 33, 0x25, 0, 0, 0, 0x42, 5},
        {0, 0, 33, 0x05, 0, 0, 0, 0x40, 5},
        {0, 0, 33, 0x35, 0, 0, 0, 0x43, 5},
        {0, 0, 34, 0x01, 0, 0, 0, 0, 0},
        {0, 0, 255, 0x01, 0, 0, 0, 0, 0},
        // both columns in one cell
        {49, 0x40, 15, 0x06, 49, 0x0C, 191, 0x0F, 0x06},
    };
    // Each case takes one row of a single pattern, so the table must not grow past 256 entries,
    // the row limit the loader applies.
    const unsigned n = std::size(cases);
    XmFixture desc;
    desc.channels = 2;
    XmPatternFixture p;
    p.rows = n;
    for (unsigned i = 0; i < n; ++i) {
        const Case& c = cases[i];
        // Channel 0 as a plain cell, channel 1 as a masked cell: both must read alike.
        append(p.packed, plainCell(c.note, 0, c.vol, c.type, c.param));
        append(p.packed, maskedCell(c.note, 0, c.vol, c.type, c.param));
    }
    desc.patterns = {p};
    auto m = loadBytes(buildXm(desc));
    for (unsigned i = 0; i < n; ++i) {
        const Case& c = cases[i];
        for (unsigned ch = 0; ch < 2; ++ch) {
            const uint8_t* cell = m->patterns[0].cell(i, ch);
            // Byte 1, the instrument, is left out of the comparison, as both cells are written
            // with instrument 0.
            std::array<uint8_t, 5> got{cell[0], cell[2], cell[3], cell[4], cell[5]};
            std::array<uint8_t, 5> want{c.outNote, c.fx0, c.op0, c.fx1, c.op1};
            EXPECT_EQ(got, want) << "row " << i << " channel " << ch;
        }
    }
}

TEST(XmLoader, ShortInstrumentHeaderConsumesTwentyNineBytes) {
    XmFixture desc;
    XmInstrumentFixture empty;
    empty.shortHeader = true;
    empty.declaredSamples = 3;  // ignored: nothing follows the 29 bytes
    empty.name = "short";
    XmInstrumentFixture next;
    next.name = "next";
    XmSampleFixture s;
    s.length = 2;
    s.data = {7, 1};
    next.samples = {s};
    desc.instruments = {empty, next};
    // If the loader read more than 29 bytes for the first instrument, the second would start at
    // the wrong place and its name and sample would not match.
    auto m = loadBytes(buildXm(desc));
    EXPECT_STREQ(m->instruments[0].name, "short");
    EXPECT_EQ(m->instruments[0].numSamples, 0);  // no sample to play
    EXPECT_STREQ(m->instruments[1].name, "next");
    EXPECT_EQ(m->instruments[1].numSamples, 1);
    // The three declared samples must not use up sample numbers: the next instrument's sample is
    // number 0 and its envelope pair number 1.
    EXPECT_EQ(m->numSamples, 1);
    EXPECT_EQ(m->samples[0].length, 2u);
    EXPECT_EQ(m->samples[0].data8()[1], 8);
    EXPECT_EQ(m->samples[0].volumeEnvelope, 1);
}

// Trackers write headers larger than the fields the loader knows: every instrument at its
// full 263 bytes even without samples, and longer module, pattern and sample headers.
TEST(XmLoader, HeadersAreLeftAtTheEndTheirStoredSizesGive) {
    for (uint16_t version : {uint16_t{0x0104}, uint16_t{0x0102}}) {
        SCOPED_TRACE(version);
        XmFixture desc;
        desc.version = version;
        // 12 filler bytes of 0xEE follow the orders, so what comes next starts at 60 + 288 = 348.
        // A loader that went by the known fields would read the filler as a pattern or instrument.
        desc.headerSize = 276 + 12;
        XmPatternFixture pat;
        // 7 filler bytes behind the 9 fields of 0x0104, and 8 behind the 8 of 0x0102.
        pat.headerSize = 9 + 7;
        append(pat.packed, plainCell(49, 3, 0, 15, 0x07));
        desc.patterns = {pat};
        XmInstrumentFixture first, empty, last;
        first.name = "first";
        // For 0x0102 the fields end at 243, so the same stored size leaves 40 filler bytes there
        // against 20 in 0x0104.
        first.headerSize = 263 + 20;
        first.sampleHeaderSize = 40 + 6;
        XmSampleFixture s;
        s.length = 2;
        s.data = {5, 1};
        s.name = "one";
        XmSampleFixture t = s;
        t.name = "two";
        t.data = {9, 0};
        first.samples = {s, t};
        empty.name = "empty";
        empty.headerSize = 263;
        last.name = "last";
        last.sampleHeaderSize = 64;
        XmSampleFixture u = s;
        u.name = "three";
        u.data = {0x70, 1};
        last.samples = {u};
        desc.instruments = {first, empty, last};
        auto m = loadBytes(buildXm(desc));
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->patterns[0].cell(0, 0)[kCellNote], 49);
        EXPECT_EQ(m->patterns[0].cell(0, 0)[kCellInstrument], 3);
        // The packed data end after one cell, so the second channel of row 0 stays empty.
        EXPECT_EQ(m->patterns[0].cell(0, 1)[kCellNote], 0);
        EXPECT_STREQ(m->instruments[1].name, "empty");
        EXPECT_EQ(m->instruments[1].numSamples, 0);
        EXPECT_STREQ(m->instruments[2].name, "last");
        EXPECT_EQ(m->numSamples, 3);
        // Note map entry 0 of the last instrument, plus the two samples of the first; the empty
        // one adds none.
        EXPECT_EQ(m->instruments[2].noteToSample[0], 2);
        const char* names[] = {"one", "two", "three"};
        // The second value of each sample after summing its deltas: 5 + 1, 9 + 0 and 0x70 + 1.
        // They match only if the data start was found exactly.
        const int8_t second[] = {6, 9, 0x71};
        for (int i = 0; i < 3; ++i) {
            EXPECT_STREQ(m->samples[i].name, names[i]);
            ASSERT_EQ(m->samples[i].length, 2u);
            EXPECT_EQ(m->samples[i].data8()[1], second[i]) << i;
        }
    }
}

// Some trackers write 0x0104 instruments of 243 bytes, without the 20 reserved bytes at the
// end: the sample headers follow directly.
TEST(XmLoader, InstrumentHeaderWithoutReservedBytes) {
    XmFixture desc;
    XmInstrumentFixture first, second;
    first.headerSize = 243;
    first.vibratoDepth = 3;
    first.vibratoRate = 9;
    XmSampleFixture s;
    s.length = 3;
    s.data = {4, 1, 1};
    s.name = "one";
    first.samples = {s};
    // Between the two known sizes: 7 of the 20 reserved bytes stay and 13 are cut, so testing for
    // 243 alone would not be enough.
    second.headerSize = 250;
    XmSampleFixture t = s;
    t.name = "two";
    second.samples = {t};
    desc.instruments = {first, second};
    auto m = loadBytes(buildXm(desc));
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->numSamples, 2);
    EXPECT_EQ(m->samples[0].vibratoRate, 9);  // the fields before the missing bytes are read
    for (int i = 0; i < 2; ++i) {
        EXPECT_STREQ(m->samples[i].name, i ? "two" : "one");
        ASSERT_EQ(m->samples[i].length, 3u);
        // The deltas 4, 1, 1 add up to 6 at the third value.
        EXPECT_EQ(m->samples[i].data8()[2], 6) << i;
    }
    EXPECT_EQ(m->instruments[1].noteToSample[0], 1);
}

// Headers smaller than the fields the loader knows: the fields the stored size holds come
// from the file, the others are 0, and the next structure starts at the stored end.
TEST(XmLoader, ShortHeadersHoldTheFieldsTheirSizesGive) {
    // Two instruments with a sample each; the second one's sample data holds 9, 10.
    auto song = [](uint16_t version, auto change) {
        XmFixture desc;
        desc.version = version;
        desc.songLength = 3;
        desc.orders = {0, 1, 0};
        XmPatternFixture p0, p1;
        append(p0.packed, plainCell(49, 2, 0, 15, 0x07));
        p1.rows = 8;
        desc.patterns = {p0, p1};
        XmInstrumentFixture first, second;
        first.name = "first";
        second.name = "second";
        XmSampleFixture s;
        s.length = 2;
        s.data = {5, 1};
        s.volume = 48;
        s.name = "one";
        first.samples = {s};
        s.data = {9, 1};
        s.name = "two";
        second.samples = {s};
        for (uint8_t& m : second.map) m = 0;
        second.volume = {{{0, 64}, {10, 32}}, 2, 0, 0, 0, kEnvelopeOn};
        second.fadeout = 0x40;
        desc.instruments = {first, second};
        // The change is made last, on the finished song, so each case names just the field in
        // which it differs.
        change(desc);
        return buildXm(desc);
    };
    // Checks the last sample in the file, which can be right only if every header before it was
    // left at its proper end. Its deltas 9, 1 decode to 9, 10. A failed ASSERT here leaves this
    // helper but not the check that called it.
    auto expectSecondSample = [](const Module& m) {
        ASSERT_EQ(m.numSamples, 2);
        EXPECT_STREQ(m.instruments[1].name, "second");
        ASSERT_EQ(m.samples[1].length, 2u);
        EXPECT_EQ(m.samples[1].data8()[0], 9);
        EXPECT_EQ(m.samples[1].data8()[1], 10);
    };
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        std::function<void(const Module&)> check;  // none: the load fails with -8
    } cases[] = {
        {"module header with the orders the song uses (21 bytes: one order)",
         song(0x0104, [](XmFixture& d) { d.headerSize = 21; }),
         [&](const Module& m) {
             // 20 bytes are the size and the eight words, so 21 leave room for a single order and
             // the song's three shrink to one.
             EXPECT_EQ(m.songLength, 1);  // limited to the stored orders
             EXPECT_EQ(m.orders[0], 0);
             EXPECT_EQ(m.orders[1], 0);
             EXPECT_EQ(m.patterns[0].cell(0, 0)[kCellInstrument], 2);
             EXPECT_EQ(m.patterns[1].rows, 8u);
             expectSecondSample(m);
         }},
        {"0x0102 module header of 23 bytes", song(0x0102, [](XmFixture& d) { d.headerSize = 23; }),
         [&](const Module& m) {
             // 23 bytes hold exactly the three orders the song uses, so its length is not reduced.
             // The places behind them read as 0.
             EXPECT_EQ(m.songLength, 3);
             EXPECT_EQ(m.orders[1], 1);
             EXPECT_EQ(m.orders[3], 0);
             EXPECT_EQ(m.patterns[1].rows, 8u);
             expectSecondSample(m);
         }},
        {"module header of 20 bytes: no orders", song(0x0104, [](XmFixture& d) { d.headerSize = 20; }),
         [&](const Module& m) {
             // With no order stored the length becomes 0, yet patterns and instruments still load.
             // One byte less, in the next case, cuts into the tempo field and the load is refused.
             EXPECT_EQ(m.songLength, 0);
             expectSecondSample(m);
         }},
        {"module header of 19 bytes", song(0x0104, [](XmFixture& d) { d.headerSize = 19; }), nullptr},
        {"instrument header ending inside the volume envelope",
         song(0x0104, [](XmFixture& d) { d.instruments[1].headerSize = 33 + 96 + 6; }),
         [&](const Module& m) {
             expectSecondSample(m);
             const Envelope& e = m.volumeEnvelopes[1];
             // 33 + 96 bytes reach to the start of the envelope, and 6 more hold point 0 and the x
             // of point 1. The y of point 1, the envelope type and the fade-out lie past the end
             // and read as 0, though the fixture sets them.
             EXPECT_EQ(e.points[0].y, 256);  // stored
             EXPECT_EQ(e.points[1].y, 0);    // past the size
             EXPECT_EQ(e.type, 0);
             EXPECT_EQ(m.samples[1].fadeout, 0);
         }},
        {"0x0102 instrument header of 29 bytes: no samples",
         song(0x0102, [](XmFixture& d) { d.instruments[0].shortHeader = true; d.instruments[0].samples.clear(); }),
         [&](const Module& m) {
             EXPECT_EQ(m.instruments[0].numSamples, 0);
             ASSERT_EQ(m.numSamples, 1);
             // The first instrument's samples were cleared, so the second one's are now number 0.
             EXPECT_EQ(m.samples[0].data8()[0], 9);
         }},
        {"instrument header of 0 bytes: only its size",
         song(0x0104, [](XmFixture& d) { d.instruments[0].headerSize = 0; d.instruments[0].samples.clear(); }),
         [&](const Module& m) {
             // Just the 4 size bytes are left of this instrument, and the next one starts right
             // behind them.
             EXPECT_EQ(m.instruments[0].name[0], 0);
             EXPECT_EQ(m.instruments[0].numSamples, 0);
             EXPECT_STREQ(m.instruments[1].name, "second");
             ASSERT_EQ(m.numSamples, 1);
             EXPECT_EQ(m.samples[0].data8()[1], 10);
         }},
        {"sample header of 18 bytes: no name",
         song(0x0102, [](XmFixture& d) { d.instruments[1].sampleHeaderSize = 18; }),
         [&](const Module& m) {
             expectSecondSample(m);
             // The volume lies within the 18 bytes and loads as 48 * 255 / 64 = 191, while the
             // name behind it comes out empty.
             EXPECT_EQ(m.samples[1].volume, 191);
             EXPECT_EQ(m.samples[1].name[0], 0);
             // The sample header size belongs to one instrument: the first keeps 40 bytes and with
             // them its sample's name.
             EXPECT_STREQ(m.samples[0].name, "one");
         }},
        {"pattern header of 5 bytes: no row count", song(0x0104, [](XmFixture& d) { d.patterns[1].headerSize = 5; }),
         [&](const Module& m) {
             EXPECT_EQ(m.patterns[1].rows, 64u);  // as a stored row count of 0
             expectSecondSample(m);
         }},
        // A header that reaches past the end of the file: the file is cut inside it.
        {"instrument header past the end", song(0x0104, [](XmFixture& d) { d.instruments[1].headerSize = 0xFFFFFFF0u; }),
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A case without a check stands for a file the loader must refuse.
        auto m = loadBytes(c.bytes, c.check ? kOk : kErrLoaderFailed);
        if (c.check && m) c.check(*m);
    }
}

TEST(XmLoader, AtMost255Samples) {
    struct Case { uint16_t version; unsigned samples; ErrorCode expect; } cases[] = {
        {0x0104, 255, kOk}, {0x0104, 256, kErrLoaderFailed}, {0x0104, 300, kErrLoaderFailed},
        {0x0102, 255, kOk}, {0x0102, 256, kErrLoaderFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.samples);
        XmFixture desc;
        desc.version = c.version;
        // Two instruments, so that the limit is met inside the second one.
        XmInstrumentFixture first, second;
        XmSampleFixture s;
        s.length = 1;
        s.data = {3};
        // 100 samples are in the first instrument and the rest in the second, so 256 in all means
        // 156 there.
        first.samples.assign(100, s);
        second.samples.assign(c.samples - 100, s);
        // The last sample, counted within the second instrument. With 255 samples the entry is 154
        // and loads as 100 + 154 = 254, the highest number this limit lets a note refer to.
        for (auto& v : second.map) v = static_cast<uint8_t>(c.samples - 101);
        desc.instruments = {first, second};
        auto m = loadBytes(buildXm(desc), c.expect);
        if (c.expect == kOk) {
            EXPECT_EQ(m->numSamples, c.samples);
            EXPECT_EQ(m->samples[c.samples - 1].data8()[0], 3);
            EXPECT_EQ(m->instruments[1].noteToSample[0], c.samples - 1);
        }
    }
}

TEST(XmLoader, EnvelopesTheEngineCannotFollowAreMended) {
    struct Case {
        XmEnvelopeFixture in;
        // What the loader must keep. An envelope with fewer than two points loses its on bit, a
        // loop that ends past the last point or before its start loses the loop bit, and the count
        // is limited to 12. Type 5 is on with loop, 1 is on alone.
        uint8_t numPoints, type;
    } cases[] = {
        {{{{0, 64}}, 1, 0, 0, 0, kEnvelopeOn}, 1, 0},                       // one point: off
        {{{}, 0, 0, 0, 0, kEnvelopeOn | kEnvelopeSustain}, 0, kEnvelopeSustain},  // no point
        {{{{0, 64}, {5, 0}}, 2, 0, 0, 1, kEnvelopeOn | kEnvelopeLoop}, 2, 5},     // sound loop
        {{{{0, 64}, {5, 0}}, 2, 0, 0, 2, kEnvelopeOn | kEnvelopeLoop}, 2, 1},     // loop end beyond
        {{{{0, 64}, {5, 0}}, 2, 0, 1, 0, kEnvelopeOn | kEnvelopeLoop}, 2, 1},     // start after end
        {{{{0, 64}, {5, 0}}, 40, 0, 0, 30, kEnvelopeOn | kEnvelopeLoop}, 12, 1},  // 12 points held
    };
    XmFixture desc;
    for (const Case& c : cases) {
        XmInstrumentFixture ins;
        ins.samples = {XmSampleFixture{}};
        // The same input goes to both envelopes, as both must be mended by the same rules.
        ins.volume = c.in;
        ins.panning = c.in;
        ins.fadeout = 0x10;
        desc.instruments.push_back(ins);
    }
    auto m = loadBytes(buildXm(desc));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Each instrument has one sample, so envelope pair i belongs to case i.
        for (const Envelope* e : {&m->volumeEnvelopes[i], &m->panningEnvelopes[i]}) {
            EXPECT_EQ(e->numPoints, cases[i].numPoints);
            EXPECT_EQ(e->type, cases[i].type);
        }
        // The fade-out is kept whether the volume envelope runs or not (the engine decides).
        EXPECT_EQ(m->samples[i].fadeout, 0x20);
    }
}

TEST(XmLoader, EnvelopeValuesStayInTheModelsRange) {
    XmFixture desc;
    XmInstrumentFixture ins;
    ins.samples = {XmSampleFixture{}};
    ins.volume = {{{0, 64}, {3, 100}, {6, 0xFFFF}}, 3, 0, 0, 0, kEnvelopeOn};
    desc.instruments = {ins};
    auto m = loadBytes(buildXm(desc));
    EXPECT_EQ(m->volumeEnvelopes[0].points[0].y, 256);
    // 100 is above the highest file value of 64, so it is limited to 256 instead of becoming 400.
    // The same holds for 0xFFFF below, and the x of that point is kept.
    EXPECT_EQ(m->volumeEnvelopes[0].points[1].y, 256);
    EXPECT_EQ(m->volumeEnvelopes[0].points[2].y, 256);
    EXPECT_EQ(m->volumeEnvelopes[0].points[2].x, 6);
}

TEST(XmLoader, PatternDataOfEveryShape) {
    XmFixture desc;
    desc.channels = 2;
    desc.songLength = 5;
    desc.orders = {0, 1, 2, 3, 4};
    XmPatternFixture shortData;  // stops inside the second cell of row 0
    shortData.rows = 4;
    shortData.packed = plainCell(49, 2, 0x20, 1, 2);
    shortData.packed.push_back(50);
    shortData.packed.push_back(3);
    XmPatternFixture longData;  // more packed cells than the pattern holds
    longData.rows = 1;
    // One row of two channels holds two cells; the third and fourth must be passed over without
    // being stored in the next pattern.
    for (int i = 0; i < 4; ++i) append(longData.packed, maskedCell(static_cast<uint8_t>(60 + i), 0, 0, 0, 0));
    XmPatternFixture noRows;
    // Its data bytes must still be skipped, or the patterns behind it would be read out of step.
    noRows.rows = 0;
    noRows.packed = maskedCell(1, 1, 0, 0, 0);
    XmPatternFixture manyRows;
    manyRows.rows = 1000;
    XmPatternFixture after;  // read in step after the patterns above
    after.rows = 2;
    after.packed = maskedCell(0, 0, 0, 15, 9);
    desc.patterns = {shortData, longData, noRows, manyRows, after};
    auto m = loadBytes(buildXm(desc));

    const Pattern& a = m->patterns[0];
    EXPECT_EQ(a.cell(0, 0)[0], 49);
    EXPECT_EQ(a.cell(0, 0)[4], fx::kPortaUp);
    EXPECT_EQ(a.cell(0, 1)[0], 50);  // what the data holds of a cut cell
    EXPECT_EQ(a.cell(0, 1)[1], 3);
    EXPECT_EQ(a.cell(0, 1)[2], 0);
    EXPECT_EQ(a.cell(3, 1)[0], 0);
    const Pattern& b = m->patterns[1];
    EXPECT_EQ(b.rows, 1);
    // The cells carry notes 60 to 63, and the second of them is the last that fits.
    EXPECT_EQ(b.cell(0, 1)[0], 61);
    EXPECT_EQ(m->patterns[2].rows, 64);  // no rows: an empty pattern of 64 rows
    EXPECT_EQ(m->patterns[2].cell(0, 0)[0], 0);
    // The stored 1000 rows are limited to 256.
    EXPECT_EQ(m->patterns[3].rows, 256);
    EXPECT_EQ(m->patterns[4].rows, 2);
    EXPECT_EQ(m->patterns[4].cell(0, 0)[4], fx::kSetSpeedTempo);
    EXPECT_EQ(m->patterns[4].cell(0, 0)[5], 9);
}

// Issue: an order list may name a pattern the file does not hold.
TEST(XmLoader, OrderNamingAMissingPatternGetsAnEmptyPattern) {
    XmFixture desc;
    // Differs from the fixture's default of two, to show that the added pattern takes the song's
    // channel count.
    desc.channels = 6;
    desc.songLength = 3;
    desc.orders = {0, 1, 0};  // only pattern 0 is stored
    auto m = loadBytes(buildXm(desc));
    const Pattern& p = m->patterns[1];
    ASSERT_NE(p.data, nullptr);
    EXPECT_EQ(p.rows, 64);
    EXPECT_EQ(p.numChannels, 6);
    for (size_t i = 0; i < p.dataSize(); ++i) ASSERT_EQ(p.data[i], 0) << i;
    // One pattern is stored; the added one raises the count to 2.
    EXPECT_EQ(m->numPatterns, 2);
}

TEST(XmLoader, SamplesAndLoopsAreKeptInsideTheFile) {
    XmFixture desc;
    XmInstrumentFixture ins;
    XmSampleFixture past;  // loop runs past the end: cut at the end
    past.length = 100;
    past.loopStart = 60;
    past.loopLength = 80;
    past.type = 1;
    XmSampleFixture outside;  // loop starts beyond the end: played once
    outside.length = 50;
    outside.loopStart = 50;
    outside.loopLength = 10;
    outside.type = 2;
    XmSampleFixture huge;  // claims more bytes than the file holds, which ends after 21
    huge.length = 21;
    huge.declaredLength = 0xFFFFFFF0u;
    huge.loopStart = 2;
    huge.loopLength = 0x10000;
    huge.type = 0x11;
    // The sample with the false length has to be last, since bytes of a following sample would
    // otherwise be taken as its own.
    ins.samples = {past, outside, huge};
    desc.instruments = {ins};
    auto m = loadBytes(buildXm(desc));
    EXPECT_EQ(m->samples[0].loopStart, 60u);
    // The loop keeps its start, and its length is cut from 80 to 100 - 60 = 40.
    EXPECT_EQ(m->samples[0].loopLength, 40u);
    EXPECT_EQ(m->samples[0].loopMode(), kSampleLoopForward);
    // A start at 50 is already outside, as the valid positions of a 50-byte sample are 0 to 49.
    EXPECT_EQ(m->samples[1].loopMode(), kSampleLoopNone);
    EXPECT_EQ(m->samples[1].loopLength, 0u);
    // 21 bytes hold ten 16-bit values and one odd byte, which is dropped. The loop start of 2
    // bytes becomes 1, leaving 10 - 1 = 9 for the length.
    EXPECT_EQ(m->samples[2].length, 10u);
    EXPECT_EQ(m->samples[2].loopStart, 1u);
    EXPECT_EQ(m->samples[2].loopLength, 9u);
}

TEST(XmLoader, HeaderValuesOutsideTheModelAreRefusedOrMended) {
    // Makes the basic 0x0104 song, lets the caller change it and builds the bytes, so each case is
    // a sound file but for the field it names.
    auto withHeader = [](auto change) {
        XmFixture desc = basicXm(0x0104);
        change(desc);
        return buildXm(desc);
    };
    struct Case { const char* what; std::vector<uint8_t> bytes; ErrorCode expect; } cases[] = {
        {"version 0x0103", withHeader([](XmFixture& s) { s.version = 0x0103; }), kErrLoaderFailed},
        {"no channels", withHeader([](XmFixture& s) { s.channels = 0; }), kErrLoaderFailed},
        {"33 channels", withHeader([](XmFixture& s) { s.channels = 33; }), kErrLoaderFailed},
        {"32 channels", withHeader([](XmFixture& s) { s.channels = 32; }), kOk},
        {"257 patterns", withHeader([](XmFixture& s) { s.numPatterns = 257; }), kErrLoaderFailed},
        {"257 instruments", withHeader([](XmFixture& s) { s.numInstruments = 257; }), kErrLoaderFailed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        loadBytes(c.bytes, c.expect);
    }

    auto m = loadBytes(withHeader([](XmFixture& s) {
        s.songLength = 300;
        s.restart = 280;
    }));
    // The order list has 256 places, so 300 is lowered to that. The restart position 280 is
    // outside even then and falls back to 0.
    EXPECT_EQ(m->songLength, 256);
    EXPECT_EQ(m->restartPosition, 0);
    // The first value that is out of range: positions 0 to 2 exist.
    m = loadBytes(withHeader([](XmFixture& s) { s.restart = 3; }));  // the song has 3 orders
    EXPECT_EQ(m->restartPosition, 0);
}

// The basic song: a 336-byte header, two patterns (9-byte headers), then the instruments.
// Version 1.04 keeps each instrument's sample data behind its headers: the lead's 1004
// bytes behind its 263 + 2 x 40, the last instrument's 3 bytes at the end. Version 1.02
// keeps all 1007 bytes at the end of the file.
TEST(XmLoader, EveryCutFallsOnItsSide) {
    const XmFixture desc = basicXm(0x0104);
    const auto v104 = buildXm(desc);
    // 336 + 9 + 13 + 9 + 263 + 80 = 710, where the lead's sample data begin.
    const size_t lead = 336 + 9 + desc.patterns[0].packed.size() + 9 + 263 + 2 * 40;
    // The pairs are the start and end of each stretch of sample data: bytes 710 to 1714, and the
    // last 3. The instruments between have a sample of length 0 or none, so no other stretch
    // exists.
    test::expectEveryPrefixFallsOnItsSide(v104, loadXm, {{lead, lead + 1004}, {v104.size() - 3, v104.size()}});
    const auto v102 = buildXm(basicXm(0x0102));
    test::expectEveryPrefixFallsOnItsSide(v102, loadXm, {{v102.size() - 1007, v102.size()}});
}

TEST(XmLoader, DamagedFilesSayWhy) {
    const XmFixture desc = basicXm(0x0104);
    const auto full = buildXm(desc);
    auto cut = [&](size_t n) { return test::prefixOf(full, n); };
    // Start of pattern 1's header, 336 + 9 + 13 = 358. Both positions are calculated from the
    // packed size, so they and the messages built from them follow a change to that pattern.
    const size_t p1 = 336 + 9 + desc.patterns[0].packed.size();
    const size_t lead = p1 + 9 + 263 + 2 * 40;
    XmFixture future = desc;
    future.version = 0x0999;
    // Cuts inside headers or patterns have their message in third place; cuts inside sample data
    // have null there and a text in fourth place. The c_str() pointers refer to temporary strings
    // that live until this call ends, so the list must not be moved out into a variable that keeps
    // the pointers.
    test::expectDamagedFilesSayWhy(loadXm, {
        {"cut at 40", cut(40), "cut short: the header needs 64 bytes, the file has 40"},
        {"cut at 80", cut(80), "cut short: the header needs 336 bytes, the file has 80"},
        {"cut at 200", cut(200), "cut short: the header needs 336 bytes, the file has 200"},
        {"a version not read", buildXm(future), "version 9.99 cannot be read (1.02 and 1.04 can)"},
        {"cut in the first pattern", cut(350),
         ("pattern 0 says " + std::to_string(desc.patterns[0].packed.size()) + " bytes, 5 are left").c_str()},
        {"cut in the second pattern's header", cut(p1 + 5),
         ("cut short: pattern 1's header needs 9 bytes from byte " + std::to_string(p1) + ", the file has " +
          std::to_string(p1 + 5)).c_str()},
        {"cut in the lead's sample headers", cut(lead - 20),
         ("cut short: instrument 1's sample header 2 needs 40 bytes from byte " + std::to_string(lead - 40) +
          ", the file has " + std::to_string(lead - 20)).c_str()},
        {"cut at 1100, in the lead's 16-bit sample", cut(1100), nullptr,
         ("sample 2 is cut short: " + std::to_string(1100 - lead - 4) + " of 1000 bytes are in the file").c_str()},
        {"cut in the lead's 16-bit sample", cut(lead + 4 + 100), nullptr,
         "sample 2 is cut short: 100 of 1000 bytes are in the file"},
        {"cut in the lead's 16-bit sample, the rest", cut(lead + 4 + 100), nullptr,
         "instruments 2 to 4 are missing: the file ends inside the sample data before them"},
    });
}

TEST(XmLoader, CorpusSongsLoad) {
    auto files = test::corpusFiles({"XM"});
    if (files.empty()) GTEST_SKIP() << "no corpus: set QV_CORPUS_DIR or run tools/fetch-corpus.sh";
    bool sawSatisfy = false;
    for (const auto& path : files) {
        SCOPED_TRACE(path.string());
        auto m = std::make_unique<Module>();
        // Goes through loadModule with a path, where the tests above call loadXm directly. A
        // failed ASSERT ends the whole test, so later files are not tried.
        ASSERT_EQ(loadModule(*m, path), kOk);
        EXPECT_MODULE_VALID(*m);
        EXPECT_GE(m->songLength, 1);
        EXPECT_GE(m->numSamples, 1);
        // The replay engine follows the loaded song to its end.
        EXPECT_TRUE(measureSongDuration(*m, 1800, kDefaultPlaybackRules).ends);
        if (path.filename() == "satisfy.xm") {
            // Order 28 names pattern 17 of a file with patterns 0..16.
            sawSatisfy = true;
            // The order list keeps the number 17, and the loader supplies an empty pattern for it
            // instead of changing the order.
            EXPECT_EQ(m->orders[28], 17);
            const Pattern& p = m->patterns[17];
            ASSERT_NE(p.data, nullptr);
            EXPECT_EQ(p.rows, 64);
            EXPECT_EQ(p.numChannels, m->numChannels);
        }
    }
    // Reached after all files were checked. The skip tells that the missing-pattern case was not
    // seen in a real song; failures recorded earlier still count.
    if (!sawSatisfy) GTEST_SKIP() << "satisfy.xm not in the corpus";
}

}  // namespace
}  // namespace quorvia
