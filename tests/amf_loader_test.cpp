/*
 * Builds AMF files in memory from short descriptions, loads them and checks the module that
 * results. The tests cover the conversion of samples and cells, the place of the patterns after a
 * varying number of headers, the messages for damaged files, and one real song. Most share
 * basicSong, so a change to its samples or cells also shifts the sizes and offsets that the tests
 * spell out.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/format_detect.h"
#include "module/loaders/loader_util.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"
#include "tests/test_support.h"
#include "tests/truncation_check.h"

namespace quorvia {
namespace {
using test::Bytes;

struct AmfSample {
    std::string name;
    uint8_t finetune = 0, volume = 64;
    uint32_t length = 0, loopStart = 0, loopLength = 0;
    int64_t stored = -1;  // data bytes written; -1: the length
};

// The values as they are stored in the file, before the loader converts them. Cells that are not
// listed stay zero.
struct AmfCell {
    unsigned pattern, row, channel;
    uint8_t note, instrument, effect, operand;
};

struct AmfSong {
    unsigned headerCount = 31;  // sample headers the file announces
    std::vector<AmfSample> samples;
    unsigned patterns = 1;
    std::vector<uint8_t> orders = {0};
    std::vector<AmfCell> cells;
    unsigned slots = 64;        // header slots written before the patterns
};

// Writes the parts in file order: fixed fields, the order list padded to byte 294, sample headers
// of 37 bytes each, patterns of 2048 bytes, then the sample data back to back.
Bytes buildAmf(const AmfSong& s) {
    Bytes b;
    b.str("ASYLUM Music Format V1.0", 32).u8(6).u8(125).u8(s.headerCount).u8(s.patterns);
    b.u8(static_cast<unsigned>(s.orders.size())).u8(0).bytes(s.orders).padTo(294);
    // Slots without a described sample get a default header with length 0, so the patterns start
    // at the same place however few samples a song lists.
    for (unsigned i = 0; i < std::max(s.headerCount, s.slots); ++i) {
        AmfSample h = i < s.samples.size() ? s.samples[i] : AmfSample{};
        b.str(h.name, 22).u8(h.finetune).u8(h.volume).u8(0).le32(h.length).le32(h.loopStart).le32(h.loopLength);
    }
    size_t patternsAt = b.size();
    b.zeros(s.patterns * 2048);
    // Eight channels of four bytes make a row: row 63, channel 7 lies at (63 * 8 + 7) * 4 = 2044,
    // the last cell of the 2048 bytes.
    for (const auto& c : s.cells)
        b.put(patternsAt + c.pattern * 2048 + (c.row * 8 + c.channel) * 4, {c.note, c.instrument, c.effect, c.operand});
    for (unsigned i = 0; i < s.headerCount && i < s.samples.size(); ++i) {
        const AmfSample& h = s.samples[i];
        // Such a sample has a header but no data, so the next sample's bytes follow the previous
        // one's directly.
        if (h.length < 3) continue;
        int64_t n = h.stored < 0 ? h.length : h.stored;
        // Each sample starts at its own value, 10 for the first and 30 for the third, so a test
        // can tell whether the loader read from the right offset.
        for (int64_t k = 0; k < n; ++k) b.u8(static_cast<unsigned>((i + 1) * 10 + k));
    }
    return b;
}

// Each sample and cell stands for one case of the conversion. The data that gets written is 100 +
// 40 + 30 = 170 bytes, since "empty" adds none.
AmfSong basicSong() {
    AmfSong s;
    s.samples = {{"lead", 0, 64, 100, 2, 50},   // loop start 2 snaps to 0
                 {"empty", 0, 64, 2, 0, 0},     // below 3 frames: no sample
                 {"bass", 8, 32, 40, 10, 2},    // loop of 2 frames: none
                 {"wide", 200, 80, 30, 10, 40}};  // finetune index above 15, loop cut to the end
    s.patterns = 2;
    s.orders = {1, 0, 1};
    s.cells = {
        {0, 0, 0, 36, 1, 14, 0x91},
        {0, 0, 7, 0, 3, 12, 80},
        {0, 1, 2, 12, 4, 5, 0},
        {0, 63, 7, 119, 1, 0, 0x37},
        {1, 5, 3, 120, 2, 0x0F, 0x06},
        {1, 6, 4, 255, 2, 0x1C, 3},
        {1, 7, 5, 1, 2, 0x0A, 0x40},
    };
    return s;
}

QV_FUZZ_SEED("module/amf-basic") { return buildAmf(basicSong()); }

TEST(AmfLoader, LoadsHeaderSamplesAndCells) {
    Module m;
    ASSERT_EQ(loadAmf(m, buildAmf(basicSong()).vec()), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.signatureText(), "ASYLUM");
    EXPECT_EQ(m.trackerNameText(), "..converted..");
    EXPECT_EQ(m.initialSpeed, 6);
    EXPECT_EQ(m.initialTempo, 125);
    EXPECT_EQ(m.initialGlobalVolume, 255);
    EXPECT_EQ(m.numChannels, 8);
    EXPECT_EQ(m.numInstruments, 31);
    EXPECT_EQ(m.numSamples, 31);
    EXPECT_EQ(m.numPatterns, 2);
    EXPECT_EQ(m.songLength, 3);
    EXPECT_EQ(m.orders[0], 1);
    EXPECT_EQ(m.flags, 0);
    EXPECT_EQ(m.channelPanning[0], 64);
    EXPECT_EQ(m.channelPanning[7], 192);

    const Sample& lead = m.samples[0];
    EXPECT_STREQ(lead.name, "lead");
    EXPECT_STREQ(m.instruments[0].name, "lead");
    EXPECT_EQ(m.instruments[0].numSamples, 1);
    EXPECT_EQ(m.instruments[0].noteToSample[100], 0);
    EXPECT_EQ(lead.length, 100u);
    EXPECT_EQ(lead.loopStart, 0u);
    EXPECT_EQ(lead.loopLength, 50u);
    EXPECT_EQ(lead.loopMode(), kSampleLoopForward);
    EXPECT_EQ(lead.volume, 255);
    EXPECT_EQ(lead.defaultFlags, kSampleSetsVolume);
    EXPECT_EQ(lead.data8()[0], 10);
    // The data runs from 10 to 10 + 99, so both ends of the sample are checked.
    EXPECT_EQ(lead.data8()[99], 109);

    // The empty header still takes up a sample and an instrument index; only the instrument's
    // sample count shows that nothing is there.
    EXPECT_EQ(m.samples[1].length, 0u);
    EXPECT_EQ(m.instruments[1].numSamples, 0);

    const Sample& bass = m.samples[2];
    EXPECT_EQ(m.instruments[2].noteToSample[0], 2);  // lands at its own index after the empty one
    EXPECT_EQ(bass.loopMode(), kSampleLoopNone);
    EXPECT_EQ(bass.loopLength, 0u);
    // 32 of 64 scales to 127.5 of 255 and is rounded down. The 80 of "wide" is above 64 and ends
    // at 255.
    EXPECT_EQ(bass.volume, 127);
    EXPECT_EQ(bass.data8()[0], 30);
    int8_t fine, rel;
    c4SpeedToFinetune(7895, fine, rel);  // finetune index 8
    EXPECT_EQ(bass.finetune, fine);
    EXPECT_EQ(bass.relativeNote, rel);

    const Sample& wide = m.samples[3];
    EXPECT_EQ(wide.finetune, 0);  // an index outside the table: no finetune
    EXPECT_EQ(wide.relativeNote, 0);
    EXPECT_EQ(wide.volume, 255);
    EXPECT_EQ(wide.loopStart, 10u);
    // 30 frames less the start at 10 leave 20 of the 40 the header asks for.
    EXPECT_EQ(wide.loopLength, 20u);

    // The cells of basicSong after loading. Notes move up by one, as 0 means no note: 36 becomes
    // 37 and 119 becomes 120. Effect 14 with operand 0x91 takes the high digit into the effect,
    // giving 0x39 with operand 1. Volume 80 is limited to 255, and the last row is a cell the song
    // never sets.
    struct Expect {
        unsigned pattern, row, channel;
        uint8_t note, instrument, effect, operand;
    } cells[] = {
        {0, 0, 0, 37, 1, 0x39, 1},
        {0, 0, 7, 0, 3, fx::kSetVolume, 255},
        {0, 1, 2, 13, 4, fx::kTonePorta, 0},
        {0, 63, 7, 120, 1, fx::kArpeggio, 0x37},
        {1, 5, 3, 0, 2, fx::kSetSpeedTempo, 0x06},  // a note beyond the range is dropped
        {1, 6, 4, 0, 2, 0x1C, 3},                  // effects above 15 keep their number
        {1, 7, 5, 2, 2, fx::kVolumeSlide, 0x40},
        {1, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cells) {
        const uint8_t* cell = m.patterns[c.pattern].cell(c.row, c.channel);
        SCOPED_TRACE(testing::Message() << "pattern " << c.pattern << " row " << c.row << " channel " << c.channel);
        EXPECT_EQ(cell[0], c.note);
        EXPECT_EQ(cell[1], c.instrument);
        EXPECT_EQ(cell[2], c.effect);
        EXPECT_EQ(cell[3], c.operand);
    }
}

TEST(AmfLoader, PatternsFollowTheHeaderArea) {
    // The header area holds 64 headers; a file announcing more pushes the patterns back.
    for (unsigned count : {1u, 31u, 64u, 70u}) {
        AmfSong s;
        s.headerCount = count;
        s.samples = {{"one", 0, 64, 10, 0, 0}};
        s.cells = {{0, 2, 1, 48, 1, 0, 0}};
        auto bytes = buildAmf(s);
        // With 31 headers this is 294 + 2368 + 2048 + 10 = 4720 bytes; with 70 the headers take
        // 2590 and the file has 4942.
        ASSERT_EQ(bytes.size(), 294 + std::max(count, 64u) * 37 + 2048 + 10) << count;
        Module m;
        ASSERT_EQ(loadAmf(m, bytes.vec()), 0) << count;
        EXPECT_MODULE_VALID(m);
        EXPECT_EQ(m.numInstruments, count);
        // The only note is 48, read as 49. Patterns read from a wrong offset would not show it
        // here.
        EXPECT_EQ(m.patterns[0].cell(2, 1)[0], 49) << count;
        EXPECT_EQ(m.samples[0].data8()[9], 19) << count;
    }
}

// The basic song: a 294-byte header, room for 64 sample headers (to byte 2662), two
// patterns of 2048 bytes, then 170 bytes of sample data.
TEST(AmfLoader, DamagedFilesSayWhy) {
    auto full = buildAmf(basicSong()).vec();
    const size_t patternsAt = 294 + 64 * 37;
    ASSERT_EQ(full.size(), patternsAt + 2 * 2048 + 170);
    auto cut = [&](size_t n) { return test::prefixOf(full, n); };
    AmfSong hostile = basicSong();
    // The final 0 writes no data for this sample, so just the 40 bytes of "bass" and the 30 of
    // "wide" follow the patterns, which makes the 70 in the message.
    hostile.samples[0] = {"huge", 0, 64, 0xFFFFFFF0u, 0xFFFFFF00u, 0x1000, 0};
    // Taking 130 of the 170 data bytes away leaves 40, all of them the first sample's. Cuts before
    // the end of the patterns name the part that is missing, its size and its offset.
    test::expectDamagedFilesSayWhy(loadAmf, {
        {"header only", cut(40), "cut short: the header needs 294 bytes, the file has 40"},
        {"cut in the sample headers", cut(300), "cut short: the sample headers need 2368 bytes from byte 294, the file has 300"},
        {"cut in the patterns", cut(patternsAt + 100), "cut short: pattern 0 needs 2048 bytes from byte 2662, the file has 2762"},
        {"cut in the sample data", cut(full.size() - 130), nullptr, "sample 1 is cut short: 40 of 100 bytes are in the file"},
        // All that follows the patterns is the first sample's.
        {"hostile sample length", buildAmf(hostile).vec(), nullptr,
         "sample 1 is cut short: 70 of 4294967280 bytes are in the file"},
    });
    // The range runs from the end of the patterns at byte 6758 to the full size of 6928, which is
    // the sample data.
    test::expectEveryPrefixFallsOnItsSide(full, loadAmf, {{patternsAt + 2 * 2048, full.size()}});
}

TEST(AmfLoader, RealSong) {
    QV_TESTDATA_OR_SKIP(path, "amf/XON_BATT.AMF");
    Module m;
    // Goes through loadModule with a path, where the other tests hand the bytes straight to
    // loadAmf.
    ASSERT_EQ(loadModule(m, path), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.signatureText(), "ASYLUM");
    EXPECT_EQ(m.numInstruments, 31);
    EXPECT_EQ(m.numPatterns, 1);
    EXPECT_EQ(m.songLength, 2);
    EXPECT_EQ(m.initialSpeed, 6);
    EXPECT_EQ(m.initialTempo, 125);
    EXPECT_STREQ(m.samples[0].name, "BEEP7.SAM");
    EXPECT_EQ(m.samples[0].length, 1770u);
    EXPECT_EQ(m.samples[1].length, 1104u);
    EXPECT_EQ(m.instruments[2].numSamples, 0);
}

}  // namespace
}  // namespace quorvia
