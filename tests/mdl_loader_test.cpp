/*
 * Builds Digitracker modules byte by byte in memory, loads them with loadMdl and compares the
 * resulting Module with values worked out by hand. Small fixture structs hold the stored fields,
 * and the builder functions turn them into chunk bodies that chunk() wraps and mdl() joins behind
 * the file header. Chunk order matters: song information precedes patterns, and sample
 * descriptions precede sample data. The later tests damage the same songs, by cutting them,
 * swapping chunks or falsifying sizes, and expect either a refusal or a defined partial result.
 * One last test loads a real song from the test data.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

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

// --- Building Digitracker 3 files ---

Bytes chunk(const char* tag, const Bytes& body) {
    // A chunk is a two-byte tag, a 32-bit little-endian body size that leaves out this 6-byte
    // header, then the body. The tests that compute byte positions, such as sampleSide, rely on
    // those 6 bytes.
    Bytes b;
    b.str(tag, 2).le32(static_cast<uint32_t>(body.size())).bytes(body.vec());
    return b;
}

// The defaults alone make a song that the loader refuses, because a song with no channel on fails
// to load. Tests that expect success switch channels on, mostly through fourChannels().
struct SongInfo {
    std::string title = "Fixture song";
    std::vector<uint8_t> channels = std::vector<uint8_t>(32, 0x80);  // all off
    std::vector<uint8_t> orders = {0};
    unsigned songLength = 0;  // 0: the number of orders
    unsigned restart = 0;
    uint8_t globalVolume = 200, speed = 5, tempo = 140;
};

// The fixed part is 91 bytes: 32 + 20 for the texts, 2 + 2 for length and restart, 3 for volume,
// speed and tempo, and 32 channel bytes. Then come one byte per order and 8 bytes per channel
// name. With four channels and one order that gives 91 + 1 + 32 = 124, the size quoted in
// DamagedFilesSayWhy.
Bytes songInfo(const SongInfo& s) {
    Bytes b;
    b.str(s.title, 32).str("composer", 20);
    b.le16(s.songLength ? s.songLength : static_cast<unsigned>(s.orders.size())).le16(s.restart);
    b.u8(s.globalVolume).u8(s.speed).u8(s.tempo).bytes(s.channels).bytes(s.orders);
    unsigned active = 0;
    // Bit 7 marks a channel as off, so this finds the highest channel that is on. Off channels
    // below it still count and get a name: with channels 0 to 29 in use and channel 3 off, 30
    // names are written.
    for (unsigned c = 0; c < 32; ++c)
        if (!(s.channels[c] & 0x80)) active = c + 1;
    for (unsigned c = 0; c < active; ++c) b.str("chan", 8);
    return b;
}

// Four active channels with pannings 0, 64, 127, 32.
SongInfo fourChannels() {
    SongInfo s;
    s.channels[0] = 0;
    s.channels[1] = 64;
    s.channels[2] = 127;
    s.channels[3] = 32;
    return s;
}

// Nothing ties stored to tracks.size(): both are written as given. They have to agree, with -1
// going with an empty list, or the reader would look for the next pattern at the wrong byte.
struct PatternFixture {
    int stored;                   // channel count byte (signed)
    unsigned lastRow;             // rows - 1
    std::vector<uint16_t> tracks;  // as many as stored (or what the test wants)
};

// Each pattern takes 18 bytes (channel count, last row, 16-byte name) plus two bytes per track
// number. The count -1 becomes the byte 0xFF. Since the last row is stored instead of the row
// count, one byte can describe up to 256 rows.
Bytes patterns(const std::vector<PatternFixture>& ps) {
    Bytes b;
    b.u8(static_cast<unsigned>(ps.size()));
    for (const auto& p : ps) {
        b.u8(static_cast<uint8_t>(p.stored)).u8(p.lastRow).str("pattern", 16);
        for (uint16_t t : p.tracks) b.le16(t);
    }
    return b;
}

// Each track is preceded by its own size in bytes, and patterns refer to tracks by their position
// here, counted from 1. Number 0 in a pattern means an empty channel, so ts[0] is played as track
// 1.
Bytes tracks(const std::vector<std::vector<uint8_t>>& ts) {
    Bytes b;
    b.le16(static_cast<unsigned>(ts.size()));
    for (const auto& t : ts) b.le16(static_cast<unsigned>(t.size())).bytes(t);
    return b;
}

// A track row with all six fields present.
std::vector<uint8_t> fullRow(uint8_t note, uint8_t ins, uint8_t vol, uint8_t effect, uint8_t p, uint8_t q) {
    return {0xFF, note, ins, vol, effect, p, q};
}

// A range covers the notes after the previous range's last note up to its own lastNote. sample is
// the number of a description, not an index. The three envelope bytes hold the envelope number in
// the low bits, with bit 7 switching the envelope on; bit 6 of the volume and panning bytes makes
// the range apply that setting.
struct RangeFixture {
    uint8_t sample, lastNote, volume = 255, volumeEnvelope = 0, panning = 64, panningEnvelope = 0;
    uint16_t fadeout = 0;
    uint8_t vibratoSpeed = 0, vibratoDepth = 0, vibratoSweep = 0, vibratoType = 0, pitchEnvelope = 0;
};

// number counts from 1 and decides the instrument's place in the module, whatever the order in the
// file: number 3 ends up in m.instruments[2]. Number 0 is refused.
struct InstrumentFixture {
    unsigned number;
    std::string name;
    std::vector<RangeFixture> ranges;
};

// An instrument takes 34 bytes (number, range count, 32-byte name) and each range 14 more. The
// reader finds the next instrument from the range count, so the field order and sizes below must
// stay exactly as they are.
Bytes instruments(const std::vector<InstrumentFixture>& is) {
    Bytes b;
    b.u8(static_cast<unsigned>(is.size()));
    for (const auto& i : is) {
        b.u8(i.number).u8(static_cast<unsigned>(i.ranges.size())).str(i.name, 32);
        for (const auto& r : i.ranges) {
            b.u8(r.sample).u8(r.lastNote).u8(r.volume).u8(r.volumeEnvelope).u8(r.panning).u8(r.panningEnvelope);
            b.le16(r.fadeout).u8(r.vibratoSpeed).u8(r.vibratoDepth).u8(r.vibratoSweep).u8(r.vibratoType);
            // The constant byte fills offset 12 of the range and so keeps the pitch envelope at
            // offset 13, its last byte.
            b.u8(0).u8(r.pitchEnvelope);
        }
    }
    return b;
}

// length, loopStart and loopLength count bytes, also for 16-bit samples, where the loader halves
// them. In flags, bit 0 means 16-bit, bit 1 a ping-pong loop, and bits 2 and 3 choose the packing:
// 0x04 is used here for packed 8-bit data and 0x09 for packed 16-bit data. A loop exists when
// loopLength is not 0.
struct DescriptionFixture {
    uint8_t number;
    std::string name;
    uint32_t c4Speed, length, loopStart, loopLength;
    uint8_t flags;
};

// Each description is 59 bytes. The samples in the SA chunk follow one another in the order of
// these entries, without any positions of their own, so reordering entries here means reordering
// the data too.
Bytes descriptions(const std::vector<DescriptionFixture>& ds) {
    Bytes b;
    b.u8(static_cast<unsigned>(ds.size()));
    for (const auto& d : ds) {
        b.u8(d.number).str(d.name, 32).str("file", 8).le32(d.c4Speed).le32(d.length);
        b.le32(d.loopStart).le32(d.loopLength).u8(64).u8(d.flags);
    }
    return b;
}

// The first distance is counted from position -1, so a distance of 1 puts the first point at 0.
// Values run from 0 to 63 and are scaled to 0..256.
struct EnvelopeFixture {
    uint8_t number;
    std::vector<std::pair<uint8_t, uint8_t>> pairs;  // (distance, value), up to 15
    uint8_t flags = 0;  // sustain point, sustain bit 4, loop bit 5
    uint8_t loop = 0;   // loop start in bits 3..0, loop end in bits 7..4
};

Bytes envelopes(const std::vector<EnvelopeFixture>& es) {
    Bytes b;
    b.u8(static_cast<unsigned>(es.size()));
    for (const auto& e : es) {
        b.u8(e.number);
        // The record has a fixed size of 33 bytes, so the unused pairs are still written. Their
        // distance of 0 is what ends the list of points for the loader.
        for (unsigned k = 0; k < 15; ++k) {
            if (k < e.pairs.size())
                b.u8(e.pairs[k].first).u8(e.pairs[k].second);
            else
                b.u8(0).u8(0);
        }
        b.u8(e.flags).u8(e.loop);
    }
    return b;
}

// The header is 5 bytes, so the first chunk starts at byte 5. The major version is the high nibble
// of the version byte: 0x11 loads, while 0x01 and 0x21 are refused in DamagedFiles.
Bytes mdl(const std::vector<Bytes>& chunks, uint8_t version = 0x11) {
    Bytes b;
    b.str("DMDL").u8(version);
    for (const auto& c : chunks) b.bytes(c.vec());
    return b;
}

// A song of four channels and one 16-row pattern playing track 1 in channel 0.
Bytes minimalSong(const std::vector<uint8_t>& track) {
    // The pattern stores one track for a song of four channels; channels 1 to 3 must then come out
    // empty, which PackedTrackCommands checks.
    return mdl({chunk("IN", songInfo(fourChannels())), chunk("PA", patterns({{1, 15, {1}}})),
                chunk("TR", tracks({track}))});
}

// The commands of every kind, expanded by hand in PackedTrackCommands.
const std::vector<uint8_t> kHandTrack = {
    0x01,                                      // row 0: copy of the row before the first: empty
    0xFF, 49, 2, 129, 0xE1, 0x20, 0x15,        // row 1: all six fields
    0x87, 61, 0x33,                            // row 2: note and operand 2 only
    0x09,                                      // rows 3..5: three copies of row 2
    0x0C,                                      // rows 6..9: four empty rows
    0x06,                                      // row 10: copy of row 1
    0x13, 255,                                 // row 11: volume only
    0x2E,                                      // row 12: copy of row 11
};

// The track holds all four kinds of command, told apart by the low two bits: 0 for empty rows, 1
// for copies of the previous row, 2 for a copy of a numbered row, 3 for stored fields. The upper
// six bits are the argument: 0x0C is 3 << 2 with kind 0, which means 3 + 1 = 4 empty rows.
QV_FUZZ_SEED("module/mdl-tracks") { return minimalSong(kHandTrack); }

// The span only borrows the bytes, so file has to stay alive for the whole call.
ErrorCode load(Module& m, const Bytes& file) { return loadMdl(m, std::span<const uint8_t>(file.vec())); }

// One cell as the loader writes it: note, instrument, then three effect and operand pairs. Slot 0
// holds the volume column, slots 1 and 2 the two effect columns of the file.
struct CellView {
    uint8_t note, ins, fx0, op0, fx1, op1, fx2, op2;
    bool operator==(const CellView&) const = default;
};
// Copies eight bytes with no check of its own, so the cell must exist and have three effects: 2 +
// 3 x 2 = 8. That is why tests look at rows or numEffects before trusting what it returns.
CellView cellAt(const Module& m, unsigned pattern, unsigned row, unsigned channel) {
    const uint8_t* c = m.patterns[pattern].cell(row, channel);
    return {c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7]};
}
// GoogleTest finds this operator through the namespace of CellView and uses it in failure
// messages. The unary plus turns each uint8_t into an int, which would otherwise print as a
// character. Effects and operands appear in hexadecimal, and std::dec restores the stream
// afterwards.
std::ostream& operator<<(std::ostream& os, const CellView& c) {
    return os << "{" << +c.note << "," << +c.ins << " | " << std::hex << +c.fx0 << ":" << +c.op0 << " "
              << +c.fx1 << ":" << +c.op1 << " " << +c.fx2 << ":" << +c.op2 << std::dec << "}";
}

// Row 1 shows the conversion of a full row: volume 129 becomes 128, and in effect byte 0xE1 the
// low nibble 1 belongs to the first column and the high nibble E to the second. In 0x87 the field
// mask is 100001 binary, so only the note and operand 2 follow. The commands fill 13 rows; rows 13
// to 15 are left empty.
TEST(MdlLoader, PackedTrackCommands) {
    const Bytes file(minimalSong(kHandTrack));
    Module m;
    ASSERT_EQ(load(m, file), 0);
    EXPECT_MODULE_VALID(m);
    const CellView empty{};
    const CellView row1{49, 2, fx::kSetVolume, 128, fx::kPortaUpHalfFine, 0x20, fx::kExtendedSlide, 0x15};
    const CellView row2{61, 0, 0, 0, 0, 0, 0, 0};
    const CellView row11{0, 0, fx::kSetVolume, 255, 0, 0, 0, 0};
    const CellView expected[16] = {empty, row1, row2, row2,  row2,  row2,  empty, empty,
                                   empty, empty, row1, row11, row11, empty, empty, empty};
    // These two are assertions because the loop below reads 16 rows of eight-byte cells.
    ASSERT_EQ(m.patterns[0].rows, 16);
    ASSERT_EQ(m.patterns[0].numEffects, 3);
    for (unsigned r = 0; r < 16; ++r) {
        EXPECT_EQ(cellAt(m, 0, r, 0), expected[r]) << "row " << r;
        for (unsigned c = 1; c < 4; ++c) EXPECT_EQ(cellAt(m, 0, r, c), empty) << "row " << r << " channel " << c;
    }
}

// The command 0xFC means 63 + 1 = 64 empty rows and 0xF8 means 62 + 1 = 63, so 3 x 64 + 63 = 255
// rows are used up and note 50 lands on row 255. The command for note 51 still has to be consumed
// without writing past the pattern and without failing the load.
TEST(MdlLoader, TrackRowsBeyondTheLastAreDropped) {
    // Three runs of 64 empty rows and one of 63 reach row 255; the note after it has no row.
    std::vector<uint8_t> track = {0xFC, 0xFC, 0xFC, 0xF8, 0x07, 50, 0x07, 51};
    Module m;
    const Bytes file(mdl({chunk("IN", songInfo(fourChannels())), chunk("PA", patterns({{1, 255, {1}}})),
                    chunk("TR", tracks({track}))}));
    ASSERT_EQ(load(m, file), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.patterns[0].rows, 256);
    EXPECT_EQ(cellAt(m, 0, 252, 0).note, 0);
    EXPECT_EQ(cellAt(m, 0, 255, 0).note, 50);
}

// Every effect nibble of both columns, the extended commands and the volume column.
TEST(MdlLoader, CellConversion) {
    // The low nibble of e is the first column's effect with operand p, the high nibble the
    // second's with operand q. The same nibble can differ by column: 1 is a pitch slide in the
    // first but a volume slide in the second, as the cases 0x21 and 0x12 show. An empty
    // expectation means that the effect is dropped together with its operand.
    struct Case {
        uint8_t note, vol, e, p, q;
        CellView expect;
    } cases[] = {
        {49, 1, 0x00, 0, 0, {49, 0, fx::kSetVolume, 0, 0, 0, 0, 0}},
        {120, 255, 0x00, 0, 0, {120, 0, fx::kSetVolume, 255, 0, 0, 0, 0}},
        {121, 10, 0x00, 0, 0, {kNoteKeyOff, 0, 0, 0, 0, 0, 0, 0}},
        {255, 10, 0x00, 0, 0, {kNoteKeyOff, 0, 0, 0, 0, 0, 0, 0}},
        {0, 0, 0x21, 0x10, 0x20, {0, 0, 0, 0, fx::kPortaUpHalfFine, 0x10, fx::kVolumeSlideDownFine, 0x20}},
        {0, 0, 0x12, 0x10, 0x20, {0, 0, 0, 0, fx::kPortaDownHalfFine, 0x10, fx::kVolumeSlideUpFine, 0x20}},
        {0, 0, 0x33, 0x10, 0x20, {0, 0, 0, 0, fx::kTonePorta, 0x10, fx::kMultiRetrigger, 0x20}},
        {0, 0, 0x44, 0x10, 0x20, {0, 0, 0, 0, fx::kVibrato, 0x10, fx::kTremolo, 0x20}},
        {0, 0, 0x55, 0x10, 0x20, {0, 0, 0, 0, fx::kArpeggio, 0x10, 0, 0}},
        {0, 0, 0x66, 0x10, 0x20, {}},
        {0, 0, 0x77, 0x10, 0x20, {0, 0, 0, 0, fx::kSetTempo, 0x10, fx::kSetTempo, 0x20}},
        // Panning 0..127 onto 0..255; above 127 is taken as fully right.
        {0, 0, 0x88, 64, 200, {0, 0, 0, 0, fx::kSetPanning, 128, fx::kSetPanning, 255}},
        {0, 0, 0x88, 127, 0, {0, 0, 0, 0, fx::kSetPanning, 255, fx::kSetPanning, 0}},
        {0, 0, 0x99, 0x10, 0x20, {}},
        {0, 0, 0xAA, 0x10, 0x20, {}},
        {0, 0, 0xBB, 3, 4, {0, 0, 0, 0, fx::kPositionJump, 3, fx::kPositionJump, 4}},
        // Global volume 1..255 onto 0..255; 0 stays 0.
        {0, 0, 0xCC, 0, 129, {0, 0, 0, 0, fx::kSetGlobalVolume, 0, fx::kSetGlobalVolume, 128}},
        {0, 0, 0xCC, 255, 1, {0, 0, 0, 0, fx::kSetGlobalVolume, 255, fx::kSetGlobalVolume, 0}},
        {0, 0, 0xDD, 0x10, 0x20, {0, 0, 0, 0, fx::kPatternBreak, 0x10, fx::kPatternBreak, 0x20}},
        {0, 0, 0xFF, 3, 6, {0, 0, 0, 0, fx::kSetSpeed, 3, fx::kSetSpeed, 6}},
        {0, 0, 0xE1, 0x20, 0x15, {0, 0, 0, 0, fx::kPortaUpHalfFine, 0x20, fx::kExtendedSlide, 0x15}},
        {0, 0, 0xE1, 0x20, 0x07, {0, 0, 0, 0, fx::kPortaUpHalfFine, 0x20, 0, 0}},
        {0, 0, 0xEE, 0x2A, 0xA7, {0, 0, 0, 0, fx::kExtendedSlide, 0x2A, fx::kExtendedSlide, 0xA7}},
        {0, 0, 0xEE, 0xB1, 0x63, {0, 0, 0, 0, fx::kExtendedSlide, 0xB1, fx::kPatternLoop, 3}},
        {0, 0, 0xEE, 0x7A, 0x95, {0, 0, 0, 0, fx::kTremoloWaveform, 10, fx::kRetriggerNote, 5}},
        {0, 0, 0xEE, 0xC4, 0xD1, {0, 0, 0, 0, fx::kNoteCut, 4, fx::kNoteDelay, 1}},
        {0, 0, 0xEE, 0xE2, 0x35, {0, 0, 0, 0, fx::kPatternDelay, 2, 0, 0}},
        {0, 0, 0xEE, 0x45, 0x58, {}},
        {0, 0, 0xEE, 0x01, 0x8F, {}},
        // Long sample offset: slot 1 takes the other column's operand, slot 2 the high part.
        {0, 0, 0x0E, 0xF2, 0x34, {0, 0, 0, 0, fx::kLongSampleOffset, 0x34, fx::kNone, 0x02}},
        {0, 0, 0x4E, 0xF1, 0x22, {0, 0, 0, 0, fx::kLongSampleOffset, 0x22, fx::kTremolo, 0x22}},
        {0, 0, 0xE3, 0x40, 0xF5, {0, 0, 0, 0, fx::kLongSampleOffset, 0x40, fx::kNone, 0x05}},
    };
    // Every case becomes one seven-byte row, in order, so the case index is also the row number.
    // The pattern below has 64 rows; a 65th case would need a second pattern.
    std::vector<uint8_t> track;
    for (const auto& c : cases) {
        auto row = fullRow(c.note, 7, c.vol, c.e, c.p, c.q);
        track.insert(track.end(), row.begin(), row.end());
    }
    Module m;
    const Bytes file(mdl({chunk("IN", songInfo(fourChannels())), chunk("PA", patterns({{1, 63, {1}}})),
                    chunk("TR", tracks({track}))}));
    ASSERT_EQ(load(m, file), 0);
    EXPECT_MODULE_VALID(m);
    for (unsigned i = 0; i < std::size(cases); ++i) {
        CellView expect = cases[i].expect;
        expect.ins = 7;
        EXPECT_EQ(cellAt(m, 0, i, 0), expect) << "case " << i;
    }
}

TEST(MdlLoader, SongInfoChannelsAndPatterns) {
    SongInfo s;
    s.title = "Channels";
    // Channels 30 and 31 off, channel 3 off in between: 30 channels.
    for (unsigned c = 0; c < 32; ++c) s.channels[c] = static_cast<uint8_t>(c * 4);
    // Bit 7 switches the channel off, but the low seven bits still hold a panning, and the test
    // expects that 100 to be kept.
    s.channels[3] = 0x80 | 100;
    s.channels[30] = s.channels[31] = 0x80;
    s.orders = {1, 0, 2};
    s.restart = 1;
    auto bytes = mdl({
        chunk("IN", songInfo(s)),
        chunk("PA", patterns({
                        {2, 7, {2, 1}},                     // fewer tracks than channels
                        {-1, 3, {}},                        // none stored
                        {3, 0, {0, 9, 1}},                  // empty and unknown tracks
                    })),
        chunk("ME", Bytes().str("A message\r\rof lines\r").u8(0).str("and bytes past its end")),
        chunk("TR", tracks({{0x07, 10}, {0x07, 20}})),
    });
    // The message in this song also checks the text conversion: carriage returns become line
    // feeds, and the text ends at the zero byte although the chunk goes on.
    const Bytes file(bytes);
    Module m;
    ASSERT_EQ(load(m, file), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.titleText(), "Channels");
    EXPECT_EQ(m.trackerNameText(), "Digitracker 3");
    EXPECT_EQ(m.signatureText(), "DMDL");
    EXPECT_EQ(m.version, 0x11);
    EXPECT_EQ(m.message, "A message\n\nof lines\n");
    EXPECT_EQ(m.numChannels, 30);
    EXPECT_EQ(m.channelPanning[0], 0);
    // scale7Bit maps 0..127 onto 0..255, with 64 landing on 128. Channel 3 is converted like the
    // channels that are on.
    EXPECT_EQ(m.channelPanning[3], scale7Bit(100));
    EXPECT_EQ(m.channelPanning[16], 128);  // 64 is the centre
    EXPECT_EQ(m.channelPanning[29], scale7Bit(116));
    EXPECT_EQ(m.channelPanning[30], 0);
    EXPECT_EQ(m.songLength, 3);
    EXPECT_EQ(m.restartPosition, 1);
    EXPECT_EQ(m.orders[0], 1);
    EXPECT_EQ(m.initialGlobalVolume, 200);
    EXPECT_EQ(m.initialSpeed, 5);
    EXPECT_EQ(m.initialTempo, 140);
    EXPECT_EQ(m.flags, 0);
    EXPECT_EQ(m.numPatterns, 3);
    for (unsigned p = 0; p < 3; ++p) {
        EXPECT_EQ(m.patterns[p].numChannels, 30);
        EXPECT_EQ(m.patterns[p].numEffects, 3);
    }
    EXPECT_EQ(m.patterns[0].rows, 8);
    EXPECT_EQ(m.patterns[1].rows, 4);
    EXPECT_EQ(m.patterns[2].rows, 1);
    // Pattern 0 lists tracks 2 and 1, and numbering starts at 1, so channel 0 plays the second
    // stored track (note 20) and channel 1 the first (note 10).
    EXPECT_EQ(cellAt(m, 0, 0, 0).note, 20);
    EXPECT_EQ(cellAt(m, 0, 0, 1).note, 10);
    EXPECT_EQ(cellAt(m, 0, 0, 2).note, 0);
    EXPECT_EQ(cellAt(m, 1, 0, 0).note, 0);
    // Track number 0 and the unknown number 9 each leave their channel empty without shifting the
    // rest, so note 10 still appears in channel 2.
    EXPECT_EQ(cellAt(m, 2, 0, 0).note, 0);
    EXPECT_EQ(cellAt(m, 2, 0, 1).note, 0);
    EXPECT_EQ(cellAt(m, 2, 0, 2).note, 10);
}

// The counts in this file exceed what the module keeps, and the surplus has to be skipped as well
// as dropped, since the data behind it is still needed.
TEST(MdlLoader, OversizedTablesAreKeptInBounds) {
    SongInfo s = fourChannels();
    s.orders.assign(300, 0);  // more orders than the order list holds
    // Index 255 is the last order kept, so a distinct value there shows that the list is cut after
    // it and not before.
    s.orders[255] = 1;
    s.restart = 280;          // beyond the kept orders
    std::vector<uint16_t> many(40, 1);  // more track numbers than a pattern has channels
    // Only this entry differs from the others, so channel 1 must give note 20 and its neighbours
    // note 10.
    many[1] = 2;
    const Bytes file(mdl({chunk("IN", songInfo(s)), chunk("PA", patterns({{40, 3, many}, {1, 3, {2}}})),
                    chunk("TR", tracks({{0x07, 10}, {0x07, 20}}))}));
    Module m;
    ASSERT_EQ(load(m, file), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.songLength, 256);
    EXPECT_EQ(m.orders[255], 1);
    // Restart 280 lies inside the 300 stored orders but outside the 256 kept ones. The check is
    // made against the kept length and falls back to the start.
    EXPECT_EQ(m.restartPosition, 0);
    EXPECT_EQ(cellAt(m, 0, 0, 1).note, 20);
    EXPECT_EQ(cellAt(m, 0, 0, 3).note, 10);
    EXPECT_EQ(cellAt(m, 1, 0, 0).note, 20);  // the pattern after the long one is read in place
}

// Instruments, ranges, descriptions, sample data and envelopes together.
Bytes instrumentSong() {
    // The fixtures push single fields past their scale to pin down the clamping: volume 129
    // becomes 128 and 0 stays 0, and panning 200 is taken as 127 and so becomes 255.
    RangeFixture low{1, 59};
    low.volume = 129;
    low.volumeEnvelope = 0x80 | 0x40 | 2;   // envelope 2, on, applies volume
    low.panning = 200;                      // above the 0..127 scale
    low.panningEnvelope = 0x80 | 0x40 | 1;  // envelope 1, on, applies panning
    low.pitchEnvelope = 0x80 | 5;           // envelope 5: the song has none
    low.fadeout = 0x1234;
    low.vibratoSpeed = 1;
    low.vibratoDepth = 2;
    low.vibratoSweep = 3;
    low.vibratoType = 4;
    RangeFixture high{2, 119};
    high.volume = 0;                        // below the 1..255 scale
    high.volumeEnvelope = 0x40;             // applies volume, no envelope
    high.panning = 0;
    // Bit 7 is set here without bit 6, so an envelope is requested while the volume itself is not
    // marked as applied.
    RangeFixture shared{1, 200};               // last note above 119
    shared.volumeEnvelope = 0x80 | 40;      // envelope 41 does not exist
    RangeFixture missing{9, 30};               // no description: no sample
    RangeFixture after{2, 40};

    // Both samples hold rising values, so a wrong start or width shows at once. Frame 999 of the
    // 16-bit one is 999 x 3 = 2997.
    std::vector<uint8_t> plain8 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    Bytes plain16;
    for (unsigned i = 0; i < 1000; ++i) plain16.le16(i * 3);

    // Instrument 3 is stored before instrument 2, yet samples are numbered in instrument order.
    // Description 7 is used by no range; its 5 bytes close the data chunk, which thus holds 10 +
    // 2000 + 5 = 2015 bytes. DamagedFilesSayWhy depends on that size and on SA being the last
    // chunk.
    return mdl({
        chunk("IN", songInfo(fourChannels())),
        chunk("II", instruments({{1, "split", {low, high}}, {3, "shared", {shared}}, {2, "gap", {missing, after}}})),
        chunk("VE", envelopes({{0, {{1, 63}}}, {2, {{1, 63}, {4, 32}, {3, 70}}, 0x12, 0x31}})),
        chunk("PE", envelopes({{0, {{1, 32}}}, {1, {{2, 0}}, 0x20, 0x00}})),
        chunk("IS", descriptions({{1, "eight", 8363, 10, 2, 4, 0x00},
                                  {2, "sixteen", 16726, 2000, 400, 1000, 0x03},
                                  {7, "unused", 8363, 5, 0, 0, 0x00}})),
        chunk("SA", Bytes().bytes(plain8).bytes(plain16.vec()).bytes({11, 12, 13, 14, 15})),
    });
}

QV_FUZZ_SEED("module/mdl-instruments") { return instrumentSong(); }

TEST(MdlLoader, InstrumentsRangesAndSamples) {
    const Bytes file(instrumentSong());
    Module m;
    ASSERT_EQ(load(m, file), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.numInstruments, 3);  // instrument 2 was stored after 3
    // Samples: 0 = instrument 1 range 1, 1 = instrument 1 range 2, 2 = instrument 2 range 2,
    // 3 = instrument 3 (sharing description 1's data with sample 0).
    EXPECT_EQ(m.numSamples, 4);

    const Instrument& split = m.instruments[0];
    EXPECT_STREQ(split.name, "split");
    EXPECT_EQ(split.numSamples, 2);
    // The range boundary is inclusive: note 59 still belongs to the first range and note 60 begins
    // the second. Entries are indices into m.samples, not description numbers.
    EXPECT_EQ(split.noteToSample[0], 0);
    EXPECT_EQ(split.noteToSample[59], 0);
    EXPECT_EQ(split.noteToSample[60], 1);
    EXPECT_EQ(split.noteToSample[119], 1);
    const Instrument& gap = m.instruments[1];
    EXPECT_EQ(gap.noteToSample[0], 2);   // the missing sample's notes point at the next one made
    EXPECT_EQ(gap.noteToSample[40], 2);
    EXPECT_EQ(gap.noteToSample[41], 0);  // after the last range
    // The range's last note of 200 is limited to 119, so the single range fills the whole table.
    for (unsigned n = 0; n < 120; ++n) EXPECT_EQ(m.instruments[2].noteToSample[n], 3) << n;

    const Sample& a = m.samples[0];
    EXPECT_STREQ(a.name, "eight");
    EXPECT_EQ(a.length, 10u);
    EXPECT_EQ(a.loopStart, 2u);
    EXPECT_EQ(a.loopLength, 4u);
    EXPECT_EQ(a.type, kSampleLoopForward);
    EXPECT_EQ(a.data8()[0], 1);
    EXPECT_EQ(a.data8()[9], 10);
    EXPECT_EQ(a.volume, 128);
    EXPECT_EQ(a.panning, 255);
    EXPECT_EQ(a.defaultFlags, kSampleSetsVolume | kSampleSetsPanning);
    // Samples refer to envelopes by number plus one, because 0 means none: stored number 2 becomes
    // 3 and stored number 1 becomes 2.
    EXPECT_EQ(a.volumeEnvelope, 3);
    EXPECT_EQ(a.panningEnvelope, 2);
    // The pitch envelope named by the range does not exist, so the reference is dropped. Volume is
    // different: there a missing envelope is replaced by the default one.
    EXPECT_EQ(a.pitchEnvelope, 0);
    EXPECT_EQ(a.fadeout, 0x1234);
    EXPECT_EQ(a.vibratoRate, 1);
    EXPECT_EQ(a.vibratoDepth, 2);
    EXPECT_EQ(a.vibratoSweep, 3);
    EXPECT_EQ(a.vibratoType, 4);
    EXPECT_EQ(a.finetune, 0);
    EXPECT_EQ(a.relativeNote, 0);

    const Sample& b = m.samples[1];
    // The description gives 2000, 400 and 1000 bytes, which are 1000, 200 and 500 frames of two
    // bytes.
    EXPECT_EQ(b.length, 1000u);
    EXPECT_EQ(b.loopStart, 200u);
    EXPECT_EQ(b.loopLength, 500u);
    EXPECT_EQ(b.type, kSampleLoopPingPong | kSample16Bit);
    EXPECT_EQ(b.data16()[999], 2997);
    // 16726 is twice 8363, the rate that needs no transposition, and a doubled rate is one octave
    // or 12 semitones.
    EXPECT_EQ(b.relativeNote, 12);
    EXPECT_EQ(b.volume, 0);
    EXPECT_EQ(b.panning, 0);
    EXPECT_EQ(b.defaultFlags, kSampleSetsVolume);
    EXPECT_EQ(b.volumeEnvelope, m.numVolumeEnvelopes);  // the default envelope
    // Compares pointers, not contents: samples made from the same description share one block of
    // data instead of holding copies.
    EXPECT_EQ(m.samples[2].data, b.data);

    EXPECT_EQ(m.samples[3].data, a.data);
    EXPECT_EQ(m.samples[3].volumeEnvelope, m.numVolumeEnvelopes);  // names an envelope the song lacks
}

TEST(MdlLoader, Envelopes) {
    const Bytes file(instrumentSong());
    Module m;
    ASSERT_EQ(load(m, file), 0);
    // Entries 0 and 2 of the volume chunk: record 1 stays off; the default envelope follows.
    ASSERT_EQ(m.numVolumeEnvelopes, 4);
    ASSERT_EQ(m.volumeEnvelopes.size(), 4u);
    // Distances 1, 4 and 3 add up to positions 0, 4 and 7 after subtracting 1. Value 32 becomes 32
    // x 256 / 63 = 130, rounded down. Flags 0x12 mean sustain at point 2 with the sustain bit set,
    // and loop byte 0x31 a loop from 1 to 3; the loop bit is clear, so the loop points are stored
    // without switching the loop on.
    const Envelope& two = m.volumeEnvelopes[2];
    ASSERT_EQ(two.numPoints, 3);
    EXPECT_EQ(two.points[0].x, 0);
    EXPECT_EQ(two.points[0].y, 256);
    EXPECT_EQ(two.points[1].x, 4);
    EXPECT_EQ(two.points[1].y, 130);
    EXPECT_EQ(two.points[2].x, 7);
    EXPECT_EQ(two.points[2].y, 256);  // values above 63 are taken as 63
    EXPECT_EQ(two.sustainPoint, 2);
    EXPECT_EQ(two.loopStart, 1);
    EXPECT_EQ(two.loopEnd, 3);
    EXPECT_EQ(two.type, kEnvelopeOn | kEnvelopeSustain);
    EXPECT_EQ(m.volumeEnvelopes[1].type, 0);
    EXPECT_EQ(m.volumeEnvelopes[1].numPoints, 0);
    // The default envelope holds full volume and loops between its two points. It is the last
    // entry, so numVolumeEnvelopes, read as a number plus one, refers to it.
    const Envelope& flat = m.volumeEnvelopes[3];
    EXPECT_EQ(flat.numPoints, 2);
    EXPECT_EQ(flat.points[1].x, 128);
    EXPECT_EQ(flat.points[1].y, 256);
    EXPECT_EQ(flat.loopEnd, 1);
    EXPECT_EQ(flat.type, kEnvelopeOn | kEnvelopeLoop);

    // Panning gets no default envelope: entries 0 and 1 make exactly two. With distance 2 the
    // first point sits at position 1 rather than 0.
    ASSERT_EQ(m.numPanningEnvelopes, 2);
    EXPECT_EQ(m.panningEnvelopes[1].points[0].x, 1);
    EXPECT_EQ(m.panningEnvelopes[1].type, kEnvelopeOn | kEnvelopeLoop);
    EXPECT_EQ(m.numPitchEnvelopes, 0);
}

TEST(MdlLoader, EnvelopeEdgeCases) {
    // Fifteen pairs fill the record, so no zero distance ends the list. The positions rise by 2
    // from 1, and the last is 15 x 2 - 1 = 29.
    std::vector<std::pair<uint8_t, uint8_t>> fifteen(15, {2, 10});
    const Bytes file(mdl({chunk("IN", songInfo(fourChannels())),
                    chunk("FE", envelopes({{0, fifteen}, {1, {{0, 40}, {3, 40}}}}))}));
    Module m;
    ASSERT_EQ(load(m, file), 0);
    EXPECT_MODULE_VALID(m);
    ASSERT_EQ(m.numPitchEnvelopes, 2);
    EXPECT_EQ(m.pitchEnvelopes[0].numPoints, 15);
    EXPECT_EQ(m.pitchEnvelopes[0].points[14].x, 29);
    // A first distance of 0 gives no points; such an envelope stays off.
    EXPECT_EQ(m.pitchEnvelopes[1].numPoints, 0);
    EXPECT_EQ(m.pitchEnvelopes[1].type, 0);
    EXPECT_EQ(m.numVolumeEnvelopes, 1);  // only the default
}

// Packed sample data, decoded by hand. 8-bit values (bits least significant first):
// +5 = 0 1 101, -6 = 1 1 101 (5 XOR 255), +11 = 0 0 1 1100 (8 + 3), -25 = 1 0 0 1 0000
// (8 + 16, XOR 255); running sums 5, -1, 10, -15.
const std::vector<uint8_t> kPacked8 = {0xF6, 0x72, 0x12, 0x00};
// 16-bit frames: a plain low byte, then the high byte packed as above: low 0x34 with high
// +1 (0 1 100), low 0xCD with high -2 (1 1 100); high sums 1, 0xFF.
const std::vector<uint8_t> kPacked16 = {0x34, 0xA6, 0xF9, 0x00};

// Packed samples start with a 32-bit size of their packed bytes, which leads to the next sample.
// The length in the description is the unpacked size in bytes, so 4 means four 8-bit frames but
// only two 16-bit frames.
Bytes packedSong() {
    return mdl({
        chunk("IN", songInfo(fourChannels())),
        chunk("II", instruments({{1, "packed", {{1, 59}, {2, 119}}}})),
        chunk("IS", descriptions({{1, "p8", 8363, 4, 0, 0, 0x04}, {2, "p16", 8363, 4, 0, 0, 0x09}})),
        chunk("SA", Bytes().le32(4).bytes(kPacked8).le32(4).bytes(kPacked16)),
    });
}

QV_FUZZ_SEED("module/mdl-packed") { return packedSong(); }

TEST(MdlLoader, PackedSamples) {
    const Bytes file(packedSong());
    Module m;
    ASSERT_EQ(load(m, file), 0);
    EXPECT_MODULE_VALID(m);
    const Sample& p8 = m.samples[0];
    ASSERT_EQ(p8.length, 4u);
    EXPECT_FALSE(p8.is16Bit());
    const int8_t expect8[4] = {5, -1, 10, -15};
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(p8.data8()[i], expect8[i]) << i;
    const Sample& p16 = m.samples[1];
    ASSERT_EQ(p16.length, 2u);
    EXPECT_TRUE(p16.is16Bit());
    EXPECT_EQ(p16.data16()[0], 0x0134);
    // The cast is needed because data16() gives signed values: 0xFFCD as an int is 65485, while
    // the sample holds -51.
    EXPECT_EQ(p16.data16()[1], static_cast<int16_t>(0xFFCD));
}

TEST(MdlLoader, SampleDataCutToWhatTheFileHolds) {
    // frames is what must remain after the cut. The packed limits follow from the shortest code, 5
    // bits: 4 bytes are 32 bits, so 32 / 5 gives 6 frames of 8 bits, and 32 / (8 + 5) gives 2
    // frames of 16 bits, each with its plain low byte.
    struct Case {
        const char* what;
        uint32_t length;
        uint8_t flags;
        Bytes data;
        uint32_t frames;
    } cases[] = {
        {"plain, cut short", 100, 0x00, Bytes().fill(30, 7), 30},
        {"plain, hostile length", 0xFFFFFFF0u, 0x00, Bytes().fill(30, 7), 30},
        {"16-bit, hostile length", 0xFFFFFFF0u, 0x01, Bytes().fill(30, 7), 15},
        // 4 packed bytes hold at most 6 frames of 8 bits and 2 of 16 bits.
        {"packed, hostile frame count", 0xFFFFFFF0u, 0x04, Bytes().le32(4).bytes(kPacked8), 6},
        {"packed 16-bit, hostile frame count", 0xFFFFFFF0u, 0x09, Bytes().le32(4).bytes(kPacked16), 2},
        {"packed, hostile packed size", 4, 0x04, Bytes().le32(0xFFFFFFF0u).bytes(kPacked8), 4},
    };
    for (const auto& c : cases) {
        const Bytes file(mdl({chunk("IN", songInfo(fourChannels())), chunk("II", instruments({{1, "i", {{1, 119}}}})),
                        chunk("IS", descriptions({{1, "s", 8363, c.length, 0, 0, c.flags}})),
                        chunk("SA", c.data)}));
        Module m;
        ASSERT_EQ(load(m, file), 0) << c.what;
        EXPECT_MODULE_VALID(m);
        EXPECT_EQ(m.samples[0].length, c.frames) << c.what;
        // Checks that memory is sized by the data present and not by the length the file claims.
        // The guard bytes on both sides of the block are taken off first; the empty check avoids
        // indexing a list without blocks.
        EXPECT_LE(m.sampleBlocks.empty() ? size_t{0} : m.sampleBlocks[0].size() - 2 * kSampleGuardBytes, 64u) << c.what;
    }
}

// The damaged-file contract: -8, or a defined reading that keeps the model sound.
TEST(MdlLoader, DamagedFiles) {
    // Well-formed pieces that the cases below reorder, cut or combine, so that each case differs
    // from a good file in one respect.
    const Bytes in = chunk("IN", songInfo(fourChannels()));
    const Bytes pa = chunk("PA", patterns({{1, 15, {1}}}));
    const Bytes tr = chunk("TR", tracks({kHandTrack}));
    // drop counts the bytes taken off the end and must not exceed the size. The lambda of the same
    // name in DamagedFilesSayWhy takes the number of bytes to keep instead.
    auto cut = [](const Bytes& b, size_t drop) {
        return Bytes().bytes(std::vector<uint8_t>(b.vec().begin(), b.vec().end() - static_cast<long>(drop)));
    };
    std::vector<uint8_t> longer = kHandTrack;
    longer.push_back(0x00);  // a trailing zero byte is one more empty-row command
    std::vector<uint8_t> shorter(kHandTrack.begin(), kHandTrack.end() - 2);  // the volume row loses its value
    std::vector<uint8_t> wider(kHandTrack.begin(), kHandTrack.end());
    wider.back() = 0xFF;  // a row of six fields with none stored
    RangeFixture r{1, 119};
    // An instrument may have at most 16 ranges, so this is one too many.
    std::vector<RangeFixture> seventeen(17, r);
    std::vector<InstrumentFixture> crowd;  // 17 instruments x 16 ranges of one sample: 272 samples
    // Instrument numbers start at 1, since 0 would fail for a different reason. Each range makes
    // its own sample even though all name the same description; the first 16 instruments give 16 x
    // 16 = 256 samples, the most that load.
    for (unsigned i = 1; i <= 17; ++i) crowd.push_back({i, "i", std::vector<RangeFixture>(16, r)});
    const Bytes oneSample = chunk("IS", descriptions({{1, "s", 8363, 4, 0, 0, 0}}));
    SongInfo allOff;

    struct Case {
        const char* what;
        Bytes bytes;
        int expect;
    } cases[] = {
        {"magic only", Bytes().str("DMDL").u8(0x11), kErrLoaderFailed},
        {"version 2", mdl({in, pa, tr}, 0x21), kErrLoaderFailed},
        {"version 0", mdl({in, pa, tr}, 0x01), kErrLoaderFailed},
        {"all channels off", mdl({chunk("IN", songInfo(allOff))}), kErrLoaderFailed},
        {"patterns before song info", mdl({pa, in, tr}), kErrLoaderFailed},
        {"tracks before patterns", mdl({in, tr, pa}), 0},
        {"patterns without tracks", mdl({in, pa}), 0},
        {"empty track", mdl({in, pa, chunk("TR", tracks({{}, kHandTrack}))}), 0},
        {"a zero byte is one more empty row", mdl({in, pa, chunk("TR", tracks({longer}))}), 0},
        {"track ends inside a row", mdl({in, pa, chunk("TR", tracks({shorter}))}), kErrLoaderFailed},
        {"track row runs past its size", mdl({in, pa, chunk("TR", tracks({wider}))}), kErrLoaderFailed},
        {"instrument number 0", mdl({in, chunk("II", instruments({{0, "zero", {r}}}))}), kErrLoaderFailed},
        {"17 ranges", mdl({in, chunk("II", instruments({{1, "many", seventeen}}))}), kErrLoaderFailed},
        {"272 samples", mdl({in, chunk("II", instruments(crowd)), oneSample}), kErrLoaderFailed},
        {"256 samples", mdl({in, chunk("II", instruments(std::vector<InstrumentFixture>(crowd.begin(), crowd.begin() + 16))), oneSample}), 0},
        {"sample data before descriptions", mdl({in, chunk("SA", Bytes().zeros(4)), oneSample}), kErrLoaderFailed},
        {"cut inside song info", cut(mdl({in}), 10), kErrLoaderFailed},
        {"cut inside patterns", cut(mdl({in, pa}), 1), kErrLoaderFailed},
        {"cut inside tracks", cut(mdl({in, pa, tr}), 3), kErrLoaderFailed},
        {"cut inside instruments", cut(mdl({in, chunk("II", instruments({{1, "i", {r}}}))}), 5), kErrLoaderFailed},
        {"cut inside envelopes", cut(mdl({in, chunk("VE", envelopes({{0, {{1, 1}}}}))}), 5), kErrLoaderFailed},
        {"cut inside descriptions", cut(mdl({in, oneSample}), 5), kErrLoaderFailed},
        {"cut inside a chunk header", cut(mdl({in, pa, tr, chunk("XX", Bytes())}), 2), kErrLoaderFailed},
        {"unknown chunk longer than the file", mdl({in, pa, tr, Bytes().str("XX").le32(0xFFFFFFFFu)}), 0},
        {"hostile track count", mdl({in, pa, Bytes().str("TR").le32(2).le16(65535)}), kErrLoaderFailed},
    };
    for (const auto& c : cases) {
        const Bytes file(c.bytes);
        // A fresh module for each case, so that isLoaded() below reflects this load alone.
        Module m;
        EXPECT_EQ(load(m, file), c.expect) << c.what;
        if (c.expect == 0) {
            EXPECT_MODULE_VALID(m);
        } else {
            // A refused file must not leave a module that looks usable.
            EXPECT_EQ(m.isLoaded(), 0) << c.what;
        }
    }
}

// The cuts of an MDL file that lose only sample data: those between two chunks behind the
// song information (the file then loads without the chunks behind, so without sample
// data, and says so) and those inside the sample data chunk. Any other cut lies inside a
// table, or before the song information, and is refused.
std::vector<test::SampleBytes> sampleSide(const std::vector<uint8_t>& file) {
    std::vector<test::SampleBytes> side;
    // Starts behind the 5-byte header and continues only while a full 6-byte chunk header is left.
    // Each step advances by at least 6 bytes, so the walk ends.
    for (size_t at = 5; at + 6 <= file.size();) {
        const size_t end = at + 6 + readLE32(&file[at + 2]);
        // A range of one cut length, exactly between two chunks. The boundary at byte 5 is left
        // out because no song information has been read there. This relies on IN being the first
        // chunk, as it is in the songs passed in.
        if (at > 5) side.push_back({at, at + 1});
        // Begins behind the chunk's header: a cut within those 6 bytes is refused, while a cut
        // from the first data byte on loses only sample data.
        if (file[at] == 'S' && file[at + 1] == 'A') side.push_back({at + 6, end});
        at = end;
    }
    return side;
}

TEST(MdlLoader, EveryCutFallsOnItsSide) {
    for (const Bytes& song : {instrumentSong(), packedSong(), minimalSong(kHandTrack)})
        test::expectEveryPrefixFallsOnItsSide(song.vec(), loadMdl, sampleSide(song.vec()));
}

TEST(MdlLoader, DamagedFilesSayWhy) {
    const std::vector<uint8_t> full = instrumentSong().vec();
    auto cut = [&](size_t n) { return test::prefixOf(full, n); };
    // Position of the SA chunk's header, found by counting back from the end of the file.
    const size_t sa = full.size() - 6 - 2015;  // the sample data chunk: 10 + 2000 + 5 bytes
    // A text in the third place is the expected reason for a refusal. With nullptr there, the file
    // still loads and the fourth entry is the remark about the sample data. The numbers follow
    // from the layout: the first chunk header spans bytes 5 to 10, so the song information starts
    // at byte 11, and 500 bytes remain of the second sample after its predecessor's 10.
    test::expectDamagedFilesSayWhy(loadMdl, {
        {"cut in the header", cut(3), "cut short: the header needs 5 bytes, the file has 3"},
        {"cut in a chunk's header", cut(8), "cut short: a chunk's header needs 6 bytes from byte 5, the file has 8"},
        {"cut in the song information", cut(40), "cut short: the IN chunk needs 124 bytes from byte 11, the file has 40"},
        {"cut before the sample data", cut(sa), nullptr, "sample 1 has no data: the file ends before it"},
        {"cut in the 16-bit sample", cut(sa + 6 + 10 + 500), nullptr, "sample 2 is cut short: 500 of 2000 bytes are in the file"},
    });
}

// Goes through loadModule with a path instead of calling loadMdl on bytes in memory.
TEST(MdlLoader, RealSong) {
    QV_TESTDATA_OR_SKIP(path, "mdl/the_spring.mdl");
    Module m;
    ASSERT_EQ(loadModule(m, path), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.titleText(), "The Spring");
    EXPECT_EQ(m.version, 0x11);
    EXPECT_EQ(m.songLength, 35);
    EXPECT_EQ(m.orders[3], 5);
    EXPECT_EQ(m.initialSpeed, 6);
    EXPECT_EQ(m.initialTempo, 122);
    EXPECT_EQ(m.initialGlobalVolume, 255);
    EXPECT_EQ(m.numChannels, 18);
    EXPECT_EQ(m.channelPanning[0], scale7Bit(48));
    EXPECT_EQ(m.numPatterns, 41);
    EXPECT_EQ(m.numInstruments, 12);
    EXPECT_EQ(m.numSamples, 10);
    // Volume envelopes numbered up to 12 in a chunk of 11, then the default one.
    EXPECT_EQ(m.numVolumeEnvelopes, 14);
    const Sample& first = m.samples[0];
    EXPECT_TRUE(first.is16Bit());
    // The stored sizes are in bytes and are written out here before halving, so they can be
    // compared with the file.
    EXPECT_EQ(first.length, 39676u / 2);
    EXPECT_EQ(first.loopStart, 36638u / 2);
    EXPECT_EQ(first.loopLength, 3024u / 2);
    EXPECT_EQ(first.loopMode(), kSampleLoopForward);
    EXPECT_EQ(first.volumeEnvelope, 2);
    EXPECT_EQ(m.samples[8].volumeEnvelope, 12);
    EXPECT_FALSE(m.samples[8].is16Bit());  // packed 8-bit
    // The packed data decodes to sound, not silence.
    bool any = false;
    // Looks for a single non-zero frame, which also fails the test if the sample comes out with
    // length 0.
    for (uint32_t i = 0; i < m.samples[8].length; ++i) any = any || m.samples[8].data8()[i] != 0;
    EXPECT_TRUE(any);
}

}  // namespace
}  // namespace quorvia
