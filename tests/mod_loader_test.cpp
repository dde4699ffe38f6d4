/*
 * Tests the MOD loaders on file images built in memory. Most tests start from basicSong, change
 * its description or the built bytes, load the result and compare the Module with values worked
 * out by hand. The 31-sample and the 15-sample layout differ in header size and tag, so each has
 * its own byte offsets. Damaged input is covered by cutting the image or overwriting single bytes,
 * and by paths that cannot be read as a file.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "module/format_detect.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"
#include "tests/mod_fixture.h"
#include "tests/test_support.h"
#include "tests/truncation_check.h"

namespace quorvia {
namespace {
using test::Bytes;
using test::ModNote;
using test::ModFixture;
using test::TempFile;

// The sizes here are load-bearing, because other tests compute offsets from them: samples of 600
// and 80 bytes, a third of one word that stores nothing, and one 4-channel pattern. The five cells
// fill row 0 and the first channel of row 1, each with a different period and effect case.
ModFixture basicSong() {
    ModFixture desc;
    desc.title = "Fixture song";
    desc.samples = {{"lead", 300, 0, 64, 1, 100, {}}, {"bass", 40, 0x0F, 32, 10, 50, {}}, {"click", 1, 0, 64, 0, 0, {}}};
    desc.samples[0].data = {1, 2, 3, 4};
    // The fixture's default pattern has no cells, so it must grow before cells are assigned by
    // index.
    desc.patterns[0].resize(64 * 4);
    desc.patterns[0][0] = {856, 1, 0x0E, 0xD3};
    desc.patterns[0][1] = {855, 2, 0x05, 0};
    desc.patterns[0][2] = {1712, 0x1F, 0x0C, 0x50};
    desc.patterns[0][3] = {4000, 0, 0x08, 0xC0};
    desc.patterns[0][4] = {6, 0, 0x00, 0x47};
    return desc;
}

QV_FUZZ_SEED("module/mod-basic") { return test::buildMod(basicSong()); }

// With 15 slots the header shrinks to 20 + 15 * 30 + 2 + 128 = 600 bytes and basicSong's tag is
// not written. The pattern and sample bytes that follow are unchanged.
ModFixture soundtrackerSong() {
    ModFixture desc = basicSong();
    desc.sampleSlots = 15;
    desc.title = "old song";
    return desc;
}

QV_FUZZ_SEED("module/mod-15-samples") { return test::buildMod(soundtrackerSong()); }

// A song of 15 samples has no tag: its header tells it from other bytes, its patterns
// follow the order list at 600 and it plays on 4 channels.
TEST(ModLoader, FifteenSampleSongs) {
    const auto bytes = test::buildMod(soundtrackerSong());
    Module m;
    ASSERT_EQ(loadModule(m, bytes).code, kOk);
    EXPECT_MODULE_VALID(m);
    EXPECT_STREQ(m.format->name, "MOD");
    EXPECT_EQ(m.titleText(), "old song");
    EXPECT_EQ(m.numSamples, 15);
    EXPECT_EQ(m.numChannels, 4);
    EXPECT_EQ(m.signatureText(), "");
    EXPECT_EQ(m.samples[1].length, 80u);
    EXPECT_EQ(m.patterns[0].cell(0, 0)[kCellNote], modPeriodToNote(856));
    EXPECT_EQ(m.patterns[0].cell(0, 2)[kCellInstrument], 0x1F);
    EXPECT_EQ(m.samples[0].data8()[0], 1);  // the sample data follows the one pattern

    // Bytes that are no such header: each is refused as no module.
    auto changed = [&](size_t offset, uint8_t value) {
        // Working on a copy keeps every case one byte away from a header that is accepted.
        auto b = bytes;
        b[offset] = value;
        return b;
    };
    // The first sample header starts at byte 20, with its finetune at +24 and its volume at +25
    // after the name and length. The song length is at 470 and the orders start at 472. Order 5
    // lies behind a song length of 1, so the detection has to look at unplayed orders too.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
    } others[] = {
        {"a control character in the title", changed(3, 0x07)},
        {"a volume above 64", changed(20 + 25, 65)},
        {"a finetune above 15", changed(20 + 24, 16)},
        {"a song length of 0", changed(470, 0)},
        {"an order above 63", changed(472 + 5, 64)},
        {"text", std::vector<uint8_t>(2000, 'a')},
        {"zeros", std::vector<uint8_t>(2000, 0)},
        {"too short for the header", test::prefixOf(bytes, 599)},
    };
    for (const auto& o : others) {
        SCOPED_TRACE(o.name);
        EXPECT_EQ(detectFormat(o.bytes), nullptr);
    }
    // The pattern ends at 600 + 64 * 4 * 4 = 1624. From there to the full 2304 bytes a cut only
    // loses sample data.
    test::expectEveryPrefixFallsOnItsSide(bytes, loadMod15, {{600 + 1024, bytes.size()}});
}

TEST(ModLoader, LoadsHeaderSamplesAndCells) {
    Module m;
    ASSERT_EQ(loadMod(m, test::buildMod(basicSong())), 0);
    EXPECT_MODULE_VALID(m);
    EXPECT_EQ(m.titleText(), "Fixture song");
    EXPECT_EQ(m.trackerNameText(), "Protracker");
    EXPECT_EQ(m.signatureText(), "M.K.");
    EXPECT_EQ(m.numChannels, 4);
    EXPECT_EQ(m.numInstruments, 31);
    EXPECT_EQ(m.initialSpeed, 6);
    EXPECT_EQ(m.initialTempo, 125);
    EXPECT_EQ(m.initialGlobalVolume, 255);
    EXPECT_EQ(m.flags, 0);
    EXPECT_EQ(m.channelPanning[1], 192);

    // The file counts in words and the model in frames: 300 words are 600 frames, and a loop of
    // 100 words is 200 frames. The loop start of 1 word is 2 frames, which is read as 0.
    const Sample& lead = m.samples[0];
    EXPECT_EQ(lead.length, 600u);
    EXPECT_EQ(lead.loopStart, 0u);  // 2 frames is below 3
    EXPECT_EQ(lead.loopLength, 200u);
    EXPECT_EQ(lead.loopMode(), kSampleLoopForward);
    EXPECT_EQ(lead.volume, 255);
    EXPECT_EQ(lead.data8()[3], 4);
    EXPECT_EQ(m.instruments[0].noteToSample[50], 0);

    // The loop starts at frame 20 and asks for 100 frames, but only 80 - 20 = 60 remain. Volume 32
    // becomes 32 * 255 / 64 = 127, rounded down.
    const Sample& bass = m.samples[1];
    EXPECT_EQ(bass.loopStart, 20u);
    EXPECT_EQ(bass.loopLength, 60u);  // cut to the sample's 80 frames
    EXPECT_EQ(bass.volume, 127);
    int8_t fine, rel;
    // The raw finetune 0x0F must match a C4 speed of 8280. The expected pair comes from the
    // conversion function itself, so this checks the chosen speed and not how it is split.
    c4SpeedToFinetune(8280, fine, rel);
    EXPECT_EQ(bass.finetune, fine);
    EXPECT_EQ(bass.relativeNote, rel);

    EXPECT_EQ(m.samples[2].length, 0u);  // 1 word: empty
    EXPECT_EQ(m.instruments[2].numSamples, 0);

    // Cell 0 turns effect E with operand D3 into code 0x3D, operand 3. Cell 1 has a period one
    // below 856 and so moves up to note 38. Cell 2 asks for volume 0x50, above 64, and gets 255.
    // Cell 3 lies between the periods of notes 10 (4064) and 11 (3840). Cell 4 has a period too
    // small for a note, yet keeps its effect.
    const Pattern& p = m.patterns[0];
    struct Cell { uint8_t note, ins, fx, op; } expect[] = {
        {37, 1, 0x3D, 3}, {38, 2, 0x03, 0}, {25, 0x1F, 0x0C, 255}, {11, 0, 0x08, 0xC0}, {0, 0, 0x20, 0x47}};
    for (unsigned i = 0; i < 5; ++i) {
        const uint8_t* c = p.cell(i / 4, i % 4);
        EXPECT_EQ(c[0], expect[i].note) << i;
        EXPECT_EQ(c[1], expect[i].ins) << i;
        EXPECT_EQ(c[2], expect[i].fx) << i;
        EXPECT_EQ(c[3], expect[i].op) << i;
    }
}

// The table period of a note is the lowest period that still reads as that note: 856 is note 37,
// while 855 falls through to note 38, whose own period is 808. Anything from 6848 up is note 1.
// The table ends at 7 for note 120, so 6 gives no note.
TEST(ModLoader, PeriodToNoteThresholds) {
    EXPECT_EQ(modPeriodToNote(0), 0);
    EXPECT_EQ(modPeriodToNote(6848), 1);
    EXPECT_EQ(modPeriodToNote(9999), 1);
    EXPECT_EQ(modPeriodToNote(856), 37);
    EXPECT_EQ(modPeriodToNote(855), 38);
    EXPECT_EQ(modPeriodToNote(6), 0);
    // Above note 96 the shifted thresholds of neighbouring notes coincide.
    for (unsigned n = 1; n <= 96; ++n) {
        if (test::modPeriodOfNote(n) >= 7) {
            EXPECT_EQ(modPeriodToNote(test::modPeriodOfNote(n)), n);
        }
    }
}

// Order 5 stands behind the song length of 2, yet patterns 0 to 5 are all in the file. Counting
// only the played orders would find 2 patterns and take pattern bytes for sample data.
TEST(ModLoader, PatternCountComesFromAllOrders) {
    ModFixture desc = basicSong();
    desc.songLength = 2;
    desc.orders = {0, 1, 5};
    Module m;
    ASSERT_EQ(loadMod(m, test::buildMod(desc)), 0);
    EXPECT_EQ(m.numPatterns, 6);
    for (int p = 0; p < 6; ++p) EXPECT_NE(m.patterns[p].data, nullptr);
}

TEST(ModLoader, ChannelCountsOfTags) {
    struct Case { const char* tag; int channels; } cases[] = {
        {"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"FLT8", 8}, {"OKTA", 8}, {"2CHN", 2}, {"6CHN", 6},
        {"8CHN", 8}, {"10CH", 10}, {"18CH", 18}, {"32CH", 32}, {"3CHN", 0}, {"33CH", 0}, {"M.K ", 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(modChannelCount(reinterpret_cast<const uint8_t*>(c.tag)), c.channels) << c.tag;
        if (!c.channels) continue;
        // The fixture's channel count must follow the tag, or the patterns would have the wrong
        // size. The 4-channel cells are then spread over other rows, so only the counts are
        // compared.
        ModFixture desc = basicSong();
        desc.tag = c.tag;
        desc.channels = static_cast<unsigned>(c.channels);
        Module m;
        ASSERT_EQ(loadMod(m, test::buildMod(desc)), 0) << c.tag;
        EXPECT_EQ(m.numChannels, c.channels);
        EXPECT_EQ(m.patterns[0].numChannels, c.channels);
    }
}

// A start of 40 words is frame 80, exactly the sample's length, so no frame is left to loop.
TEST(ModLoader, LoopAtOrBeyondTheEndIsDropped) {
    ModFixture desc = basicSong();
    desc.samples[1] = {"bad", 40, 0, 64, 40, 10, {}};
    Module m;
    ASSERT_EQ(loadMod(m, test::buildMod(desc)), 0);
    EXPECT_EQ(m.samples[1].loopMode(), 0);
    EXPECT_EQ(m.samples[1].loopLength, 0u);
    EXPECT_MODULE_VALID(m);
}

// The damaged-file contract: -8 or a defined reading, never a crash or garbage.
// The basic song: a 1084-byte header, one 4-channel pattern of 1024 bytes, then the data
// of two samples (600 and 80 bytes).
TEST(ModLoader, DamagedFilesSayWhy) {
    auto full = test::buildMod(basicSong());
    ASSERT_EQ(full.size(), 1084u + 1024 + 680);
    auto cut = [&](size_t n) { return test::prefixOf(full, n); };
    auto tag = full;
    // The tag follows the title, 31 sample headers, two bytes and 128 orders: 20 + 930 + 2 + 128 =
    // 1080.
    std::memcpy(tag.data() + 1080, "ABCD", 4);
    auto junk = full;
    // Order 90 would call for 91 patterns, or 93184 bytes, in a file of 2788.
    junk[20 + 31 * 30 + 2 + 100] = 90;  // order 100 of 128, the song being 1 order long
    // Cuts in the header or pattern carry their text in the third field. Cuts in the sample data
    // have nullptr there and the text in the fourth: 500 bytes off the end leave 680 - 500 = 180
    // for sample 1.
    test::expectDamagedFilesSayWhy(loadMod, {
        {"empty", {}, "cut short: the header needs 1084 bytes, the file has 0"},
        {"cut at the tag", cut(1082), "cut short: the header needs 1084 bytes, the file has 1082"},
        {"unknown tag", tag, "the tag at byte 1080 names no channel count"},
        {"cut in the pattern", cut(1084 + 100), "cut short: pattern 0 needs 1024 bytes from byte 1084, the file has 1184"},
        {"cut in the first sample", cut(full.size() - 500), nullptr, "sample 1 is cut short: 180 of 600 bytes are in the file"},
        {"cut before the second sample", cut(full.size() - 80), nullptr, "sample 2 has no data: the file ends before it"},
        {"a few bytes short in the last sample", cut(full.size() - 3), nullptr,
         "sample 2 is cut short: 77 of 80 bytes are in the file"},
        {"an order behind the song's length names a pattern the file cannot hold", junk, nullptr},
    });
    test::expectEveryPrefixFallsOnItsSide(full, loadMod, {{1084 + 1024, full.size()}});
}

// The sample keeps the 600 frames its header names, so frame 599 must be readable although only 10
// frames are in the file.
TEST(ModLoader, TruncatedDataReadsAsSilence) {
    ModFixture desc = basicSong();
    desc.samples[0].data.assign(600, 9);
    auto bytes = test::buildMod(desc);
    bytes.resize(bytes.size() - 600 - 80 + 10);  // keep 10 frames of the first sample
    Module m;
    ASSERT_EQ(loadMod(m, bytes), 0);
    EXPECT_EQ(m.samples[0].data8()[9], 9);
    EXPECT_EQ(m.samples[0].data8()[10], 0);
    EXPECT_EQ(m.samples[0].data8()[599], 0);
}

// The length is held to the 128 stored orders, since a player trusting 255 would read past the
// list.
TEST(ModLoader, HighOrdersAndLongSongLengthStayInsideTheOrderList) {
    ModFixture desc = basicSong();
    desc.songLength = 255;  // more than the 128 stored orders
    desc.orders = {0, 2};
    Module m;
    ASSERT_EQ(loadMod(m, test::buildMod(desc)), 0);
    EXPECT_EQ(m.songLength, 128);
    EXPECT_MODULE_VALID(m);
}

TEST(ModLoader, MissingFileAndDirectory) {
    test::TempDir dir;
    Module m;
    EXPECT_EQ(loadModule(m, dir.path() / "none.mod"), kErrLoaderFailed);
    EXPECT_EQ(loadModule(m, dir.path()), kErrLoaderFailed);
    // Neither failure may leave the module marked as loaded.
    EXPECT_EQ(m.isLoaded(), 0);
}

}  // namespace
}  // namespace quorvia
