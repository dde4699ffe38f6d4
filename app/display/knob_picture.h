// The 16 x 16 slider knob: an uncompressed 32-bit TGA picture (origin bottom-left, eight
// alpha bits) whose pixels follow its 18-byte header as blue, green, red, alpha.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvia {

inline constexpr int kKnobSize = 16;
inline constexpr size_t kTgaHeaderSize = 18;

// The knob's 1024 pixel bytes inside a TGA file, or null when the file is too short to
// hold them.
inline const uint8_t* knobPixels(const uint8_t* tga, size_t size) {
    if (!tga || size < kTgaHeaderSize + kKnobSize * kKnobSize * 4) return nullptr;
    return tga + kTgaHeaderSize;
}

}  // namespace quorvia
