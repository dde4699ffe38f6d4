#include "module/loaders/it_sample_compression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tests/it_fixture.h"

namespace quorvia {
namespace {

using test::BitWriter;

std::vector<int> decode(const std::vector<uint8_t>& chain, bool sixteenBit, bool secondOrder, size_t wanted) {
    const ItCompression kind{sixteenBit, secondOrder};
    const size_t frames = itCompressedFrames(chain, kind, wanted);
    std::vector<int16_t> out16(frames + 1, 0);
    std::vector<int8_t> out8(frames + 1, 0);
    decodeItCompressed(chain, kind, sixteenBit ? static_cast<void*>(out16.data()) : out8.data(), frames);
    std::vector<int> values;
    for (size_t k = 0; k < frames; ++k) values.push_back(sixteenBit ? out16[k] : out8[k]);
    return values;
}

// Blocks worked out by hand from the rules: each field is (value, width), and the comment
// says what it does.
TEST(ItSampleCompression, KnownAnswerBlocks) {
    struct Case {
        const char* what;
        std::vector<uint8_t> chain;
        bool sixteenBit;
        std::vector<int> first;   // 2.14
        std::vector<int> second;  // 2.15: the same stream summed once more
    };
    const Case cases[] = {
        {"8-bit: the start of a real song's sample",
         {0x06, 0x00, 0xE3, 0x06, 0xDA, 0x77, 0x0C, 0x86}, false,
         {-29, -23, -24, -27, -26, -23, -23},
         {-29, -52, -76, -103, 127, 104, 81}},
        {"8-bit: the middle band, width 1, back to the widest",
         BitWriter()
             .put(0x100 | 6, 9)  // widest class: width 7
             .put(65, 7)         // band 60..67: n = 6, width 6
             .put(3, 6)          // +3
             .put(32, 6)         // short escape ...
             .put(0, 3)          // ... n = 1: width 1
             .put(0, 1)          // +0
             .put(1, 1)          // short escape ...
             .put(7, 3)          // ... n = 8 >= 1: width 9
             .put(0xFE, 9)       // -2
             .block(),
         false, {3, 3, 1}, {3, 6, 7}},
        {"16-bit: every class",
         BitWriter()
             .put(0x1234, 17)     // +4660
             .put(0x10000 | 3, 17)  // width 4
             .put(0xF, 4)         // -1
             .put(8, 4)           // short escape ...
             .put(6, 4)           // ... n = 7 >= 4: width 8
             .put(121, 8)         // band 120..135: n = 2, width 2
             .put(1, 2)           // +1
             .put(2, 2)           // short escape ...
             .put(15, 4)          // ... n = 16 >= 2: width 17
             .put(0xFFFF, 17)     // -1
             .put(0x10000 | 6, 17)  // width 7
             .put(0x7F, 7)        // -1
             .block(),
         true, {4660, 4659, 4660, 4659, 4658}, {4660, 9319, 13979, 18638, 23296}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.chain, c.sixteenBit, false, c.first.size()), c.first);
        EXPECT_EQ(decode(c.chain, c.sixteenBit, true, c.second.size()), c.second);
    }
}

// Samples longer than a block: each block restarts from a clean state.
TEST(ItSampleCompression, RoundTripsOverSeveralBlocks) {
    for (bool sixteen : {false, true}) {
        for (bool second : {false, true}) {
            std::vector<int> frames(40000);
            for (size_t k = 0; k < frames.size(); ++k)
                frames[k] = static_cast<int>((k * 37 + (k >> 5) * 11) % (sixteen ? 65536 : 256)) - (sixteen ? 32768 : 128);
            EXPECT_EQ(decode(test::encodeItCompressed(frames, sixteen, second), sixteen, second, frames.size()), frames)
                << sixteen << second;
        }
    }
}

// Streams whose counts or widths lie never deliver more than their bits can code, and never
// read outside the data.
TEST(ItSampleCompression, DamagedStreams) {
    const std::vector<uint8_t> twoFrames = BitWriter().put(5, 9).put(0xFF, 9).block();  // +5, -1
    struct Case {
        const char* what;
        std::vector<uint8_t> chain;
        size_t wanted;
        std::vector<int> frames;
    };
    const Case cases[] = {
        {"a width beyond the widest: the rest stays silent",
         BitWriter().put(5, 9).put(0x1FF, 9).put(3, 9).block(), 4, {5, 0, 0, 0}},
        {"a count beyond the data: one frame a bit at most", {0xFF, 0x00, 0x05, 0x00}, 100,
         std::vector<int>{5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"bits run out before the quota: zeros to the end of the block", twoFrames, 8,
         {5, 4, 0, 0, 0, 0, 0, 0}},
        {"no block at all", {0x05}, 10, {}},
        {"an empty block", {0x00, 0x00, 0x04, 0x00, 1, 2, 3, 4}, 10, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(decode(c.chain, false, false, c.wanted), c.frames);
    }
    // A chain whose second block is missing ends after the first.
    std::vector<int> frames(40000, 1);
    std::vector<uint8_t> chain = test::encodeItCompressed(frames, false, false);
    chain.resize(2 + (chain[0] | (chain[1] << 8)));
    EXPECT_EQ(itCompressedFrames(chain, {false, false}, 40000), 32768u);
    EXPECT_EQ(itCompressedFrames(chain, {false, false}, 100), 100u);
}

}  // namespace
}  // namespace quorvia
