/*
 * Builds small PSM files byte by byte and checks the module, or the refusal, that loadPsmNew makes
 * of them. The builders nest: entries become rows, rows become pattern bodies, and these are
 * wrapped with order lists and samples into tagged chunks behind one file header. Most tests start
 * from the fixture of two sub-songs, change one part, build the bytes and load them into a fresh
 * Module. Several tests patch or cut the bytes at fixed offsets, so a change in the size of
 * anything the builders write moves those offsets and the expected messages.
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

// The length counts the body alone, without the 8 bytes of tag and length, so the next chunk
// starts at this one's start + 8 + length.
std::vector<uint8_t> chunk(const std::string& tag, const std::vector<uint8_t>& body) {
    return Bytes().str(tag, 4).le32(static_cast<uint32_t>(body.size())).bytes(body).vec();
}

// One entry of a pattern row; negative fields are absent. Effects 41 and 45 take their
// parameter bytes from `parameters`.
struct Entry {
    // The channel counts from 0 and is written even when the rest of the entry is absent.
    unsigned channel = 0;
    int note = -1, instrument = -1, volume = -1, effect = -1;
    // Written only behind an effect byte, as many as the list holds. The builder doesn't check the
    // number against the effect, so a test has to give 41 three bytes and 45 four.
    std::vector<uint8_t> parameters = {0};
};

// Entries have variable length: a flags byte, the channel, then just the fields whose flag is set,
// in the order note, instrument, volume, effect. A note with instrument and volume gives flags
// 0xE0 and takes 5 bytes.
std::vector<uint8_t> rowBytes(const std::vector<Entry>& entries) {
    Bytes e;
    for (const Entry& x : entries) {
        unsigned flags = (x.note >= 0 ? 0x80 : 0) | (x.instrument >= 0 ? 0x40 : 0) | (x.volume >= 0 ? 0x20 : 0) |
                         (x.effect >= 0 ? 0x10 : 0);
        e.u8(flags).u8(x.channel);
        if (x.note >= 0) e.u8(static_cast<unsigned>(x.note));
        if (x.instrument >= 0) e.u8(static_cast<unsigned>(x.instrument));
        if (x.volume >= 0) e.u8(static_cast<unsigned>(x.volume));
        if (x.effect >= 0) e.u8(static_cast<unsigned>(x.effect)).bytes(x.parameters);
    }
    // The row's size counts its own two bytes. An empty row is therefore stored as 2, and a row
    // with one 5-byte entry as 7.
    return Bytes().le16(static_cast<unsigned>(e.size() + 2)).bytes(e).vec();
}

// Ten bytes come before the first row: size, identifier and row count. Rows beyond `data` are
// written empty, so 64 rows with one 5-byte entry make 10 + 64 * 2 + 5 = 143 bytes. If `data`
// holds more than `rows` rows, the surplus is dropped.
std::vector<uint8_t> patternBody(const std::string& id, unsigned rows, const std::vector<std::vector<Entry>>& data) {
    Bytes b;
    b.zeros(4).str(id, 4).le16(rows);
    for (unsigned r = 0; r < rows; ++r) b.bytes(rowBytes(r < data.size() ? data[r] : std::vector<Entry>{}));
    // The size is known only once the rows are in, so it is patched over the four zeros at the
    // start. It counts those four bytes too.
    b.putLe32(0, static_cast<uint32_t>(b.size()));
    return b.vec();
}

// Eight leading bytes, then entries that each begin with a code: 7 before the speed, 8 before the
// tempo, 1 before a pattern's four-character identifier. Two identifiers make 8 + 4 + 2 * 5 + 4 =
// 26 bytes.
std::vector<uint8_t> orderList(unsigned speed, unsigned tempo, const std::vector<std::string>& ids) {
    Bytes b;
    b.u8(static_cast<unsigned>(ids.size())).zeros(1).u8(0x0C).zeros(1).u8(0xFF).zeros(2).u8(1);
    b.u8(7).u8(speed).u8(8).u8(tempo);
    for (const auto& id : ids) b.u8(1).str(id, 4);
    b.u8(4).u8(3).zeros(2);
    return b.vec();
}

struct NewSample {
    std::string name;
    unsigned flags = 0;
    // Counted in frames, which are single bytes here. The loop end is the last frame inside the
    // loop, so 100 to 199 loops 100 frames.
    uint32_t length = 0, loopStart = 0, loopEnd = 0;
    unsigned volume = 127, c4Speed = 8363;
    // Each byte is the difference from the frame before, modulo 256. The zeros of the padding thus
    // hold the last level instead of falling silent.
    std::vector<uint8_t> deltas;  // padded with zeros to the length
};

// padTo fixes the place of each field: name at 13, length at 54, loop start and end at 58 and 62,
// volume at 68, c4Speed at 73, data from 96. Tests patch the length through these offsets. With
// headerOnly the chunk ends at byte 96, whatever length the header states.
std::vector<uint8_t> sampleChunk(const NewSample& s, bool headerOnly = false) {
    Bytes h;
    h.u8(s.flags).padTo(13).str(s.name, 24).padTo(54).le32(s.length).le32(s.loopStart).le32(s.loopEnd).padTo(68)
        .u8(s.volume).padTo(73).le16(s.c4Speed).padTo(96);
    if (!headerOnly) {
        std::vector<uint8_t> d(s.length, 0);
        std::copy_n(s.deltas.begin(), std::min(d.size(), s.deltas.size()), d.begin());
        h.bytes(d);
    }
    return chunk("DSMP", h.vec());
}

// Eight characters of name and three single bytes make the 11 bytes counted ahead of the nested
// chunks.
std::vector<uint8_t> song(unsigned channels, const std::vector<uint8_t>& nested) {
    // The song's own length is not used; its chunks follow as ordinary chunks.
    return Bytes().str("SONG").le32(11 + static_cast<uint32_t>(nested.size())).str("MAINSONG").u8(' ').u8(1)
        .u8(channels).bytes(nested).vec();
}

// The size in the header covers the FILE tag and the chunks but not the first 8 bytes, so it is
// the file's length less 8. The first chunk's tag lies at byte 12.
std::vector<uint8_t> file(const std::vector<std::vector<uint8_t>>& chunks) {
    Bytes body;
    body.str("FILE");
    for (const auto& c : chunks) body.bytes(c);
    return Bytes().str("PSM ").le32(static_cast<uint32_t>(body.size())).bytes(body).vec();
}

// Bodies are kept without a chunk head, which build() adds, and each song is the run of chunks
// nested in it. Samples are complete chunks already, so a test can damage their heads as well.
struct Fixture {
    std::vector<std::vector<uint8_t>> bodies;
    std::vector<std::vector<uint8_t>> songs;
    std::vector<std::vector<uint8_t>> samples;
    unsigned channels = 4;
    std::vector<uint8_t> build() const {
        std::vector<std::vector<uint8_t>> chunks = {chunk("TITL", Bytes().str("New fixture").vec()),
                                                    chunk("SDFT", Bytes().str("MAINSONG").vec())};
        // A pattern's number is the place of its body in this list; the identifier only serves the
        // order lists to find it.
        for (const auto& b : bodies) chunks.push_back(chunk("PBOD", b));
        for (const auto& s : songs) chunks.push_back(song(channels, s));
        for (const auto& s : samples) chunks.push_back(s);
        return file(chunks);
    }
};

// Two sub-songs over four patterns and two samples.
Fixture twoSongs() {
    Fixture f;
    Entry lead{0, 0x40, 0, 64, -1, {}};
    f.bodies = {patternBody("P0  ", 64, {{lead}}), patternBody("P1  ", 64, {{}, {Entry{1, 0x30, 1}}}),
                patternBody("P2  ", 32, {}), patternBody("P3  ", 16, {})};
    // The first song has another chunk before its order list and the second starts with the list,
    // so the loader has to find the list in both places. Speed and tempo differ between the two,
    // which is what calls for the pattern that joins them.
    f.songs = {Bytes().bytes(chunk("DATE", Bytes().str("940506").vec())).bytes(chunk("OPLH", orderList(6, 125, {"P0  ", "P1  "}))).vec(),
               chunk("OPLH", orderList(3, 150, {"P2  ", "P3  "}))};
    // With 8 bytes of head and 96 of header, the piano's chunk is 404 bytes long and the bass's
    // 144.
    f.samples = {sampleChunk({"piano", 0x80, 300, 100, 199, 127, 8363, {10, 246, 5}}),
                 sampleChunk({"bass", 0, 40, 0, 0, 64, 16726, {}})};
    return f;
}

QV_FUZZ_SEED("module/psm-new-two-songs") { return twoSongs().build(); }

TEST(PsmNewLoader, TwoSubSongsAreJoinedWithASpeedTempoPattern) {
    Module m;
    ASSERT_EQ(loadPsmNew(m, twoSongs().build()), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.titleText(), "New fixture");
    EXPECT_EQ(m.trackerNameText(), "Epic Megagames MASI <new>");
    EXPECT_EQ(m.signatureText(), "PSM");
    EXPECT_EQ(m.numChannels, 4);
    EXPECT_EQ(m.initialSpeed, 6);
    EXPECT_EQ(m.initialTempo, 125);
    EXPECT_EQ(m.initialGlobalVolume, 255);
    EXPECT_EQ(m.channelPanning[2], 64);
    ASSERT_EQ(m.songLength, 6);
    // The first song's two patterns, the marker between the songs, then the second song behind
    // pattern 4, the one the loader appends after the four bodies to set the speed and tempo.
    const uint8_t expected[] = {0, 1, kOrderSkipMarker, 4, 2, 3};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(m.orders[i], expected[i]) << i;
    EXPECT_EQ(m.orders[6], 0);  // the trailing marker is removed
    EXPECT_EQ(m.numPatterns, 5);

    // One row with an effect in each of two channels: tempo 150 in the first and speed 3 in the
    // second.
    const Pattern& lead = m.patterns[4];
    ASSERT_EQ(lead.rows, 1);
    EXPECT_EQ(lead.numChannels, 2);
    EXPECT_EQ(lead.cell(0, 0)[kCellNote], 0);
    EXPECT_EQ(lead.cell(0, 0)[kCellInstrument], 0);
    EXPECT_EQ(lead.cell(0, 0)[2], 0);
    EXPECT_EQ(lead.cell(0, 0)[4], fx::kSetTempo);
    EXPECT_EQ(lead.cell(0, 0)[5], 150);
    EXPECT_EQ(lead.cell(0, 1)[4], fx::kSetSpeed);
    EXPECT_EQ(lead.cell(0, 1)[5], 3);

    EXPECT_EQ(m.patterns[0].rows, 64);
    EXPECT_EQ(m.patterns[0].numEffects, 3);
    EXPECT_EQ(m.patterns[0].numChannels, 1);
    EXPECT_EQ(m.patterns[1].numChannels, 2);  // channels 0 and 1 used
    EXPECT_EQ(m.patterns[2].rows, 32);
    // A cell is a note, an instrument and three pairs of effect code and operand; the entry's
    // volume goes into the first pair. The note byte holds the octave in its high half and the
    // semitone in its low half, so 0x40 is 4 * 12 + 0 + 1 = 49.
    const uint8_t* c = m.patterns[0].cell(0, 0);
    EXPECT_EQ(c[0], 49);  // note byte 0x40
    EXPECT_EQ(c[1], 1);   // instrument byte 0
    EXPECT_EQ(c[2], fx::kSetVolume);
    EXPECT_EQ(c[3], 128);
    EXPECT_EQ(m.patterns[0].cell(1, 0)[1], 0);  // empty entry: no instrument
}

TEST(PsmNewLoader, Samples) {
    Fixture fx = twoSongs();
    // A header without data still takes an instrument number but no sample, so from here on sample
    // numbers run one behind instrument numbers.
    fx.samples = {sampleChunk({"named only", 0, 0, 0, 0, 127, 8363, {}}, true),  // exactly 96 bytes
                  fx.samples[0], fx.samples[1],
                  // The header claims more than the chunk holds: cut to the chunk's data.
                  [] {
                      auto c = sampleChunk({"short", 0x80, 20, 0, 1000, 0, 8363, {1, 1, 1}});
                      Bytes b(Bytes().bytes(c));
                      // Offset 62 is the length field in the sample header, behind the chunk's tag
                      // and length. The chunk's own length stays true, with 20 frames of data.
                      b.putLe32(4 + 4 + 54, 5000);
                      return b.vec();
                  }()};
    Module m;
    ASSERT_EQ(loadPsmNew(m, fx.build()), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.numInstruments, 4);
    EXPECT_EQ(m.numSamples, 3);
    EXPECT_STREQ(m.instruments[0].name, "named only");
    EXPECT_EQ(m.instruments[0].numSamples, 0);

    const Sample& piano = m.samples[0];
    EXPECT_STREQ(m.instruments[1].name, "piano");
    EXPECT_EQ(m.instruments[1].numSamples, 1);
    EXPECT_EQ(m.instruments[1].noteToSample[48], 0);
    EXPECT_EQ(piano.length, 300u);
    EXPECT_EQ(piano.loopStart, 100u);
    EXPECT_EQ(piano.loopLength, 100u);  // loop end 199 is inclusive
    EXPECT_EQ(piano.loopMode(), kSampleLoopForward);
    EXPECT_EQ(piano.volume, 255);
    EXPECT_EQ(piano.defaultFlags, kSampleSetsVolume);
    // The deltas 10, 246, 5 add up to 10, then 256, which wraps to 0, then 5.
    EXPECT_EQ(piano.data8()[0], 10);
    EXPECT_EQ(piano.data8()[1], 0);
    EXPECT_EQ(piano.data8()[2], 5);

    const Sample& bass = m.samples[1];
    EXPECT_EQ(m.instruments[2].noteToSample[0], 1);
    EXPECT_EQ(bass.volume, 128);
    // 16726 is twice 8363, one octave up, hence 12 semitones.
    EXPECT_EQ(bass.relativeNote, 12);
    EXPECT_EQ(bass.loopMode(), kSampleLoopNone);

    const Sample& cut = m.samples[2];
    EXPECT_EQ(cut.length, 20u);
    EXPECT_EQ(cut.loopLength, 20u);  // loop end 1000 cut at the end
    EXPECT_EQ(cut.data8()[2], 3);
}

TEST(PsmNewLoader, NotesInstrumentsAndVolumes) {
    // The variable doesn't hide the fx of fx::kSetVolume below, because name lookup before ::
    // ignores variables.
    Fixture fx = twoSongs();
    fx.bodies[0] = patternBody("P0  ", 4, {
        {Entry{0, 0x40, 0, 127}, Entry{1, 0xA0, 3, 128}, Entry{2, 0x00, 254, 255}},
        {Entry{0, 255, -1, 0}, Entry{1, 254, -1, 200}, Entry{2, 0x9B, -1, -1}},
    });
    Module m;
    ASSERT_EQ(loadPsmNew(m, fx.build()), 0);
    EXPECT_MODULE_VALID(m);
    // Note 0xA0 would be 10 * 12 + 1 = 121, one above the highest note 120, and is dropped while
    // its instrument stays. Both 254 and 255 cut the note. Instrument 254 becomes 255, the largest
    // a byte holds. Volume 128 is held at 255, while 200 and 255 set no volume at all; volume 0 is
    // a real setting, unlike an absent one.
    struct Case { unsigned row, channel; uint8_t note, instrument, volumeFx, volume; } cases[] = {
        {0, 0, 49, 1, fx::kSetVolume, 255},  {0, 1, 0, 4, fx::kSetVolume, 255}, {0, 2, 1, 255, 0, 0},
        {1, 0, kNoteCut, 0, fx::kSetVolume, 0}, {1, 1, kNoteCut, 0, 0, 0},       {1, 2, 120, 0, 0, 0},
    };
    for (const auto& c : cases) {
        const uint8_t* cell = m.patterns[0].cell(c.row, c.channel);
        EXPECT_EQ(cell[0], c.note) << c.row << "/" << c.channel;
        EXPECT_EQ(cell[1], c.instrument) << c.row << "/" << c.channel;
        EXPECT_EQ(cell[2], c.volumeFx) << c.row << "/" << c.channel;
        EXPECT_EQ(cell[3], c.volume) << c.row << "/" << c.channel;
    }
}

TEST(PsmNewLoader, EffectConversion) {
    // One case per row: effect and parameter, then the expected codes and operands of the cell's
    // second and third pair. Effects 1 to 4 double their parameter in a byte, so 0x90 gives 0x120,
    // kept as 0x20. Effects 16, 17, 23 and 24 are split into two, the first with operand 0 and the
    // second with the doubled parameter. Effect 72 keeps its number, 0x48.
    struct Case { unsigned e, x; uint8_t code, op, code2, op2; } cases[] = {
        {1, 3, 0x4B, 6, 0, 0},   {2, 3, 0x45, 6, 0, 0},   {3, 0x90, 0x4C, 0x20, 0, 0}, {4, 3, 0x46, 6, 0, 0},
        {11, 3, 0x31, 3, 0, 0},  {12, 3, 0x4D, 3, 0, 0},  {13, 3, 0x32, 3, 0, 0},  {14, 3, 0x4E, 3, 0, 0},
        {15, 3, 0x03, 3, 0, 0},  {16, 3, 0x03, 0, 0x45, 6}, {17, 3, 0x03, 0, 0x46, 6}, {21, 0x44, 0x04, 0x44, 0, 0},
        {23, 2, 0x04, 0, 0x45, 4}, {24, 2, 0x04, 0, 0x46, 4}, {31, 0x44, 0x07, 0x44, 0, 0}, {42, 3, 0x1B, 3, 0, 0},
        {43, 3, 0x3C, 3, 0, 0},  {44, 3, 0x3D, 3, 0, 0},  {50, 3, 0x0B, 3, 0, 0},  {52, 3, 0x0D, 3, 0, 0},
        {53, 3, 0x36, 3, 0, 0},  {54, 3, 0x3E, 3, 0, 0},  {61, 3, 0x1C, 3, 0, 0},  {62, 150, 0x16, 150, 0, 0},
        {71, 0x37, 0x20, 0x37, 0, 0}, {73, 0xC0, 0x08, 0xC0, 0, 0}, {72, 5, 0x48, 5, 0, 0}, {0, 9, 0x00, 9, 0, 0},
    };
    Fixture fx = twoSongs();
    std::vector<std::vector<Entry>> rows;
    for (const auto& c : cases) rows.push_back({Entry{0, -1, -1, -1, static_cast<int>(c.e), {uint8_t(c.x)}}});
    fx.bodies[0] = patternBody("P0  ", static_cast<unsigned>(rows.size()), rows);
    Module m;
    ASSERT_EQ(loadPsmNew(m, fx.build()), 0);
    EXPECT_MODULE_VALID(m);
    for (unsigned i = 0; i < std::size(cases); ++i) {
        const uint8_t* c = m.patterns[0].cell(i, 0);
        EXPECT_EQ(c[4], cases[i].code) << "effect " << cases[i].e;
        EXPECT_EQ(c[5], cases[i].op) << "effect " << cases[i].e;
        EXPECT_EQ(c[6], cases[i].code2) << "effect " << cases[i].e;
        EXPECT_EQ(c[7], cases[i].op2) << "effect " << cases[i].e;
    }
}

// Effects 41 and 45 carry three and four parameter bytes; the next entry must still be read.
TEST(PsmNewLoader, EffectsWithSeveralParameterBytes) {
    Fixture fx = twoSongs();
    // The offset's bytes come lowest first, and 0x80 is lost in the units of 256. Of effect 45
    // only the first parameter reaches the cell. Were too few bytes passed over, the third entry
    // would be read from the middle of the parameters.
    fx.bodies[0] = patternBody("P0  ", 1, {{Entry{0, -1, -1, -1, 41, {0x80, 0x12, 0x00}},
                                           Entry{1, -1, -1, -1, 45, {0x07, 0x08, 0x09, 0x0A}},
                                           Entry{2, 0x30, 2, -1}}});
    Module m;
    ASSERT_EQ(loadPsmNew(m, fx.build()), 0);
    const Pattern& p = m.patterns[0];
    ASSERT_EQ(p.numChannels, 3);
    EXPECT_EQ(p.cell(0, 0)[4], fx::kSampleOffset);
    EXPECT_EQ(p.cell(0, 0)[5], 0x12);  // frame offset 0x001280 in units of 256 frames
    EXPECT_EQ(p.cell(0, 1)[4], 45);
    EXPECT_EQ(p.cell(0, 1)[5], 0x07);
    EXPECT_EQ(p.cell(0, 2)[0], 37);
    EXPECT_EQ(p.cell(0, 2)[1], 3);
}

TEST(PsmNewLoader, OrderEntryWithoutBodyPlaysPatternZero) {
    Fixture fx = twoSongs();
    // A single song needs neither marker nor joining pattern, so the four orders stand alone.
    fx.songs = {chunk("OPLH", orderList(6, 125, {"P1  ", "P9  ", "P12 ", "P3  "}))};
    Module m;
    ASSERT_EQ(loadPsmNew(m, fx.build()), 0);
    EXPECT_MODULE_VALID(m);
    ASSERT_EQ(m.songLength, 4);
    EXPECT_EQ(m.orders[0], 1);
    EXPECT_EQ(m.orders[1], 0);
    EXPECT_EQ(m.orders[2], 0);
    EXPECT_EQ(m.orders[3], 3);
}

TEST(PsmNewLoader, DamagedFiles) {
    // Each case changes its own new fixture, so no damage carries over to the next. In the bodies
    // of P1, offset 12 is the size of row 1: ten bytes of header and the two of the empty row 0
    // come first. Size 0 ends the rows there, and size 3 leaves the entry just its flags byte.
    auto with = [](auto change) { Fixture fx = twoSongs(); change(fx); return fx.build(); };
    std::vector<std::string> many(300, "P0  ");
    struct Case { const char* what; std::vector<uint8_t> bytes; int expect; } cases[] = {
        {"signature only", Bytes().str("PSM ").vec(), kErrLoaderFailed},
        {"unknown tag", with([](Fixture& f) { f.samples.push_back(chunk("XYZW", {1, 2})); }), kErrLoaderFailed},
        {"no song chunk", with([](Fixture& f) { f.songs.clear(); }), kErrLoaderFailed},
        {"33 channels", with([](Fixture& f) { f.channels = 33; }), kErrLoaderFailed},
        {"order list without speed and tempo",
         with([](Fixture& f) { f.songs[0] = chunk("OPLH", Bytes().u8(1).u8('P').str("0  ").zeros(4).vec()); }), kErrLoaderFailed},
        {"order list without identifiers",
         with([](Fixture& f) { f.songs[1] = chunk("OPLH", Bytes().u8(7).u8(6).u8(8).u8(125).zeros(8).vec()); }), kErrLoaderFailed},
        {"more than 256 orders", with([&](Fixture& f) { f.songs = {chunk("OPLH", orderList(6, 125, many))}; }), kErrLoaderFailed},
        {"257 rows", with([](Fixture& f) { f.bodies[3] = patternBody("P3  ", 257, {}); }), kErrLoaderFailed},
        {"channel 32", with([](Fixture& f) { f.bodies[3] = patternBody("P3  ", 2, {{Entry{32, 1}}}); }), kErrLoaderFailed},
        {"body without its header", with([](Fixture& f) { f.bodies[3] = {1, 2, 3}; }), kErrLoaderFailed},
        {"257 bodies", with([](Fixture& f) { f.bodies.resize(257, patternBody("P9  ", 1, {})); }), kErrLoaderFailed},
        {"256 bodies and a lead-in", with([](Fixture& f) { f.bodies.resize(256, patternBody("P9  ", 1, {})); }), kErrLoaderFailed},
        // Pattern 254's number is the order list's skip marker: naming it would lose it.
        {"an order naming the 255th body", with([](Fixture& f) {
             f.bodies.resize(254, patternBody("P9  ", 1, {}));
             f.bodies.push_back(patternBody("PX  ", 1, {}));
             f.songs = {chunk("OPLH", orderList(6, 125, {"P0  ", "PX  "}))};
         }), kErrLoaderFailed},
        {"a lead-in that would be the 255th body", with([](Fixture& f) {
             // The bodies take numbers 0 to 253, so the pattern joining the two songs would get
             // 254, the marker's number.
             f.bodies.resize(254, patternBody("P9  ", 1, {}));
         }), kErrLoaderFailed},
        {"255 bodies, the last never named", with([](Fixture& f) {
             f.bodies.resize(255, patternBody("P9  ", 1, {}));
             // With one song left no joining pattern is added, and its orders name only P0 and P1.
             // The number 254 then exists but stands in no order.
             f.songs.resize(1);
         }), 0},
        {"row size 0 ends the data",
         with([](Fixture& f) { Bytes b(Bytes().bytes(f.bodies[1])); b.putLe16(12, 0); f.bodies[1] = b.vec(); }), 0},
        {"entry cut by its row",
         with([](Fixture& f) { Bytes b(Bytes().bytes(f.bodies[1])); b.putLe16(12, 3); f.bodies[1] = b.vec(); }), 0},
        {"zero rows", with([](Fixture& f) { f.bodies[2] = patternBody("P2  ", 0, {}); }), 0},
        {"sample chunk length past the end",
         with([](Fixture& f) { Bytes b(Bytes().bytes(f.samples[1])); b.putLe32(4, 0xFFFFFFF0u); f.samples[1] = b.vec(); }), 0},
        {"sample length far beyond its chunk",
         with([](Fixture& f) { Bytes b(Bytes().bytes(f.samples[1])); b.putLe32(8 + 54, 0xFFFFFFF0u); f.samples[1] = b.vec(); }), 0},
        {"last sample chunk cut", [] { auto v = twoSongs().build(); v.resize(v.size() - 1); return v; }(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::expectBytesLoad(loadPsmNew, c.bytes, c.expect);
    }
}

TEST(PsmNewLoader, SampleChunkLongerThanItsDataPlacesTheNextTagAtItsEnd) {
    Fixture fx = twoSongs();
    Bytes padded(Bytes().bytes(fx.samples[0]));
    padded.zeros(7);
    // The chunk's length now covers the 7 spare bytes, 96 + 300 + 7 = 403, while the sample header
    // still says 300 frames. Stepping on by the sample's length would look for the bass's tag
    // among the zeros.
    padded.putLe32(4, static_cast<uint32_t>(padded.size() - 8));
    fx.samples[0] = padded.vec();
    Module m;
    ASSERT_EQ(loadPsmNew(m, fx.build()), 0);
    EXPECT_EQ(m.numSamples, 2);
    EXPECT_STREQ(m.instruments[1].name, "bass");
}

// The file ends with the two sample chunks, each an 8-byte chunk head and a 96-byte
// header before its data; the file's header gives its size, so a cut between two chunks
// is seen too.
TEST(PsmNewLoader, EveryCutFallsOnItsSide) {
    const Fixture f = twoSongs();
    const auto full = f.build();
    // The samples are built last, so their starts follow from the end of the file: the piano at
    // 600 and the bass at 1004 of 1148 bytes. The ranges below begin where a sample's header is
    // complete, at 704 and 1108.
    const size_t bass = full.size() - f.samples[1].size();
    const size_t piano = bass - f.samples[0].size();
    // A cut right behind the piano's chunk loses the whole bass, which is sample data too.
    test::expectEveryPrefixFallsOnItsSide(full, loadPsmNew, {{piano + 8 + 96, bass + 1}, {bass + 8 + 96, full.size()}});
}

TEST(PsmNewLoader, DamagedFilesSayWhy) {
    const Fixture f = twoSongs();
    const auto full = f.build();
    auto cut = [&](size_t n) { return test::prefixOf(full, n); };
    // Byte 499 is where the first song's own fields end and its nested chunks begin; no chunk is
    // broken off there, so only the size in the file's header shows the loss. The cut in the piano
    // drops the bass's 144 bytes and 100 frames more, leaving 200 of 300. The string behind
    // c_str() lives until this call ends; a table stored before the call would keep a dangling
    // pointer.
    test::expectDamagedFilesSayWhy(loadPsmNew, {
        {"cut in a chunk's tag", cut(14), "cut short: a chunk's tag needs 4 bytes from byte 12, the file has 14"},
        {"cut in the title chunk", cut(22), "cut short: the TITL chunk needs 11 bytes from byte 20, the file has 22"},
        {"cut between two pattern chunks", cut(499),
         ("cut short: the header says the file has " + std::to_string(full.size()) + " bytes, it has 499").c_str()},
        {"cut behind the piano's chunk", cut(full.size() - f.samples[1].size()), nullptr,
         "the samples after sample 1 are missing: the file ends 144 bytes early"},
        {"cut in the piano's data", cut(full.size() - f.samples[1].size() - 100), nullptr,
         "sample 1 is cut short: 200 of 300 bytes are in the file"},
    });
}

TEST(PsmNewLoader, RealSong) {
    QV_TESTDATA_OR_SKIP(path, "psm-new/ep-song1.psm");
    Module m;
    // Loads by path through loadModule, where the tests above hand their bytes straight to
    // loadPsmNew.
    ASSERT_EQ(loadModule(m, path), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.titleText(), "");  // the title begins with a zero byte
    EXPECT_EQ(m.trackerNameText(), "Epic Megagames MASI <new>");
    EXPECT_EQ(m.numChannels, 4);
    EXPECT_EQ(m.numPatterns, 21);
    EXPECT_EQ(m.numInstruments, 31);
    EXPECT_EQ(m.numSamples, 9);
    EXPECT_EQ(m.initialSpeed, 3);
    EXPECT_EQ(m.initialTempo, 110);
    EXPECT_EQ(m.songLength, 26);
    EXPECT_EQ(m.orders[0], 5);
    // A marker left at the end of the list would count as an order, so the whole length is
    // checked.
    for (unsigned i = 0; i < m.songLength; ++i) EXPECT_NE(m.orders[i], kOrderSkipMarker) << i;
    EXPECT_EQ(m.patterns[16].rows, 32);
}

}  // namespace
}  // namespace quorvia
