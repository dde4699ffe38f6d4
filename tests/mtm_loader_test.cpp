/*
 * Builds MTM files in memory from a description, loads them and checks the resulting module:
 * header fields, track cells, loops, finetunes, comments, song duration and the messages for
 * damaged files. basicSong fills an MtmSong, tests change some of its fields, and buildMtm turns
 * it into bytes in file order. The loader finds each block by the sizes of those before it, so a
 * wrong size in the builder shifts everything behind it. Several tests take their expected numbers
 * from the basic song, so a change there reaches them too. The last test loads song files from the
 * test data and is skipped when they are absent.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>

#include "engine/core/song_length.h"
#include "module/format_detect.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "tests/render_check.h"
#include "tests/test_support.h"
#include "tests/truncation_check.h"

namespace quorvia {
namespace {
using test::Bytes;

// Filled in by position, as in {"lead", 500, 100, 400, 1, 32, {...}}, so a new field belongs at
// the end, where its default keeps those lists valid. The loop end is exclusive: 100 to 400 is a
// loop of 300 frames.
struct MtmSample {
    std::string name;
    uint32_t length = 0;
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    uint8_t finetune = 0;
    uint8_t volume = 64;
    std::vector<uint8_t> data;  // stored bytes; padded with 0x80 (silence) to the length
    // Lets the length in the sample header and the bytes really written disagree, which the tests
    // of oversized lengths rely on.
    int64_t storedBytes = -1;   // bytes written to the file; -1 = the length
    uint8_t attribute = 0;
};

// Values as the file stores them, before packing into three bytes. Notes and instruments have six
// bits and effects four; buildMtm does not mask note or effect, so a larger effect would spill
// into the instrument bits.
struct MtmRow {
    unsigned row, note, instrument, effect, operand;
};

struct MtmSong {
    std::string title = "Mtm fixture";
    uint8_t version = 0x10;
    unsigned rows = 64;
    unsigned channels = 4;
    // The header holds the index of the last pattern and of the last order, not their counts: 1
    // here means two patterns.
    unsigned lastPattern = 0;
    unsigned lastOrder = 0;
    std::vector<uint8_t> orders = {0};
    std::vector<std::vector<MtmRow>> tracks;        // stored tracks 1..T
    std::vector<std::array<uint16_t, 32>> sequence;  // per pattern; missing = all 0
    std::string comment;
    std::vector<MtmSample> samples;
    // Changes the header field alone; the tracks written stay those in the list. 0 means no
    // override, so a header that claims 0 tracks needs an empty track list.
    unsigned trackCountOverride = 0;  // header's track count, when not the real one
};

// Writes the blocks in this order: a 66-byte header, 37 bytes per sample header, 128 orders, the
// tracks, the track table, the comment, then the sample data. Counts go out as described even when
// they are out of range, so that a test can hand the loader a header that contradicts its file.
std::vector<uint8_t> buildMtm(const MtmSong& desc) {
    Bytes b;
    b.str("MTM").u8(desc.version).str(desc.title, 20);
    b.le16(desc.trackCountOverride ? desc.trackCountOverride : static_cast<unsigned>(desc.tracks.size()));
    b.u8(desc.lastPattern).u8(desc.lastOrder).le16(static_cast<unsigned>(desc.comment.size()));
    b.u8(static_cast<unsigned>(desc.samples.size())).u8(0).u8(desc.rows).u8(desc.channels);
    b.fill(32, 7);  // pan positions, not used
    for (const auto& s : desc.samples)
        b.str(s.name, 22).le32(s.length).le32(s.loopStart).le32(s.loopEnd).u8(s.finetune).u8(s.volume).u8(s.attribute);
    // The order list takes 128 bytes in the file whatever the song length, so a shorter list is
    // filled up with zeros.
    std::vector<uint8_t> orders = desc.orders;
    orders.resize(128, 0);
    b.bytes(orders);
    for (const auto& track : desc.tracks) {
        std::vector<uint8_t> t(desc.rows * 3, 0);
        for (const auto& r : track) {
            // Drops rows the pattern does not have. With 0 rows the track buffer is empty, and the
            // writes below would land outside it.
            if (r.row >= desc.rows) continue;
            // Six bits of note, six of instrument, four of effect, eight of operand. Note 24,
            // instrument 2, effect E, operand D3 gives 0x60 0x2E 0xD3; note 1 with instrument 0x3F
            // and effect 5 gives 0x07 0xF5 and the operand.
            t[r.row * 3] = static_cast<uint8_t>((r.note << 2) | (r.instrument >> 4));
            t[r.row * 3 + 1] = static_cast<uint8_t>(((r.instrument & 15) << 4) | r.effect);
            t[r.row * 3 + 2] = static_cast<uint8_t>(r.operand);
        }
        b.bytes(t);
    }
    // Each pattern has 32 entries of 16 bits, however many channels the song uses, so two patterns
    // take 128 bytes. Patterns without a sequence are written as zeros, which are empty channels.
    for (unsigned p = 0; p <= desc.lastPattern; ++p)
        for (unsigned c = 0; c < 32; ++c) b.le16(p < desc.sequence.size() ? desc.sequence[p][c] : 0);
    b.str(desc.comment);
    for (const auto& s : desc.samples) {
        std::vector<uint8_t> d = s.data;
        // Pads or cuts the given bytes. Taking the stored count when there is one also keeps a
        // claimed length of almost 4 GB from being allocated here.
        d.resize(s.storedBytes < 0 ? s.length : static_cast<size_t>(s.storedBytes), 0x80);
        b.bytes(d);
    }
    return b.vec();
}

// Empty samples stand before and between the two with data, so that instrument and sample numbers
// differ: "lead" is instrument 1 but sample 0, "bass" instrument 3 but sample 1. Both tracks are
// used in both patterns, which shows whether shared tracks are copied to each place.
MtmSong basicSong() {
    MtmSong desc;
    desc.title = "Multi fixture";
    desc.lastPattern = 1;
    desc.lastOrder = 2;
    desc.orders = {1, 0, 1};
    desc.comment = "a comment of the song";
    desc.samples = {{"empty one", 0, 0, 0, 0, 64, {}},
                    {"lead", 500, 100, 400, 1, 32, {0x80, 0x00, 0xFF, 0x7F, 0x81}},
                    {"empty two", 0, 0, 0, 0, 64, {}},
                    {"bass", 300, 0, 0, 8, 80, {0x10}}};
    desc.tracks = {{{0, 24, 2, 0x0E, 0xD3}, {1, 63, 4, 0x0C, 0x20}},  // track 1
                   {{5, 1, 0x3F, 0x05, 0x00}}};                         // track 2
    desc.sequence = {{{1, 0, 2, 0}}, {{2, 1, 1, 1}}};
    desc.sequence[0][4] = 1;  // slot beyond the 4 channels: ignored
    desc.samples[1].attribute = 1;  // whatever it says, the data is 8-bit
    return desc;
}

// Uses the same bytes as the tests below, so a change to basicSong changes this seed as well.
QV_FUZZ_SEED("module/mtm-basic") { return buildMtm(basicSong()); }

// Points at the four bytes the tests read: note, instrument, effect code and operand. Pattern, row
// and channel count from 0, while track numbers in the sequence count from 1.
const uint8_t* cellAt(const Module& m, unsigned pattern, unsigned row, unsigned channel) {
    return m.patterns[pattern].cell(row, channel);
}

TEST(MtmLoader, LoadsHeaderSamplesTracksAndData) {
    Module m;
    ASSERT_EQ(loadMtm(m, buildMtm(basicSong())), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.titleText(), "Multi fixture");
    EXPECT_EQ(m.trackerNameText(), "Multitracker");
    EXPECT_EQ(m.signatureText(), "MTM");
    // The signature is the three letters alone; the version byte that follows them in the file,
    // 0x10, must not end up here.
    EXPECT_EQ(m.signature[3], 0);
    EXPECT_EQ(m.numChannels, 4);
    EXPECT_EQ(m.numPatterns, 2);
    EXPECT_EQ(m.songLength, 3);
    EXPECT_EQ(m.orders[0], 1);
    EXPECT_EQ(m.orders[2], 1);
    EXPECT_EQ(m.initialSpeed, 6);
    EXPECT_EQ(m.initialTempo, 125);
    EXPECT_EQ(m.initialGlobalVolume, 255);
    EXPECT_EQ(m.restartPosition, 0);
    EXPECT_EQ(m.flags, 0);
    // The builder writes 7 for all 32 pan positions, so 64 and 192 can only come from the loader's
    // own panning.
    EXPECT_EQ(m.channelPanning[0], 64);
    EXPECT_EQ(m.channelPanning[3], 192);

    // Lengths 0, 500, 0, 300: four instruments, two samples.
    EXPECT_EQ(m.numInstruments, 4);
    EXPECT_EQ(m.numSamples, 2);
    EXPECT_EQ(m.instruments[0].numSamples, 0);
    EXPECT_STREQ(m.instruments[0].name, "empty one");
    EXPECT_EQ(m.instruments[1].numSamples, 1);
    // The first and last note of the map lead to the same sample. The number is an index among the
    // samples with data, which is why instrument 3 maps to sample 1.
    EXPECT_EQ(m.instruments[1].noteToSample[0], 0);
    EXPECT_EQ(m.instruments[1].noteToSample[119], 0);
    EXPECT_EQ(m.instruments[2].numSamples, 0);
    EXPECT_EQ(m.instruments[3].noteToSample[60], 1);

    const Sample& lead = m.samples[0];
    EXPECT_STREQ(lead.name, "lead");
    EXPECT_EQ(lead.length, 500u);
    EXPECT_EQ(lead.loopStart, 100u);
    EXPECT_EQ(lead.loopLength, 300u);
    EXPECT_EQ(lead.type, kSampleLoopForward);
    // Volume 32 of 64 becomes 127 of 255, rounded down. The bass has 80, above the file's range,
    // and is held at 255.
    EXPECT_EQ(lead.volume, 127);
    // The finetune nibble is signed and scaled by 16: 1 gives 16, and the 8 of the bass stands for
    // -8 and gives -128.
    EXPECT_EQ(lead.finetune, 16);
    EXPECT_EQ(lead.relativeNote, 0);
    EXPECT_EQ(lead.defaultFlags, kSampleSetsVolume);
    // Unsigned bytes become signed frames (XOR 0x7F), after the skipped comment.
    const int8_t expectFrames[] = {-1, 127, -128, 0, -2, -1};
    // Five bytes were given, so index 5 is the first padding byte: 0x80 ^ 0x7F is 0xFF, which is
    // -1.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(lead.data8()[i], expectFrames[i]) << i;

    const Sample& bass = m.samples[1];
    EXPECT_EQ(bass.length, 300u);
    EXPECT_EQ(bass.type, 0);
    EXPECT_EQ(bass.finetune, -128);
    EXPECT_EQ(bass.volume, 255);
    EXPECT_EQ(bass.data8()[0], 0x6F);
    EXPECT_EQ(bass.data8()[299], -1);

    // Pattern 0: track 1 in channel 0, track 2 in channel 2; channel 1 empty.
    const Pattern& p0 = m.patterns[0];
    EXPECT_EQ(p0.rows, 64);
    EXPECT_EQ(p0.numEffects, 1);
    EXPECT_EQ(p0.numChannels, 4);
    const uint8_t* c = cellAt(m, 0, 0, 0);
    // Notes are raised by 25, so the highest one the file can hold, 63, becomes 88.
    EXPECT_EQ(c[0], 49);  // 24 + 25
    EXPECT_EQ(c[1], 2);
    // Extended commands become 0x30 plus their subcommand, with the low nibble as operand: E with
    // D3 is 0x3D and 3.
    EXPECT_EQ(c[2], 0x3D);
    EXPECT_EQ(c[3], 3);
    c = cellAt(m, 0, 1, 0);
    EXPECT_EQ(c[0], 88);
    EXPECT_EQ(c[1], 4);
    EXPECT_EQ(c[2], fx::kSetVolume);
    EXPECT_EQ(c[3], 127);
    c = cellAt(m, 0, 5, 2);
    EXPECT_EQ(c[0], 26);
    EXPECT_EQ(c[1], 0x3F);
    EXPECT_EQ(c[2], fx::kTonePorta);
    for (unsigned r = 0; r < 64; ++r) EXPECT_EQ(cellAt(m, 0, r, 1)[0], 0);
    // Pattern 1 shares track 1 in three channels.
    EXPECT_EQ(cellAt(m, 1, 0, 1)[0], 49);
    EXPECT_EQ(cellAt(m, 1, 1, 3)[1], 4);
    EXPECT_EQ(cellAt(m, 1, 5, 0)[0], 26);
}

// The comment is cut into lines of 40 bytes without terminators. Zero padding is dropped, empty
// lines between text stay, those at the end go, and a control character becomes a space. A last
// piece shorter than 40 still counts as a line, as "tail" shows.
TEST(MtmLoader, CommentIsLinesOfFortyCharacters) {
    auto line = [](const std::string& text) { std::string l = text; l.resize(40, '\0'); return l; };
    struct Case {
        std::string stored;
        std::string message;
    } cases[] = {
        {"a comment of the song", "a comment of the song\n"},  // one short line
        {line("first") + line("") + line("third\x01") + line("") + line(""), "first\n\nthird \n"},
        {std::string(40, 'x') + "tail", std::string(40, 'x') + "\ntail\n"},
        {line("") + line(""), ""},  // only padding: no message
    };
    for (const Case& c : cases) {
        MtmSong desc = basicSong();
        desc.comment = c.stored;
        Module m;
        ASSERT_EQ(loadMtm(m, buildMtm(desc)), 0);
        EXPECT_EQ(m.message, c.message);
        // The data starts right behind the comment, so a loader that skipped whole lines of 40
        // instead of the stored size would read these frames from the wrong place.
        EXPECT_EQ(m.samples[0].data8()[0], -1) << "the sample data after the comment stays in place";
        EXPECT_EQ(m.samples[1].data8()[299], -1);
    }
}

// Multi Tracker's Fxx sets only the speed: under the tracker rules a tempo written there is
// not heard, under the classic rules it is.
TEST(MtmPlayback, TempoCommandsAreNotHeardUnderTheTrackerRules) {
    struct Case {
        unsigned operand;
        PlaybackRules rules;
        // Rows times ticks per row times seconds per tick, which is 2.5 / tempo. At tempo 125 a
        // tick lasts 0.02 s: 7.68 s for speed 6, 3.84 s for speed 3. At tempo 64 the pattern takes
        // 15 s, far beyond the tolerance of 0.1.
        double seconds;  // one pattern of 64 rows
    } cases[] = {
        {0x40, PlaybackRules::Tracker, 64 * 6 * 0.02},         // tempo 64 ignored: 125
        {0x40, PlaybackRules::Classic, 64 * 6 * 2.5 / 64},      // tempo 64 (on 4 ms sub-blocks)
        {0x03, PlaybackRules::Tracker, 64 * 3 * 0.02},         // a speed is still a speed
    };
    for (const Case& c : cases) {
        MtmSong desc;
        desc.orders = {0};
        desc.tracks = {{{0, 0, 0, 0x0F, c.operand}}};
        desc.sequence = {{{1, 0, 0, 0}}};
        Module m;
        ASSERT_EQ(loadModule(m, buildMtm(desc)), 0);  // as a file is loaded: the format known
        const SongDuration d = measureSongDuration(m, 60.0, c.rules);
        ASSERT_TRUE(d.ends);
        EXPECT_NEAR(d.seconds, c.seconds, 0.1) << c.operand << (c.rules == PlaybackRules::Tracker ? " tracker" : " classic");
    }
}

// Each case sits in its own row of a single track, so the list must not outgrow the 64 rows:
// buildMtm would drop the rest without a word. Effects 5 and 6 with operand 0 turn into plain tone
// portamento and vibrato, as there is no slide to add.
TEST(MtmLoader, EffectConversion) {
    struct Case { unsigned e, p; uint8_t code, operand; } cases[] = {
        {0x0, 0x00, fx::kNone, 0},         {0x0, 0x37, fx::kArpeggio, 0x37},
        {0x1, 0x05, fx::kPortaUp, 5},      {0x2, 0x06, fx::kPortaDown, 6},
        {0x3, 0x00, fx::kTonePorta, 0},    {0x4, 0x00, fx::kVibrato, 0},
        {0x5, 0x00, fx::kTonePorta, 0},    {0x5, 0x21, fx::kTonePortaVolSlide, 0x21},
        {0x6, 0x00, fx::kVibrato, 0},      {0x6, 0x12, fx::kVibratoVolSlide, 0x12},
        {0x7, 0x44, fx::kTremolo, 0x44},   {0x8, 0xC0, fx::kSetPanning, 0xC0},
        {0x9, 0x10, fx::kSampleOffset, 0x10}, {0xA, 0x0F, fx::kVolumeSlide, 0x0F},
        {0xB, 0x02, fx::kPositionJump, 2}, {0xC, 0x40, fx::kSetVolume, 255},
        {0xC, 0xFF, fx::kSetVolume, 255},  {0xC, 0x20, fx::kSetVolume, 127},
        {0xD, 0x10, fx::kPatternBreak, 0x10}, {0xE, 0x03, 0x30, 3},
        {0xE, 0x62, fx::kPatternLoop, 2},  {0xE, 0x9F, fx::kRetriggerNote, 15},
        {0xE, 0xC1, fx::kNoteCut, 1},      {0xE, 0xEE, fx::kPatternDelay, 14},
        {0xF, 0x7D, fx::kSetSpeedTempo, 0x7D},
    };
    MtmSong desc;
    desc.tracks.resize(1);
    unsigned row = 0;
    for (const auto& c : cases) desc.tracks[0].push_back({row++, 0, 0, c.e, c.p});
    desc.sequence = {{{1}}};
    Module m;
    ASSERT_EQ(loadMtm(m, buildMtm(desc)), 0);
    EXPECT_MODULE_VALID(m);
    row = 0;
    for (const auto& c : cases) {
        const uint8_t* cell = cellAt(m, 0, row++, 0);
        EXPECT_EQ(cell[2], c.code) << "effect " << c.e << " operand " << c.p;
        EXPECT_EQ(cell[3], c.operand) << "effect " << c.e << " operand " << c.p;
    }
}

// Loops of up to 2 frames are dropped and one of 3 is kept. The length is taken before a start
// below 3 moves to 0: 1 to 501 gives start 0 and length 500, not 501.
TEST(MtmLoader, SampleLoopsAndFinetunes) {
    struct Case {
        uint32_t length, loopStart, loopEnd;
        uint8_t finetune;
        uint32_t expectStart, expectLength;
        uint8_t expectType;
        int8_t expectFinetune;
    } cases[] = {
        {1000, 1, 501, 7, 0, 500, kSampleLoopForward, 112},    // start below 3 becomes 0
        {1000, 2, 4, 15, 0, 0, 0, -16},                        // 2 frames: no loop
        {1000, 0, 3, 0xF1, 0, 3, kSampleLoopForward, 16},      // only the low nibble counts
        {1000, 900, 1200, 0, 900, 100, kSampleLoopForward, 0}, // cut back to the end
        {1000, 500, 400, 0, 500, 0, 0, 0},                     // end before start: no loop
        {1000, 1000, 1100, 0, 0, 0, 0, 0},                     // starts at the end: no loop
        {1000, 0xFFFFFF00, 0xFFFFFFF0, 0, 0, 0, 0, 0},         // far outside the sample
        {1000, 0, 0, 0, 0, 0, 0, 0},
    };
    MtmSong desc;
    // No length is 0, so no sample is left out and sample i belongs to case i.
    for (const auto& c : cases) desc.samples.push_back({"s", c.length, c.loopStart, c.loopEnd, c.finetune, 64, {}});
    Module m;
    ASSERT_EQ(loadMtm(m, buildMtm(desc)), 0);
    EXPECT_MODULE_VALID(m);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Sample& s = m.samples[i];
        EXPECT_EQ(s.loopStart, cases[i].expectStart) << i;
        EXPECT_EQ(s.loopLength, cases[i].expectLength) << i;
        EXPECT_EQ(s.type, cases[i].expectType) << i;
        EXPECT_EQ(s.finetune, cases[i].expectFinetune) << i;
    }
}

// The song length is the last order plus one, held at 128: 127 and 200 both give 128.
TEST(MtmLoader, SongLengthAndSequenceEntries) {
    struct Case { unsigned lastOrder; uint16_t songLength; } cases[] = {{0, 1}, {127, 128}, {200, 128}};
    for (const auto& c : cases) {
        MtmSong desc = basicSong();
        desc.lastOrder = c.lastOrder;
        desc.orders.assign(128, 1);
        // Entry 0 and entries past the stored tracks leave the channel empty.
        desc.sequence = {{{1, 3, 0, 2}}, {{0, 9, 1, 0xFFFF}}};
        Module m;
        ASSERT_EQ(loadMtm(m, buildMtm(desc)), 0);
        EXPECT_MODULE_VALID(m);
        EXPECT_EQ(m.songLength, c.songLength) << c.lastOrder;
        EXPECT_EQ(m.orders[c.songLength - 1], 1);
        // The file has 1 in all 128 orders, so this 0 shows that entries behind the song's end are
        // not taken over. For a length of 128 it reads index 128, one past what the file holds.
        EXPECT_EQ(m.orders[c.songLength], 0);
        EXPECT_EQ(cellAt(m, 0, 0, 0)[0], 49);
        EXPECT_EQ(cellAt(m, 0, 0, 1)[0], 0);
        EXPECT_EQ(cellAt(m, 0, 5, 3)[0], 26);
        EXPECT_EQ(cellAt(m, 1, 0, 1)[0], 0);
        EXPECT_EQ(cellAt(m, 1, 0, 2)[0], 49);
        EXPECT_EQ(cellAt(m, 1, 5, 3)[0], 0);
    }
}

// A wrong version or a count of zero is refused, while too many channels are reduced to the 32
// that the track table has room for.
TEST(MtmLoader, HeaderCountsOutsideTheModel) {
    struct Case { const char* what; unsigned channels, rows; uint8_t version; int expect; unsigned expectChannels; } cases[] = {
        {"version 0x11", 4, 64, 0x11, kErrLoaderFailed, 0},
        {"no channels", 0, 64, 0x10, kErrLoaderFailed, 0},
        {"no rows", 4, 0, 0x10, kErrLoaderFailed, 0},
        {"32 channels", 32, 64, 0x10, 0, 32},
        {"40 channels: only 32 track slots exist", 40, 64, 0x10, 0, 32},
        {"255 rows", 4, 255, 0x10, 0, 4},
    };
    for (const auto& c : cases) {
        MtmSong desc = basicSong();
        desc.channels = c.channels;
        desc.rows = c.rows;
        desc.version = c.version;
        // Fills the last slot of the table. It is heard in channel 31 when the song has 32
        // channels and ignored when it has 4.
        desc.sequence[0][31] = 2;
        Module m;
        EXPECT_EQ(loadMtm(m, buildMtm(desc)), c.expect) << c.what;
        if (c.expect != 0) {
            // A refused file must not leave a module that counts as loaded.
            EXPECT_EQ(m.isLoaded(), 0);
            continue;
        }
        EXPECT_MODULE_VALID(m);
        EXPECT_EQ(m.numChannels, c.expectChannels) << c.what;
        EXPECT_EQ(m.patterns[0].rows, c.rows) << c.what;
        if (c.expectChannels == 32) {
            EXPECT_EQ(cellAt(m, 0, 5, 31)[0], 26) << c.what;
        }
    }
}

TEST(MtmLoader, HostileCountsStayWithinTheFile) {
    {
        // A length of almost 4 GB: the sample ends where the file ends, its loop with it.
        MtmSong desc = basicSong();
        desc.samples[1].length = 0xFFFFFFF0;
        desc.samples[1].loopStart = 10;
        desc.samples[1].loopEnd = 0xFFFFFF00;
        desc.samples[1].storedBytes = 200;
        // Nothing may follow the 200 bytes of the lead; otherwise its huge length would take the
        // bass data as its own.
        desc.samples[3].storedBytes = 0;
        Module m;
        ASSERT_EQ(loadMtm(m, buildMtm(desc)), 0);
        EXPECT_MODULE_VALID(m);
        const Sample& s = m.samples[0];
        EXPECT_EQ(s.length, 200u);
        EXPECT_EQ(s.loopStart, 10u);
        // The end is pulled back to the 200 frames present, and the start at 10 leaves 190.
        EXPECT_EQ(s.loopLength, 190u);
        EXPECT_EQ(s.loopMode(), kSampleLoopForward);
        // The bass keeps its place as sample 1 but has neither data nor length, so instrument
        // numbers still fit.
        EXPECT_EQ(m.samples[1].data, nullptr);
        EXPECT_EQ(m.samples[1].length, 0u);
    }
}

TEST(MtmLoader, TruncatedSampleDataIsCut) {
    MtmSong desc = basicSong();
    desc.samples[3].data.assign(300, 0x90);
    auto bytes = buildMtm(desc);
    // The bass is the last block in the file, so the cut takes 200 of its 300 bytes.
    bytes.resize(bytes.size() - 200);
    Module m;
    ASSERT_EQ(loadMtm(m, bytes), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.samples[1].length, 100u);
    EXPECT_EQ(m.samples[1].data8()[99], static_cast<int8_t>(0x90 ^ 0x7F));
}

// The basic song: a 66-byte header, four sample headers, 128 orders, two tracks of 192
// bytes, the track table of two patterns (128 bytes), a 21-byte comment, then 800 bytes of
// sample data.
TEST(MtmLoader, DamagedFilesSayWhy) {
    const auto full = buildMtm(basicSong());
    ASSERT_EQ(full.size(), 66u + 4 * 37 + 128 + 2 * 192 + 128 + 21 + 800);
    auto cut = [&](size_t n) { return test::prefixOf(full, n); };
    MtmSong manyTracks = basicSong();
    // 65535 tracks of 192 bytes make 12582720, which does not fit 16 bits; the loader has to
    // compare the full product with the file size.
    manyTracks.trackCountOverride = 65535;
    // A cut up to the end of the track table is an error. Behind it the song still loads, and the
    // text comes as a warning, the last field with nullptr before it. Warnings count samples with
    // data from 1, so "sample 2" is the bass, the fourth sample header.
    test::expectDamagedFilesSayWhy(loadMtm, {
        {"cut in the header", cut(40), "cut short: the header needs 66 bytes, the file has 40"},
        {"cut in the sample headers", cut(100), "cut short: the sample headers need 148 bytes from byte 66, the file has 100"},
        {"cut in the order list", cut(300), "cut short: the order list needs 128 bytes from byte 214, the file has 300"},
        {"cut in the tracks", cut(500), "cut short: the 2 tracks need 384 bytes from byte 342, the file has 500"},
        {"cut in the track table", cut(800), "cut short: the track table needs 128 bytes from byte 726, the file has 800"},
        {"more tracks than the file holds", buildMtm(manyTracks),
         "cut short: the 65535 tracks need 12582720 bytes from byte 342, the file has 1675"},
        {"cut in the comment", cut(860), nullptr, "sample 1 has no data: the file ends before it"},
        {"cut in the second sample", cut(full.size() - 100), nullptr,
         "sample 2 is cut short: 200 of 300 bytes are in the file"},
    });
    // Byte 854 is where the track table ends: 66 + 148 + 128 + 384 + 128. The comment and sample
    // data after it may be incomplete.
    test::expectEveryPrefixFallsOnItsSide(full, loadMtm, {{854, full.size()}});
}

TEST(MtmLoader, RealSongs) {
    struct Case { const char* file; const char* title; uint16_t channels, patterns, songLength, samples; } cases[] = {
        {"mtm/FALL2.MTM", "- One Must Fall! 2 -", 4, 24, 24, 11},
        {"mtm/absolve.mtm", "Absolve the Ambience", 16, 28, 28, 27},
    };
    for (const auto& c : cases) {
        // A missing file ends the whole test, including the cases after it and the loop checks at
        // the end.
        auto path = test::testdataFile(c.file);
        if (!path) GTEST_SKIP() << c.file << " not present";
        auto m = std::make_unique<Module>();
        ASSERT_EQ(loadModule(*m, *path), 0) << c.file;
        EXPECT_MODULE_VALID(*m);
        EXPECT_EQ(m->titleText(), c.title);
        EXPECT_EQ(m->numChannels, c.channels);
        EXPECT_EQ(m->numPatterns, c.patterns);
        EXPECT_EQ(m->songLength, c.songLength);
        // Both songs have 31 sample headers but fewer samples with data, and the instruments
        // follow the headers.
        EXPECT_EQ(m->numInstruments, 31);
        EXPECT_EQ(m->numSamples, c.samples);
        test::RenderResult r = test::renderOnce(*m);
        EXPECT_EQ(r.startResult, 0) << c.file;
        EXPECT_TRUE(r.ended) << c.file << " still playing after " << r.frames << " frames";
    }
    QV_TESTDATA_OR_SKIP(fall, "mtm/FALL2.MTM");
    auto m = std::make_unique<Module>();
    ASSERT_EQ(loadModule(*m, fall), 0);
    EXPECT_EQ(m->samples[1].loopStart, 22u);
    EXPECT_EQ(m->samples[1].loopLength, 3150u);
    EXPECT_EQ(m->samples[6].loopLength, 7736u);
    EXPECT_EQ(m->samples[0].volume, scaleVolume64(60));
}

}  // namespace
}  // namespace quorvia
