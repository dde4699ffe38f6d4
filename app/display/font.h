// The built-in 8 x 8 font of the main display: code page 437, 8 bytes per glyph, one byte
// per pixel row from the top, bit 7 the leftmost pixel.
#pragma once

#include <cstdint>

namespace quorvia {

extern const uint8_t kFont8x8[2048];

}  // namespace quorvia
