/*
 * Checks the byte stream and the sample decoder on small temporary files, and the rate and
 * finetune conversions on plain numbers. Decoder cases go through one helper, which writes the
 * stored bytes to a file, lets loadSampleData fill a zeroed buffer from a stream over it, and
 * hands back the buffer and the end position. Packed input is built bit by bit with a small
 * writer.
 */
#include <gtest/gtest.h>

#include "module/file_stream.h"
#include "module/sample_data.h"
#include "tests/test_support.h"

namespace quorvia {
namespace {
using test::Bytes;
using test::TempFile;

TEST(FileStream, LittleEndianReadersAndShortReads) {
    TempFile f(Bytes().u8(0x34).u8(0x12).u8(0x78).u8(0x56).u8(0xAA).u8(0xBB));
    FileStream s(f.path());
    ASSERT_TRUE(s.isOpen());
    EXPECT_EQ(s.readWord(), 0x1234);
    EXPECT_EQ(s.tell(), 2u);
    s.seek(4);
    EXPECT_EQ(s.readDword(), 0xBBAAu);  // only 2 bytes left: they form the low half
    EXPECT_EQ(s.readByte(), 0);          // past the end reads 0
    uint8_t buf[4];
    EXPECT_EQ(s.read(buf, 1, 4), 0);
    s.seek(1);
    // The result counts bytes, not elements: two elements of two bytes from offset 1 give 4, and
    // buf[3] holds the byte at offset 4.
    EXPECT_EQ(s.read(buf, 2, 2), 4);
    EXPECT_EQ(buf[3], 0xAA);
    EXPECT_EQ(s.readWordBE(), 0xBB00);  // one byte left, the missing one reads 0
}

TEST(FileStream, UnopenableFilesDeliverNothing) {
    test::TempDir dir;
    // A directory exists but must fail to open just like a missing file; -1 tells that failure
    // from the 0 an open file gives at its end.
    for (auto path : {dir.path() / "missing", dir.path()}) {
        FileStream s(path);
        EXPECT_FALSE(s.isOpen());
        uint8_t b[2] = {1, 1};
        EXPECT_EQ(s.read(b, 1, 2), -1);
        EXPECT_EQ(s.readDword(), 0u);
    }
}

TEST(FileStream, LargeReadsAcrossTheBufferAreExact) {
    std::vector<uint8_t> content(200000);
    // i * 7 alone repeats every 256 bytes; the i >> 9 term makes neighbouring 512-byte blocks
    // differ, so data taken from the wrong block is noticed.
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    TempFile f(content);
    FileStream s(f.path());
    std::vector<uint8_t> got(content.size());
    s.seek(3);
    EXPECT_EQ(s.readByte(), content[3]);
    EXPECT_EQ(s.read(got.data(), 1, 100000), 100000);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 100000, content.begin() + 4));
    EXPECT_EQ(s.read(got.data(), 1, 200000), 200000 - 100004);
}

// byteCount 0xFFFFFFFF stands for the size of stored; another value lets a case claim more data
// than the file has. The extra 0x99 at the end of the file makes reading too far visible.
std::vector<uint8_t> decode(const std::vector<uint8_t>& stored, uint32_t frames, unsigned mode,
                            uint32_t byteCount = 0xFFFFFFFF, uint64_t* endPos = nullptr) {
    TempFile f(Bytes().bytes(stored).u8(0x99));
    FileStream s(f.path());
    size_t frameBytes = (mode & SAMPLE_16BIT) ? 2 : 1;
    std::vector<uint8_t> out(frames * frameBytes, 0);
    uint32_t bc = byteCount == 0xFFFFFFFF ? static_cast<uint32_t>(stored.size()) : byteCount;
    EXPECT_TRUE(loadSampleData(s, out.data(), bc, frames, mode));
    if (endPos) *endPos = s.position();
    return out;
}

TEST(SampleData, UnpackedModes) {
    // Sums wrap at the sample width: 3 + 0xFF is 2 in eight bits, 0x0001 + 0xFFFF is 0 in sixteen.
    // SAMPLE_BYTE_DELTA sums single bytes even in 16-bit data.
    struct Case { std::vector<uint8_t> in; uint32_t frames; unsigned mode; std::vector<uint8_t> out; } cases[] = {
        {{1, 1, 1, 0xFF}, 4, SAMPLE_DELTA, {1, 2, 3, 2}},
        {{0x80, 0x00}, 2, SAMPLE_UNSIGNED, {0xFF, 0x7F}},
        {{0x00, 0x80}, 1, SAMPLE_16BIT | SAMPLE_UNSIGNED, {0xFF, 0xFF}},
        {{0x10, 0x00, 0x10, 0x00}, 2, SAMPLE_16BIT | SAMPLE_BYTE_DELTA, {0x10, 0x10, 0x20, 0x20}},
        {{0x01, 0x00, 0xFF, 0xFF}, 2, SAMPLE_16BIT | SAMPLE_DELTA, {0x01, 0x00, 0x00, 0x00}},
        {{5, 6}, 2, 0, {5, 6}},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.in, c.frames, c.mode), c.out) << c.mode;
}

TEST(SampleData, ShortFileKeepsDestinationAndStreamMovesPastByteCount) {
    uint64_t end = 0;
    // 4 frames wanted, 2 stored and the trailing 0x99 of the file: the last frame stays 0.
    auto out = decode({7, 8}, 4, 0, 4, &end);
    EXPECT_EQ(out, (std::vector<uint8_t>{7, 8, 0x99, 0}));
    EXPECT_EQ(end, 4u);
}

// Packs values with the bit layout the decoder reads: least significant bit first.
struct BitWriter {
    std::vector<uint8_t> bytes;
    unsigned n = 0;
    void bit(unsigned b) {
        if (n % 8 == 0) bytes.push_back(0);
        bytes.back() |= static_cast<uint8_t>((b & 1) << (n % 8));
        ++n;
    }
    void bits(unsigned v, unsigned count) { for (unsigned i = 0; i < count; ++i) bit(v >> i); }
};

// After the sign bit, a 1 announces three value bits; a 0 starts from 8 instead, and each further
// 0 adds 16 until a 1, which four value bits follow. A set sign bit inverts the value.
TEST(SampleData, PackedValues) {
    BitWriter w;
    w.bit(0); w.bit(1); w.bits(5, 3);          // +5
    w.bit(1); w.bit(1); w.bits(5, 3);          // 5 ^ 0xFF = -6
    w.bit(0); w.bit(0); w.bit(0); w.bit(1); w.bits(2, 4);  // 8 + 16 + 2 = 26
    auto out = decode(w.bytes, 3, SAMPLE_PACKED);
    EXPECT_EQ(out, (std::vector<uint8_t>{5, 255, 25}));  // running sums 5, -1, 25
}

TEST(SampleData, Packed16BitPairsLowBytesWithSummedHighBytes) {
    BitWriter w;
    w.bits(0x34, 8); w.bit(0); w.bit(1); w.bits(1, 3);
    w.bits(0x56, 8); w.bit(0); w.bit(1); w.bits(2, 3);
    auto out = decode(w.bytes, 2, SAMPLE_PACKED | SAMPLE_16BIT);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x34, 0x01, 0x56, 0x03}));
}

TEST(SampleData, DamagedPackedDataNeverReadsPastItsBuffer) {
    // All zero bits: every value is an endless zero run; decoding must stop, not hang.
    std::vector<uint8_t> zeros(16, 0);
    auto out = decode(zeros, 1000, SAMPLE_PACKED);
    EXPECT_EQ(out.size(), 1000u);
    // A byte count far beyond the file allocates only what the file holds.
    uint64_t end = 0;
    decode({0xFF}, 10, SAMPLE_PACKED, 0x7FFFFFFF, &end);
    EXPECT_EQ(end, 0x7FFFFFFFu);
}

TEST(SampleData, NoteRateAndC4Speed) {
    EXPECT_EQ(noteRate(0, 0), 8363u);
    EXPECT_EQ(noteRate(12, 0), 16726u);
    EXPECT_EQ(noteRate(-12, 0), 4181u);
    // 7895 lies about 127.6 steps of 1/128 semitone below 8363; dropping the fraction gives -127,
    // expressed as -1 semitone and +1.
    struct Case { uint32_t speed; int fine, rel; } cases[] = {
        {8363, 0, 0}, {16726, 0, 12}, {8413, 13, 0}, {7895, 1, -1}, {0, -128, -48},
    };
    for (const auto& c : cases) {
        // Both start at 99, so an output left unwritten fails the cases that expect 0.
        int8_t fine = 99, rel = 99;
        c4SpeedToFinetune(c.speed, fine, rel);
        EXPECT_EQ(fine, c.fine) << c.speed;
        EXPECT_EQ(rel, c.rel) << c.speed;
    }
}

}  // namespace
}  // namespace quorvia
