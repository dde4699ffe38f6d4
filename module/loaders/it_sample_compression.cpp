/*
 * Reads samples stored as a chain of blocks, each a two-byte little-endian length followed by a
 * bit stream of variable-width deltas. nextBlock cuts one link from the chain and decodeBlock
 * turns its bits into frames, starting afresh with full width and zeroed sums. The counting and
 * decoding functions walk the chain through nextBlock with the same quotas, so a buffer sized by
 * the count fits what decoding delivers. The chain-length function reads only the length fields.
 */
#include "module/loaders/it_sample_compression.h"

#include <algorithm>

namespace quorvia {
namespace {

// Fields taken least significant bit first from a block's bytes.
class BitReader {
public:
    explicit BitReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // False when fewer than `count` bits are left (nothing is taken then).
    bool read(unsigned count, uint32_t& value) {
        // Bytes pulled in before a failure stay buffered. The loop leaves at most count + 7 bits
        // held, so the widest regular read, 17 bits, fits the 64-bit buffer easily.
        while (held_ < count) {
            if (next_ >= bytes_.size()) return false;
            buffer_ |= static_cast<uint64_t>(bytes_[next_++]) << held_;
            held_ += 8;
        }
        value = static_cast<uint32_t>(buffer_ & ((uint64_t{1} << count) - 1));
        buffer_ >>= count;
        held_ -= count;
        return true;
    }

private:
    std::span<const uint8_t> bytes_;
    size_t next_ = 0;
    uint64_t buffer_ = 0;
    unsigned held_ = 0;
};

// Flipping the sign bit and subtracting its weight maps the upper half to negatives: 6-bit 0x3F
// becomes 31 - 32 = -1.
int32_t signExtend(uint32_t value, unsigned bits) {
    const uint32_t sign = uint32_t{1} << (bits - 1);
    return static_cast<int32_t>((value ^ sign)) - static_cast<int32_t>(sign);
}

// One block chain link: the block's stream bytes (as far as the data holds them) and the
// frames it delivers.
struct Block {
    std::span<const uint8_t> stream;
    size_t frames = 0;
    bool last = false;  // damaged: nothing after it is read
};

Block nextBlock(std::span<const uint8_t> data, size_t& position, size_t quota) {
    Block block;
    // The size test comes first because data.size() - 2 would wrap around for shorter data.
    if (data.size() < 2 || position > data.size() - 2) {
        block.last = true;
        return block;
    }
    const size_t count = static_cast<size_t>(data[position]) | (static_cast<size_t>(data[position + 1]) << 8);
    position += 2;
    const size_t held = std::min(count, data.size() - position);
    block.stream = data.subspan(position, held);
    position += held;
    const size_t bits = held * 8;
    // No frame costs less than one bit (at width 1, 0 is a delta and 1 an escape), so the bit
    // count caps the frames: 10 bytes against a quota of 100 give 80 and end the chain.
    block.frames = std::min(quota, bits);
    block.last = held < count || bits < quota;
    return block;
}

// Decodes one block into frames [0, frames) of out. False when the stream selected a width
// it cannot have: the sample ends there.
template <typename Frame>
bool decodeBlock(std::span<const uint8_t> stream, bool secondOrder, Frame* out, size_t frames) {
    constexpr unsigned kBits = sizeof(Frame) * 8;        // B
    constexpr unsigned kTop = kBits + 1;                 // T, the start and widest width
    constexpr unsigned kExtra = kBits == 8 ? 3 : 4;      // E
    constexpr uint32_t kHalfBand = kBits == 8 ? 4 : 8;   // H
    constexpr uint32_t kMask = (uint32_t{1} << kBits) - 1;
    BitReader bits(stream);
    unsigned width = kTop;
    uint32_t first = 0, second = 0;
    size_t done = 0;
    // A change to the current width would be pointless, so n skips it: from width 5, 4 means 4 but
    // 5 means 6.
    auto change = [&width](uint32_t n) { width = n < width ? n : n + 1; };
    while (done < frames) {
        if (width > kTop) return false;  // only a damaged widest-class escape gets here
        uint32_t v;
        if (!bits.read(width, v)) return true;  // out of bits: the rest stays silent
        int32_t delta;
        if (width < 7) {
            if (v == (uint32_t{1} << (width - 1))) {
                uint32_t n;
                if (!bits.read(kExtra, n)) return true;
                change(n + 1);
                continue;
            }
            delta = signExtend(v, width);
        } else if (width <= kBits) {
            // The escapes straddle the sign boundary. For 8-bit frames at width 7 they are 60 to
            // 67, and 66 gives n = 7, hence width 8.
            const uint32_t low = (uint32_t{1} << (width - 1)) - kHalfBand;
            if (v >= low && v < low + 2 * kHalfBand) {
                change(v - low + 1);
                continue;
            }
            delta = signExtend(v, width);
        } else {
            if (v & (uint32_t{1} << kBits)) {
                // Here the width is stored directly, without the skip: 0x105 in 8-bit data selects
                // 6, while 0x1FF gives 256, which the check at the loop top rejects before read()
                // could shift by it.
                width = (v & kMask) + 1;
                continue;
            }
            delta = signExtend(v & kMask, kBits);
        }
        // Sums wrap at the frame size, so 127 + 1 becomes -128 in 8-bit data. Deltas 1, 1, 1 yield
        // 1, 2, 3, or 1, 3, 6 with the second sum.
        first = (first + static_cast<uint32_t>(delta)) & kMask;
        second = (second + first) & kMask;
        const uint32_t value = secondOrder ? second : first;
        out[done++] = static_cast<Frame>(signExtend(value, kBits));
    }
    return true;
}

}  // namespace

// Gives an upper bound on frames actually written, since width changes also use up bits that are
// counted here as frames.
size_t itCompressedFrames(std::span<const uint8_t> data, ItCompression kind, size_t wanted) {
    const size_t perBlock = itCompressedBlockFrames(kind.sixteenBit);
    size_t position = 0, frames = 0;
    while (frames < wanted) {
        const Block block = nextBlock(data, position, std::min(perBlock, wanted - frames));
        frames += block.frames;
        if (block.last) break;
    }
    return frames;
}

uint64_t itCompressedChainBytes(std::span<const uint8_t> data, ItCompression kind, size_t wanted) {
    const size_t perBlock = itCompressedBlockFrames(kind.sixteenBit);
    uint64_t position = 0;
    size_t frames = 0;
    while (frames < wanted) {
        // A result above data.size() means the chain runs past the data; with a cut length field
        // it covers only that field, not the block behind it.
        if (position + 2 > data.size()) return position + 2;
        position += 2 + (static_cast<size_t>(data[position]) | (static_cast<size_t>(data[position + 1]) << 8));
        if (position > data.size()) return position;
        frames += std::min(perBlock, wanted - frames);
    }
    return position;
}

// Nothing here clears out, so the caller must supply it zeroed for unwritten frames to be silent,
// with room for the given frames of the chosen width. Returns the bytes consumed.
size_t decodeItCompressed(std::span<const uint8_t> data, ItCompression kind, void* out, size_t frames) {
    const size_t perBlock = itCompressedBlockFrames(kind.sixteenBit);
    size_t position = 0, done = 0;
    while (done < frames) {
        const Block block = nextBlock(data, position, std::min(perBlock, frames - done));
        const size_t n = std::min(block.frames, frames - done);
        const bool ok = kind.sixteenBit
                            ? decodeBlock(block.stream, kind.secondOrder, static_cast<int16_t*>(out) + done, n)
                            : decodeBlock(block.stream, kind.secondOrder, static_cast<int8_t*>(out) + done, n);
        // Advances by the full share even if the bits ran out early, which keeps later blocks at
        // their proper offsets.
        done += n;
        if (!ok || block.last) break;
    }
    return position;
}

}  // namespace quorvia
