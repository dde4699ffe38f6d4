/*
 * Builds small Scream Tracker 2 files in memory and checks what the loader makes of them. A test
 * fills in an StmSong, often starting from basicSong, buildStm lays it out as file bytes, and
 * loadStm or loadModule turns those into a Module whose fields are compared. Many expected numbers
 * depend on buildStm's layout: a 1168-byte header, 1024 bytes a pattern, then sample data on
 * 16-byte boundaries. Indexes shift on loading: the 31 file slots stay as instruments, but a slot
 * with fewer than 32 bytes gets no entry in the module's samples. The last test loads song files
 * from the test data and is skipped when one is absent.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "engine/core/song_length.h"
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

// One of the 31 sample slots as the file describes it. A loopEnd of 0xFFFF means no loop;
// otherwise it is the offset just past the loop's last byte, so 10 to 60 is a loop of 50 bytes.
struct StmSample {
    std::string name;
    uint16_t length = 0;
    uint16_t loopStart = 0;
    uint16_t loopEnd = 0xFFFF;
    uint8_t volume = 64;
    uint16_t c4Speed = 8363;
    std::vector<uint8_t> data;  // padded with zeros to the length
    // The file stores this divided by 16, which is why it must be a multiple of 16. buildStm
    // writes no data for a sample with a fixed position, so a test that wants bytes there has to
    // add them to the result itself.
    int64_t position = -1;      // data position in bytes (a multiple of 16); -1 = next free place
};

// One file cell: note byte, instrument, volume 0..127, effect, operand.
struct StmCell {
    // The defaults make an empty cell: 0xFF is no note, and volumes above 64 leave the volume
    // alone, so 65 sets nothing.
    uint8_t note = 0xFF;
    unsigned instrument = 0, volume = 65, effect = 0, operand = 0;
};

// Leaves position at -1, so buildStm picks the place; tests that need a certain offset set it
// afterwards.
StmSample stmSample(const std::string& name, uint16_t length, uint16_t loopStart = 0, uint16_t loopEnd = 0xFFFF,
                    uint8_t volume = 64, uint16_t c4Speed = 8363, std::vector<uint8_t> data = {}) {
    StmSample s;
    s.name = name;
    s.length = length;
    s.loopStart = loopStart;
    s.loopEnd = loopEnd;
    s.volume = volume;
    s.c4Speed = c4Speed;
    s.data = std::move(data);
    return s;
}

// A whole song to be built. Each pattern is 64 rows of 4 channels, with a cell at row * 4 +
// channel, and the default is one pattern of empty cells. The speed sits in the high four bits of
// tempo, so 0x60 is speed 6.
struct StmSong {
    std::string title = "Stm fixture";
    uint8_t tempo = 0x60;
    uint8_t globalVolume = 64;
    std::vector<uint8_t> orders = {0};  // followed by 99 unless it holds 128 entries
    std::vector<std::array<StmCell, 256>> patterns = {{}};
    std::vector<StmSample> samples;  // up to 31
};

// Lays the song out in file order: header, 31 sample slots, 128 orders, patterns, sample data.
// Positions are worked out first because the slots, which hold them, come before the data.
std::vector<uint8_t> buildStm(const StmSong& desc) {
    // Sample data goes after the patterns, each sample at a 16-byte boundary.
    std::vector<uint32_t> positions(desc.samples.size(), 0);
    // The header is 48 bytes, 31 slots of 32 bytes and 128 orders: 48 + 992 + 128 = 1168.
    uint32_t next = static_cast<uint32_t>(1168 + 1024 * desc.patterns.size());
    for (size_t i = 0; i < desc.samples.size(); ++i) {
        const StmSample& s = desc.samples[i];
        // A fixed position does not move `next`, so the samples after it are placed as if this one
        // took no room.
        if (s.position >= 0) {
            positions[i] = static_cast<uint32_t>(s.position);
            continue;
        }
        // Rounds up to a multiple of 16, since the slot can hold no finer position: 3316 becomes
        // 3328.
        next = (next + 15) & ~15u;
        positions[i] = next;
        next += s.length;
    }
    Bytes b;
    b.str(desc.title, 20).str("!Scream!").u8(0x1A).u8(2).u8(2).u8(21);
    b.u8(desc.tempo).u8(static_cast<unsigned>(desc.patterns.size())).u8(desc.globalVolume).fill(13, 'X');
    for (size_t i = 0; i < 31; ++i) {
        // Unused slots are written as zeros, because the orders must start at byte 1040 however
        // many samples there are.
        if (i >= desc.samples.size()) {
            b.zeros(32);
            continue;
        }
        const StmSample& s = desc.samples[i];
        b.str(s.name, 12).le16(0).le16(positions[i] / 16).le16(s.length).le16(s.loopStart).le16(s.loopEnd);
        b.u8(s.volume).u8(0).le16(s.c4Speed).zeros(6);
    }
    std::vector<uint8_t> orders = desc.orders;
    // 99 ends the order list. A list of 128 entries fills the table and has no end mark, a case
    // SpeedAndSongLength relies on.
    if (orders.size() < 128) orders.push_back(99);
    orders.resize(128, 99);
    b.bytes(orders);
    for (const auto& pattern : desc.patterns) {
        for (const StmCell& c : pattern) {
            // The volume is split over two bytes: its low three bits share this one with the
            // instrument, and its upper four go above the effect in the next. Instrument 2 at
            // volume 64 with effect 0 gives 0x10, 0x80.
            b.u8(c.note).u8(((c.instrument << 3) | (c.volume & 7)) & 0xFF);
            b.u8(((c.volume & 0x78) << 1) | (c.effect & 15)).u8(c.operand);
        }
    }
    for (size_t i = 0; i < desc.samples.size(); ++i) {
        const StmSample& s = desc.samples[i];
        // Samples under 32 bytes get a position but no bytes. In the basic song "short" is placed
        // at 3328 and the padding before "bass" at 3360 covers it.
        if (s.position >= 0 || s.length < 32) continue;
        b.padTo(positions[i]);
        std::vector<uint8_t> d = s.data;
        d.resize(s.length, 0);
        b.bytes(d);
    }
    return b.vec();
}

// The song most tests start from. Its slots cover an empty sample, a looped one, one a byte too
// short to load, and one without a loop whose volume is above 64. Several tests use its offsets:
// "lead" lies at 3216, "bass" at 3360, and the file ends at 3560, so a change here moves their
// numbers.
StmSong basicSong() {
    StmSong desc;
    desc.title = "Scream fixture";
    desc.orders = {1, 0, 1};
    desc.patterns.resize(2);
    desc.samples = {stmSample("nothing", 0), stmSample("lead", 100, 10, 60, 32, 8448, {1, 2, 0xFF, 0x80}),
                    stmSample("short", 31), stmSample("bass", 200, 0, 0xFFFF, 80, 8363, {5})};
    auto& p = desc.patterns[1];
    p[0] = {0x40, 2, 64, 0, 0};       // C-4, full volume
    p[1] = {0x1B, 4, 0, 0x8, 0x42};   // volume 0, vibrato
    p[6] = {0xFF, 0, 65, 0x1, 0x30};  // no note, no volume, speed 3
    return desc;
}

// Shares basicSong with the tests, so an edit there changes this seed as well.
QV_FUZZ_SEED("module/stm-basic") { return buildStm(basicSong()); }

TEST(StmLoader, LoadsHeaderSamplesPatternsAndData) {
    Module m;
    ASSERT_EQ(loadStm(m, buildStm(basicSong())), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.titleText(), "Scream fixture");
    EXPECT_EQ(m.trackerNameText(), "Screamtracker 2");
    EXPECT_EQ(m.signatureText(), "!Scream!");
    EXPECT_EQ(m.numChannels, 4);
    EXPECT_EQ(m.numPatterns, 2);
    EXPECT_EQ(m.songLength, 3);
    EXPECT_EQ(m.orders[0], 1);
    // The 99 that ends the list in the file is not kept as an order.
    EXPECT_EQ(m.orders[3], 0);
    EXPECT_EQ(m.initialSpeed, 6);
    // Two tempos are kept. The 125 agrees with the ticks of 882 frames measured under the tracker
    // rules further down: 44100 * 2.5 / 125 = 882.
    EXPECT_EQ(m.initialTempo, 124);
    EXPECT_EQ(m.trackerInitialTempo, 125);
    EXPECT_EQ(m.initialGlobalVolume, 255);
    EXPECT_EQ(m.flags, 0);
    EXPECT_EQ(m.channelPanning[2], 64);
    EXPECT_EQ(m.channelPanning[3], 192);

    EXPECT_EQ(m.numInstruments, 31);
    // Only "lead" and "bass" reach the 32 bytes a sample needs, so they become samples 0 and 1,
    // while their instruments stay at 1 and 3.
    EXPECT_EQ(m.numSamples, 2);
    EXPECT_EQ(m.instruments[0].numSamples, 0);
    EXPECT_EQ(m.instruments[1].numSamples, 1);
    EXPECT_EQ(m.instruments[1].noteToSample[7], 0);
    EXPECT_EQ(m.instruments[2].numSamples, 0);  // 31 bytes is too short
    EXPECT_STREQ(m.instruments[2].name, "short");
    EXPECT_EQ(m.instruments[3].noteToSample[7], 1);

    const Sample& lead = m.samples[0];
    EXPECT_STREQ(lead.name, "lead");
    EXPECT_EQ(lead.length, 100u);
    EXPECT_EQ(lead.loopStart, 10u);
    EXPECT_EQ(lead.loopLength, 50u);
    EXPECT_EQ(lead.type, kSampleLoopForward);
    // Volumes go from 0..64 to 0..255, rounded down: 32 * 255 / 64 gives 127. The 80 of "bass" is
    // above the range and is held at 255.
    EXPECT_EQ(lead.volume, 127);
    EXPECT_EQ(lead.defaultFlags, kSampleSetsVolume);
    int8_t fine, rel;
    // The expected pair is computed from the 8448 in the file's slot, so this checks that the
    // slot's own speed is used and not the usual 8363.
    c4SpeedToFinetune(8448, fine, rel);
    EXPECT_EQ(lead.finetune, fine);
    EXPECT_EQ(lead.relativeNote, rel);
    EXPECT_EQ(lead.data8()[2], -1);  // signed data, stored as it stands
    EXPECT_EQ(lead.data8()[3], -128);
    const Sample& bass = m.samples[1];
    EXPECT_EQ(bass.type, 0);
    EXPECT_EQ(bass.loopLength, 0u);
    EXPECT_EQ(bass.volume, 255);
    EXPECT_EQ(bass.data8()[0], 5);

    const Pattern& p = m.patterns[1];
    EXPECT_EQ(p.rows, 64);
    EXPECT_EQ(p.numEffects, 2);
    EXPECT_EQ(p.numChannels, 4);
    // A loaded cell is six bytes: note, instrument, then two effects with their operands. The
    // file's volume goes into the first effect and its effect into the second, so neither
    // displaces the other. A note byte holds octave and semitone in its two halves: 0x40 is 4 * 12
    // + 0 + 25 = 73.
    struct Cell { uint8_t note, ins, fx0, op0, fx1, op1; } expect[] = {
        {73, 2, fx::kSetVolume, 255, 0, 0},
        {1 * 12 + 11 + 25, 4, fx::kSetVolume, 0, fx::kVibrato, 0x42},
        {0, 0, 0, 0, fx::kSetSpeed, 3},
    };
    const uint8_t* cells[] = {p.cell(0, 0), p.cell(0, 1), p.cell(1, 2)};
    for (int i = 0; i < 3; ++i) {
        const uint8_t* c = cells[i];
        EXPECT_EQ(c[0], expect[i].note) << i;
        EXPECT_EQ(c[1], expect[i].ins) << i;
        EXPECT_EQ(c[2], expect[i].fx0) << i;
        EXPECT_EQ(c[3], expect[i].op0) << i;
        EXPECT_EQ(c[4], expect[i].fx1) << i;
        EXPECT_EQ(c[5], expect[i].op1) << i;
    }
}

TEST(StmLoader, CellConversion) {
    // Covers the sixteen effect numbers and the edges of note and volume. Effect 0 is an arpeggio
    // only with a nonzero operand, and volumes 65, 100 and 127 all set nothing. The set-speed
    // operand gives its high half, so 0x3F is speed 3. 0xFE is converted like any other note, 15 *
    // 12 + 14 + 25 = 219; just 0xFF means none.
    struct Case { StmCell in; uint8_t note, fx0, op0, fx1, op1; } cases[] = {
        {{0xFF, 0, 65, 0, 0}, 0, 0, 0, 0, 0},
        {{0x00, 0, 127, 0, 0x37}, 25, 0, 0, fx::kArpeggio, 0x37},
        {{0xFE, 0, 64, 0, 0}, 219, fx::kSetVolume, 255, 0, 0},  // not a playable note
        {{0x40, 0, 32, 0x1, 0x3F}, 73, fx::kSetVolume, 127, fx::kSetSpeed, 3},
        {{0x40, 0, 65, 0x2, 0x10}, 73, 0, 0, fx::kPatternBreak, 0x10},
        {{0x40, 0, 65, 0x3, 0x20}, 73, 0, 0, fx::kPatternBreak, 0x20},
        {{0x40, 0, 65, 0x4, 0x0F}, 73, 0, 0, fx::kCombinedVolumeSlide, 0x0F},
        {{0x40, 0, 65, 0x5, 0xF2}, 73, 0, 0, fx::kPortaDownFine, 0xF2},
        {{0x40, 0, 65, 0x6, 0xE1}, 73, 0, 0, fx::kPortaUpFine, 0xE1},
        {{0x40, 0, 65, 0x7, 0x08}, 73, 0, 0, fx::kTonePorta, 8},
        {{0x40, 0, 65, 0x8, 0x44}, 73, 0, 0, fx::kVibrato, 0x44},
        {{0x40, 0, 65, 0x9, 0x44}, 73, 0, 0, 0, 0},  // tremor is dropped
        {{0x40, 0, 65, 0xA, 0x47}, 73, 0, 0, fx::kArpeggio, 0x47},
        {{0x40, 0, 65, 0xB, 0x03}, 73, 0, 0, fx::kVibratoVolSlide, 3},
        {{0x40, 0, 65, 0xC, 0x30}, 73, 0, 0, fx::kTonePortaVolSlide, 0x30},
        {{0x40, 0, 65, 0xD, 0x55}, 73, 0, 0, fx::kTremolo, 0x55},
        {{0x40, 0, 65, 0xE, 0x08}, 73, 0, 0, fx::kSampleOffset, 8},
        {{0x40, 0, 65, 0xF, 0x09}, 73, 0, 0, fx::kSampleOffset, 9},
        {{0x40, 0, 100, 0x0, 0x00}, 73, 0, 0, 0, 0},
    };
    StmSong desc;
    // Case i goes to row i of channel 0, which leaves room for at most 64 cases in the one
    // pattern.
    for (size_t i = 0; i < std::size(cases); ++i) desc.patterns[0][i * 4] = cases[i].in;
    Module m;
    ASSERT_EQ(loadStm(m, buildStm(desc)), 0);
    EXPECT_MODULE_VALID(m);
    for (unsigned i = 0; i < std::size(cases); ++i) {
        const uint8_t* c = m.patterns[0].cell(i, 0);
        EXPECT_EQ(c[0], cases[i].note) << i;
        EXPECT_EQ(c[2], cases[i].fx0) << i;
        EXPECT_EQ(c[3], cases[i].op0) << i;
        EXPECT_EQ(c[4], cases[i].fx1) << i;
        EXPECT_EQ(c[5], cases[i].op1) << i;
    }
}

TEST(StmLoader, SpeedAndSongLength) {
    // The low half of the tempo byte does not change the speed: 0x60 and 0x6F both give 6. The
    // length counts the orders before the first 99, so a list that starts with it gives 0, and one
    // without it gives the full 128.
    struct Case { uint8_t tempo; std::vector<uint8_t> orders; uint16_t speed, songLength; } cases[] = {
        {0x60, {0, 0}, 6, 2},
        {0x6F, {99}, 6, 0},
        {0x30, std::vector<uint8_t>(128, 0), 3, 128},
    };
    for (const auto& c : cases) {
        StmSong desc;
        desc.tempo = c.tempo;
        desc.orders = c.orders;
        Module m;
        ASSERT_EQ(loadStm(m, buildStm(desc)), 0);
        EXPECT_MODULE_VALID(m);
        EXPECT_EQ(m.initialSpeed, c.speed);
        EXPECT_EQ(m.songLength, c.songLength);
    }
}

// Only XM plays an order naming a pattern the file does not hold as 64 empty rows; here
// the order is passed over, so the song holds no silence the file does not ask for.
TEST(StmLoader, OrderNamingAPatternNotStoredIsSkipped) {
    StmSong missing;
    // One pattern is stored, so order 5 names nothing. Its entries still count in the song length
    // of 4 but take no time, which is why the song lasts as long as the plain {0, 0}.
    missing.orders = {0, 5, 0, 5};
    StmSong plain;
    plain.orders = {0, 0};
    Module m, reference;
    ASSERT_EQ(loadStm(m, buildStm(missing)), 0);
    ASSERT_EQ(loadStm(reference, buildStm(plain)), 0);
    EXPECT_MODULE_VALID(m);
    const uint8_t expected[] = {0, kOrderSkipMarker, 0, kOrderSkipMarker};
    EXPECT_EQ(m.songLength, 4);
    EXPECT_TRUE(std::equal(std::begin(expected), std::end(expected), m.orders));
    EXPECT_EQ(m.numPatterns, 1);
    EXPECT_EQ(m.patterns[5].data, nullptr);
    SongDuration d = measureSongDuration(m, 60, kDefaultPlaybackRules);
    ASSERT_TRUE(d.ends);
    EXPECT_EQ(d.frames44100, measureSongDuration(reference, 60, kDefaultPlaybackRules).frames44100);
}

// Scream Tracker 2 ticks at tempo 125's rate under the tracker rules: one pattern of 64
// rows at speed 6 lasts 64 * 6 ticks of 882 frames.
TEST(StmLoader, TheTrackerRulesPlayAtScreamTracker2sTempo) {
    StmSong plain;
    plain.orders = {0};
    Module m;
    ASSERT_EQ(loadModule(m, buildStm(plain)).code, kOk);
    SongDuration d = measureSongDuration(m, 60, PlaybackRules::Tracker);
    ASSERT_TRUE(d.ends);
    EXPECT_EQ(d.frames44100, 64u * 6u * 882u);
}

// A loop end past the sample is pulled back to its length: 1000 to 8000 in 5000 bytes loops 4000.
// With an end of 0 or 0xFFFF there is no loop but the start is kept, while a loop that is empty,
// reversed or starts past the end loses its start too.
TEST(StmLoader, SampleLoops) {
    struct Case { uint16_t length, loopStart, loopEnd; uint32_t expectStart, expectLength; uint8_t expectType; } cases[] = {
        {5000, 100, 0xFFFF, 100, 0, 0},
        {5000, 100, 0, 100, 0, 0},
        {5000, 1000, 3000, 1000, 2000, kSampleLoopForward},
        {5000, 1000, 8000, 1000, 4000, kSampleLoopForward},
        {5000, 0, 9000, 0, 5000, kSampleLoopForward},
        {5000, 1, 2, 1, 1, kSampleLoopForward},  // no minimum loop length
        {5000, 3000, 1000, 0, 0, 0},             // end before start
        {5000, 2000, 2000, 0, 0, 0},             // empty loop
        {5000, 6000, 7000, 0, 0, 0},             // starts past the end
    };
    StmSong desc;
    // Keep each length at 32 or more: a shorter sample would get no entry, and m.samples[i] would
    // no longer belong to cases[i].
    for (const auto& c : cases) desc.samples.push_back(stmSample("s", c.length, c.loopStart, c.loopEnd));
    Module m;
    ASSERT_EQ(loadStm(m, buildStm(desc)), 0);
    EXPECT_MODULE_VALID(m);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Sample& s = m.samples[i];
        EXPECT_EQ(s.loopStart, cases[i].expectStart) << i;
        EXPECT_EQ(s.loopLength, cases[i].expectLength) << i;
        EXPECT_EQ(s.type, cases[i].expectType) << i;
    }
}

TEST(StmLoader, SampleDataPositions) {
    {
        // The second sample's data stored before the first one's: rejected.
        StmSong desc = basicSong();
        // "lead" is at 3616 and "bass" at 3216. The padding below takes the file to 3716, just
        // where "lead" ends, so both lie wholly inside it and the order of the data is the reason
        // for the failure, not a cut.
        desc.samples[1].position = 1168 + 2048 + 400;
        desc.samples[3].position = 1168 + 2048;
        Bytes b;
        b.bytes(buildStm(desc)).padTo(1168 + 2048 + 500);
        Module m;
        EXPECT_EQ(loadStm(m, b.vec()), kErrLoaderFailed);
        // A failed load must not leave a module that counts as loaded.
        EXPECT_EQ(m.isLoaded(), 0);
    }
    {
        // Position 0: no data. Position past the end of the file: no data, and a later
        // sample still loads.
        StmSong desc = basicSong();
        desc.samples.push_back(stmSample("late", 40, 0, 0xFFFF, 64, 8363, {7}));
        desc.samples[1].position = 0;
        // The highest position a slot can hold: 0xFFFF units of 16 bytes.
        desc.samples[3].position = 0xFFFF0;
        Module m;
        ASSERT_EQ(loadStm(m, buildStm(desc)), 0);
        EXPECT_MODULE_VALID(m);
        // A sample without data still takes its entry, so "bass" stays sample 1 and "late" is
        // sample 2. Its length and loop are cleared, although the slot says 100 bytes looping from
        // 10 to 60.
        EXPECT_EQ(m.samples[0].data, nullptr);
        EXPECT_EQ(m.samples[0].length, 0u);
        EXPECT_EQ(m.samples[0].loopMode(), 0);
        EXPECT_EQ(m.samples[1].data, nullptr);
        ASSERT_NE(m.samples[2].data, nullptr);
        EXPECT_EQ(m.samples[2].data8()[0], 7);
    }
    {
        // Cut in the sample data: the last sample ends where the file ends.
        StmSong desc = basicSong();
        auto bytes = buildStm(desc);
        // Leaves 3410 bytes. "bass" starts at 3360, so 50 of its 200 bytes remain.
        bytes.resize(bytes.size() - 150);
        Module m;
        ASSERT_EQ(loadStm(m, bytes), 0);
        EXPECT_MODULE_VALID(m);
        EXPECT_EQ(m.samples[1].length, 50u);
        EXPECT_EQ(m.samples[1].data8()[0], 5);
    }
}

// The basic song: a 1168-byte header with its sample headers and orders, two patterns of
// 1024 bytes, then 344 bytes of sample data.
TEST(StmLoader, DamagedFilesSayWhy) {
    const auto full = buildStm(basicSong());
    ASSERT_EQ(full.size(), 1168u + 2 * 1024 + 344);
    auto cut = [&](size_t n) { return test::prefixOf(full, n); };
    test::expectDamagedFilesSayWhy(loadStm, {
        {"cut in the header", cut(500), "cut short: the header needs 1168 bytes, the file has 500"},
        {"cut in the second pattern", cut(1168 + 1024 + 8),
         "cut short: pattern 1 needs 1024 bytes from byte 2192, the file has 2200"},
        {"cut before the sample data", cut(1168 + 2048), nullptr, "sample 1 has no data: the file ends before it"},
        {"cut in the first sample", cut(1168 + 2048 + 40), nullptr, "sample 1 is cut short: 40 of 100 bytes are in the file"},
    });
    // The range starts at 3216, where the patterns end. The cuts above that fall short of it give
    // a reason for failing; those from it on have null there and name the sample that lost data.
    test::expectEveryPrefixFallsOnItsSide(full, loadStm, {{1168 + 2048, full.size()}});
}

// The skip returns from the whole test, so the first file that is absent also ends the checks for
// those after it.
TEST(StmLoader, RealSongs) {
    struct Case { const char* file; const char* title; uint16_t patterns, songLength, samples; } cases[] = {
        {"stm/axel_f.stm", "axel f", 32, 83, 15},  // the orders name pattern 32, which is not stored
        {"stm/fracture.stm", "Fracture in space-PM", 41, 57, 15},
    };
    for (const auto& c : cases) {
        auto path = test::testdataFile(c.file);
        if (!path) GTEST_SKIP() << c.file << " not present";
        auto m = std::make_unique<Module>();
        ASSERT_EQ(loadModule(*m, *path), 0) << c.file;
        EXPECT_MODULE_VALID(*m);
        EXPECT_EQ(m->titleText(), c.title);
        EXPECT_EQ(m->numChannels, 4);
        EXPECT_EQ(m->numPatterns, c.patterns);
        EXPECT_EQ(m->songLength, c.songLength);
        EXPECT_EQ(m->numSamples, c.samples);
        EXPECT_EQ(m->initialSpeed, 6);
        for (unsigned i = 0; i < m->numSamples; ++i) EXPECT_NE(m->samples[i].data, nullptr) << c.file << " " << i;
        test::RenderResult r = test::renderOnce(*m);
        EXPECT_EQ(r.startResult, 0) << c.file;
        EXPECT_TRUE(r.ended) << c.file << " still playing after " << r.frames << " frames";
    }
    QV_TESTDATA_OR_SKIP(fracture, "stm/fracture.stm");
    auto m = std::make_unique<Module>();
    ASSERT_EQ(loadModule(*m, fracture), 0);
    EXPECT_EQ(m->samples[2].loopStart, 4694u);
    // The loop's end, 20236, is also the sample's length: it repeats from 4694 to the last byte.
    EXPECT_EQ(m->samples[2].loopLength, 20236u - 4694u);
    EXPECT_EQ(m->samples[2].length, 20236u);
}

}  // namespace
}  // namespace quorvia
