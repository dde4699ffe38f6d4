// Impulse Tracker's compressed sample data (the 2.14 and 2.15 variants): a chain of blocks,
// each a 16-bit byte count and a bit stream of variable-width deltas that yields 0x8000 bytes
// of frames (the last block what is left).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvia {

struct ItCompression {
    bool sixteenBit = false;
    bool secondOrder = false;  // the 2.15 variant: the deltas are summed twice
};

// Frames per block: 32768 of 8 bits, 16384 of 16 bits.
inline constexpr size_t itCompressedBlockFrames(bool sixteenBit) { return sixteenBit ? 16384 : 32768; }

// How many of `wanted` frames the block chain at the start of `data` can deliver. A block
// whose count or bytes the data does not hold completely, or whose bits could not code its
// frames even at one bit a frame, is the chain's last: it delivers at most one frame per bit
// it holds. So the frames of an intact chain are exactly `wanted`, and a damaged one never
// claims more than 8 frames for each byte of the data.
size_t itCompressedFrames(std::span<const uint8_t> data, ItCompression kind, size_t wanted);

// The bytes the chain coding `wanted` frames takes by its blocks' counts, from the start of
// `data`; more than data.size() when the data ends inside the chain (then counted up to the
// first count or block the data lacks).
uint64_t itCompressedChainBytes(std::span<const uint8_t> data, ItCompression kind, size_t wanted);

// Decodes `frames` frames (at most itCompressedFrames) into `out` (int8_t or int16_t frames,
// zero-filled by the caller). Frames a block's bits run out before, and all frames after a
// width the stream cannot select, stay zero. Returns the bytes of the chain consumed.
size_t decodeItCompressed(std::span<const uint8_t> data, ItCompression kind, void* out, size_t frames);

}  // namespace quorvia
