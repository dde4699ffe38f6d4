/*
 * Tests the song model on modules filled by hand, without a loader. Each test sets the counts,
 * sample fields or loaded flag that the method under test reads, calls it and checks the fields it
 * changed. The sample tests centre on fixupSampleLoops, which repairs loops and writes guard
 * frames, and the pattern tests on finishLoading, which settles orders without a stored pattern.
 * The last tests cover cell addressing and the conversion of effects and operands.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "module/module.h"
#include "module/pattern_cell.h"

namespace quorvia {
namespace {

// Control characters turn into spaces before the end is trimmed, so a title of nothing but spaces
// and control characters comes out empty.
TEST(ModuleModel, TitleIsSanitisedAndTrimmed) {
    struct Case { std::vector<char> bytes; const char* expect; } cases[] = {
        {{'S', 'o', 'n', 'g', 0x01, 'n', 'a', 'm', 'e', ' ', ' ', ' '}, "Song name"},
        {{' ', ' ', 0x02, 0x1F, ' '}, ""},
        {{'C', 'a', 'f', static_cast<char>(0x82), 's'}, "Caf\u00E9s"},  // code page 437
    };
    for (const auto& c : cases) {
        Module m;
        std::memcpy(m.title, c.bytes.data(), c.bytes.size());
        // The text getters give nothing until the module counts as loaded.
        m.loaded = 1;
        EXPECT_EQ(m.titleText(), c.expect);
    }
}

// The buffer holds 8 characters plus the terminator, and the fill of x would expose a missing one.
// The second copy must end at the source's zero byte, even though the first left longer text
// behind.
TEST(ModuleModel, CopyNameStopsAtLengthAndAlwaysTerminates) {
    char out[9];
    std::memset(out, 'x', sizeof out);
    Module::copyName(out, "ABCDEFGHIJKL", 8);
    EXPECT_STREQ(out, "ABCDEFGH");
    Module::copyName(out, "AB\0CD", 8);
    EXPECT_STREQ(out, "AB");
}

TEST(ModuleModel, GettersZeroWhileNotLoaded) {
    Module m;
    // With a title present, the zeros must come from the unloaded state and not from an empty
    // field.
    std::memcpy(m.title, "Title", 5);
    char buf[34];
    std::memset(buf, 'x', sizeof buf);
    m.getTitle(buf);
    for (int i = 0; i < 33; ++i) EXPECT_EQ(buf[i], 0);
}

// The 17 characters copied in include a colon and a space, which fall beyond the limit of 15.
TEST(ModuleModel, SignatureKeepsFifteenCharacters) {
    Module m;
    std::memcpy(m.signature, "Extended Module: ", 17);
    m.loaded = 1;
    EXPECT_EQ(m.signatureText(), "Extended Module");
}

TEST(ModuleModel, DefaultPanningAlternates) {
    Module m;
    m.numChannels = 4;
    m.setDefaultPanning();
    // The fifth entry lies beyond numChannels and stays 0.
    EXPECT_EQ(std::vector<int>(m.channelPanning, m.channelPanning + 5), (std::vector<int>{64, 192, 64, 192, 0}));
}

// Every envelope gets its own values, so one lost or overwritten while the list grows would show.
TEST(ModuleModel, AppendEnvelopeKeepsContents) {
    Module m;
    for (int i = 0; i < 9; ++i) {
        Envelope e;
        e.numPoints = static_cast<uint8_t>(i + 1);
        e.points[0].y = static_cast<int16_t>(i * 10);
        ASSERT_TRUE(m.appendVolumeEnvelope(e));
    }
    ASSERT_EQ(m.volumeEnvelopes.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(m.volumeEnvelopes[i].numPoints, i + 1);
        EXPECT_EQ(m.volumeEnvelopes[i].points[0].y, i * 10);
    }
}

// The loop covers frames 10 to 29, so frames 30 and 31 are overwritten with copies of frames 10
// and 11, although the sample goes on to frame 39. The unlooped sample repeats its last frame at
// index 100, one past its length, which is why its block needs spare room. Its size is doubled
// because a 16-bit frame takes two bytes.
TEST(ModuleModel, GuardFramesForForwardLoopAndUnlooped) {
    Module m;
    m.numSamples = 2;
    Sample& a = m.samples[0];
    a.length = 40;
    a.loopStart = 10;
    a.loopLength = 20;
    a.type = kSampleLoopForward;
    a.data = m.allocSampleData(a.length + 8);
    for (int i = 0; i < 40; ++i) a.data8()[i] = static_cast<int8_t>(i + 1);
    Sample& b = m.samples[1];
    b.length = 100;
    b.type = kSample16Bit;
    b.data = m.allocSampleData(2 * b.length + 16);
    b.data16()[99] = -1234;
    m.fixupSampleLoops();
    EXPECT_EQ(a.data8()[30], a.data8()[10]);
    EXPECT_EQ(a.data8()[31], a.data8()[11]);
    EXPECT_EQ(b.data16()[100], -1234);
}

// A loop must start inside the sample, have a length and end no later than the data: 10 + 50 fits
// in 100, while 90 + 20 does not. In the last case the 32-bit sum wraps to 16, so comparing the
// sum alone would accept it.
TEST(ModuleModel, LoopsOutsideTheDataBecomeUnlooped) {
    struct Case { uint32_t length, start, len; uint8_t type; bool keeps; } cases[] = {
        {100, 10, 50, kSampleLoopForward, true},
        {100, 100, 4, kSampleLoopForward, false},
        {100, 90, 20, kSampleLoopPingPong, false},
        {100, 0, 0, kSampleLoopForward, false},
        {100, 0xFFFFFFF0u, 0x20, kSampleLoopForward, false},  // start + length wraps
    };
    for (const auto& c : cases) {
        Module m;
        m.numSamples = 1;
        m.numChannels = 1;
        Sample& s = m.samples[0];
        s.length = c.length;
        s.loopStart = c.start;
        s.loopLength = c.len;
        s.type = c.type;
        s.data = m.allocSampleData(c.length + 8);
        m.fixupSampleLoops();
        EXPECT_EQ(s.loopMode() != 0, c.keeps) << c.start << "+" << c.len;
        EXPECT_EQ(validateModule(m), "");
    }
}

// A length without a data pointer would send a reader to null, so the fix-up sets it to 0.
TEST(ModuleModel, SampleWithoutDataHasNoLength) {
    Module m;
    m.numSamples = 1;
    m.numChannels = 1;
    m.samples[0].length = 500;
    m.samples[0].type = kSampleLoopForward;
    m.samples[0].loopLength = 10;
    m.fixupSampleLoops();
    EXPECT_EQ(m.samples[0].length, 0u);
    EXPECT_EQ(validateModule(m), "");
}

// The same module is cleared twice: first while it owns nothing, after which it must still accept
// allocations, and then with patterns, a sample block and an envelope to release.
TEST(ModuleModel, ClearOnFreshModuleAndAfterUse) {
    Module m;
    EXPECT_TRUE(m.clear());
    EXPECT_TRUE(m.sampleBlocks.empty());
    m.numPatterns = 1;
    ASSERT_TRUE(m.allocPatternData(0, 64, 4, 1));
    ASSERT_TRUE(m.allocPatternData(200, 64, 4, 1));  // beyond numPatterns: still freed
    m.allocSampleData(100);
    ASSERT_TRUE(m.appendPitchEnvelope(Envelope{}));
    m.numChannels = 4;
    m.loaded = 1;
    EXPECT_TRUE(m.clear());
    EXPECT_EQ(m.patterns[0].data, nullptr);
    EXPECT_EQ(m.patterns[200].data, nullptr);
    EXPECT_TRUE(m.sampleBlocks.empty());
    EXPECT_TRUE(m.pitchEnvelopes.empty());
    EXPECT_EQ(m.numChannels, 0);
    EXPECT_EQ(m.isLoaded(), 0);
}

TEST(ModuleModel, FinishLoadingGivesMissingPatternsEmptyRowsOrSkipsThem) {
    using Missing = Module::MissingPatterns;
    // Pattern 1 is within numPatterns, so both rules give it 64 empty rows. They differ only for
    // order 17: PlayEmpty creates that pattern and raises the count to 17 + 1 = 18, while Skipped
    // replaces the order with the skip marker and leaves the count alone.
    for (Missing rule : {Missing::PlayEmpty, Missing::Skipped}) {
        SCOPED_TRACE(static_cast<int>(rule));
        Module m;
        m.numChannels = 4;
        m.songLength = 4;
        m.orders[0] = 0;
        m.orders[1] = kOrderSkipMarker;
        m.orders[2] = 17;  // beyond the file's two patterns
        m.orders[3] = 1;   // counted by the file but stored without cells
        m.numPatterns = 2;
        ASSERT_TRUE(m.allocPatternData(0, 64, 4, 1));
        EXPECT_EQ(m.finishLoading(rule), 0);
        EXPECT_EQ(m.isLoaded(), 1);
        ASSERT_NE(m.patterns[1].data, nullptr);
        EXPECT_EQ(m.patterns[1].rows, 64);
        EXPECT_EQ(m.orders[3], 1);
        if (rule == Missing::PlayEmpty) {
            EXPECT_EQ(m.orders[2], 17);
            ASSERT_NE(m.patterns[17].data, nullptr);
            EXPECT_EQ(m.patterns[17].rows, 64);
            EXPECT_EQ(m.numPatterns, 18);
        } else {
            EXPECT_EQ(m.orders[2], kOrderSkipMarker);
            EXPECT_EQ(m.patterns[17].data, nullptr);
            EXPECT_EQ(m.numPatterns, 2);
        }
    }

    Module wide;
    wide.numChannels = 4;
    ASSERT_TRUE(wide.allocPatternData(0, 64, 8, 1));  // more channels than the module
    wide.songLength = 1;
    EXPECT_EQ(wide.finishLoading(), kErrLoaderFailed);

    // A pattern given no rows holds no bytes, yet it is stored, and a damaged one.
    Module rowless;
    rowless.numChannels = 4;
    ASSERT_TRUE(rowless.allocPatternData(0, 0, 4, 1));
    EXPECT_NE(rowless.patterns[0].data, nullptr);
    rowless.songLength = 1;
    EXPECT_EQ(rowless.finishLoading(), kErrLoaderFailed);
}

// Samples point into the module's blocks, so a block must stay where it is while more
// blocks are handed out (ASan reports a read of a block that moved).
TEST(ModuleModel, SampleBlocksStayPutAndAreCappedAt256) {
    Module m;
    m.numChannels = 1;
    m.numSamples = 1;
    Sample& s = m.samples[0];
    s.length = 4;
    s.data = m.allocSampleData(s.length + 8);
    ASSERT_NE(s.data, nullptr);
    for (int i = 0; i < 4; ++i) s.data8()[i] = static_cast<int8_t>(i + 1);
    // With the sample's own block, these 255 requests reach the limit of 256. The odd ones ask for
    // 0 bytes, which must still give a pointer and use up a block.
    for (int i = 1; i < 256; ++i) ASSERT_NE(m.allocSampleData(i % 2 ? 0 : 4000), nullptr) << i;
    EXPECT_EQ(m.allocSampleData(4), nullptr);
    EXPECT_EQ(m.sampleBlocks.size(), 256u);
    // Reading through the pointer taken at the start shows that the block was neither moved nor
    // overwritten.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(s.data8()[i], i + 1);
    EXPECT_EQ(validateModule(m), "");
}

TEST(PatternCells, CellOffsetsAndProtrackerTranslation) {
    Module m;
    ASSERT_TRUE(m.allocPatternData(0, 2, 8, 4));
    // A cell is a note, an instrument and two bytes per effect, so 10 bytes with 4 effects. Row 1,
    // channel 2 is cell 1 * 8 + 2 = 10, at byte 100.
    EXPECT_EQ(m.patterns[0].cell(1, 2) - m.patterns[0].data.get(), 100);

    // Effect E folds its sub-command into the code, so E with D3 becomes 0x3D with operand 3.
    // Effects 5 and 6 without an operand become 3 and 4. Effect 0 becomes 0x20 only if it has an
    // operand, which keeps an empty cell empty.
    struct Case { unsigned e, p; uint8_t code, op; } cases[] = {
        {0x0E, 0xD3, 0x3D, 3}, {0x05, 0, 0x03, 0}, {0x06, 0, 0x04, 0}, {0x05, 0x12, 0x05, 0x12},
        {0x0C, 0x50, 0x0C, 255}, {0x0C, 0x40, 0x0C, 255}, {0x0C, 0x20, 0x0C, 127}, {0, 0, 0, 0},
        {0, 0x37, 0x20, 0x37}, {0x08, 0xC0, 0x08, 0xC0}, {0x0F, 0x7D, 0x0F, 0x7D},
    };
    for (const auto& c : cases) {
        uint8_t code, op;
        convertProtrackerEffect(c.e, c.p, code, op);
        EXPECT_EQ(code, c.code) << std::hex << c.e << " " << c.p;
        EXPECT_EQ(op, c.op) << std::hex << c.e << " " << c.p;
    }
}

// Each scale must reach 255 at its top value. Values over 64 are clamped, and 32 rounds down from
// 127.5. Plain doubling would not do for 7 bits, as 127 would give 254.
TEST(PatternCells, OperandScalings) {
    EXPECT_EQ(scaleVolume64(64), 255);
    EXPECT_EQ(scaleVolume64(200), 255);
    EXPECT_EQ(scaleVolume64(32), 127);
    EXPECT_EQ(scale7Bit(127), 255);
    EXPECT_EQ(scale7Bit(64), 128);
    EXPECT_EQ(scaleOneBased(1), 0);
    EXPECT_EQ(scaleOneBased(255), 255);
    EXPECT_EQ(scalePanning4(15), 255);
}

}  // namespace
}  // namespace quorvia
