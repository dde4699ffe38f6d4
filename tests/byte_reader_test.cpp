// The byte reader: little- and big-endian fields, zeros and a sticky "ran short" state past
// the end, sub-readers that never reach outside their chunk.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "module/byte_reader.h"

namespace quorvia {
namespace {

const std::vector<uint8_t> kBytes = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07};

TEST(ByteReader, ReadsFieldsInBothByteOrders) {
    ByteReader in(kBytes);
    EXPECT_EQ(in.u8(), 0x01);
    EXPECT_EQ(in.le16(), 0x0302);
    EXPECT_EQ(in.be16(), 0x0405);
    EXPECT_EQ(in.position(), 5u);
    ByteReader again(kBytes);
    EXPECT_EQ(again.le32(), 0x04030201u);
    EXPECT_EQ(again.be16(), 0x0506);
    EXPECT_FALSE(again.ranShort());
    const std::vector<uint8_t> negative = {0xFF, 0xFE, 0xFF};
    ByteReader signedBytes(negative);
    EXPECT_EQ(signedBytes.s8(), -1);
    EXPECT_EQ(signedBytes.s16(), -2);
}

// Every read that reaches past the end: the bytes that are there, zeros for the rest, the
// position at the end and the state set for good.
TEST(ByteReader, ReadingPastTheEndYieldsZerosAndStaysShort) {
    struct Case {
        const char* what;
        size_t skipFirst;
        uint32_t (*read)(ByteReader&);
        uint32_t expected;
    };
    const Case cases[] = {
        {"le32 with three bytes left", 4, [](ByteReader& r) { return r.le32(); }, 0x00070605u},
        {"be32 with three bytes left", 4, [](ByteReader& r) { return r.be32(); }, 0x05060700u},
        {"le16 with one byte left", 6, [](ByteReader& r) -> uint32_t { return r.le16(); }, 0x0007u},
        {"u8 at the end", 7, [](ByteReader& r) -> uint32_t { return r.u8(); }, 0u},
        {"u8 past a seek beyond the end", 100, [](ByteReader& r) -> uint32_t { return r.u8(); }, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteReader in(kBytes);
        in.skip(c.skipFirst);
        EXPECT_EQ(c.read(in), c.expected);
        EXPECT_TRUE(in.ranShort());
        EXPECT_EQ(in.remaining(), 0u);
        EXPECT_EQ(in.position(), std::max<size_t>(c.skipFirst, kBytes.size()));
        in.seek(0);
        EXPECT_EQ(in.u8(), 0x01);
        EXPECT_TRUE(in.ranShort());
    }
}

TEST(ByteReader, BlocksAndCopiesStopAtTheEnd) {
    ByteReader in(kBytes);
    in.skip(5);
    std::array<uint8_t, 4> out{9, 9, 9, 9};
    EXPECT_EQ(in.read(out.data(), out.size()), 2u);
    EXPECT_EQ(out, (std::array<uint8_t, 4>{6, 7, 0, 0}));
    EXPECT_TRUE(in.ranShort());

    ByteReader view(kBytes);
    view.skip(3);
    std::span<const uint8_t> block = view.block(10);
    ASSERT_EQ(block.size(), 4u);
    EXPECT_EQ(block.front(), 4);
    EXPECT_TRUE(view.ranShort());
    EXPECT_TRUE(view.block(5).empty());
}

TEST(ByteReader, SubReadersSeeOnlyTheirChunk) {
    ByteReader in(kBytes);
    in.skip(1);
    ByteReader chunk = in.sub(3);
    EXPECT_EQ(in.position(), 4u);
    EXPECT_EQ(chunk.size(), 3u);
    EXPECT_EQ(chunk.le16(), 0x0302);
    EXPECT_EQ(chunk.le16(), 0x0004);  // the chunk's last byte, then zero: not the 0x05 behind it
    EXPECT_TRUE(chunk.ranShort());
    EXPECT_FALSE(in.ranShort());

    // A chunk that claims more than is left is cut to what is there; the parent ran short.
    ByteReader cut = in.sub(1000);
    EXPECT_EQ(cut.size(), 3u);
    EXPECT_TRUE(in.ranShort());
    EXPECT_EQ(in.remaining(), 0u);
    // Lengths near the top of the range neither wrap the position nor reach outside.
    ByteReader huge(kBytes);
    huge.skip(2);
    huge.skip(UINT64_MAX);
    EXPECT_EQ(huge.u8(), 0);
    EXPECT_TRUE(huge.ranShort());
}

TEST(ByteReader, EmptySpanReadsAsZeros) {
    ByteReader in;
    EXPECT_EQ(in.le32(), 0u);
    EXPECT_TRUE(in.ranShort());
    EXPECT_TRUE(in.sub(4).bytes().empty());
}

}  // namespace
}  // namespace quorvia
