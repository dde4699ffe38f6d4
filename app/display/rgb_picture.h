// The 8-bit screen picture as 32-bit 0x00RRGGBB pixels, top row first: the form a window
// toolkit's RGB24 image surface (Cairo's FORMAT_RGB24) holds in native byte order.
//
//   RgbPalette colours = rgbPalette(screen);      // once, the palette does not change
//   convertToRgb(screen, colours, firstLine, lines, surfaceData, surfaceStride);
//
// Nothing is allocated: the caller owns the destination rows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "app/display/screen_bitmap.h"

namespace quorvia {

using RgbPalette = std::array<uint32_t, 256>;

RgbPalette rgbPalette(const ScreenBitmap& screen);

// Window lines firstLine .. firstLine + lines - 1 (y counted downwards) of the screen into
// `lines` destination rows of `stride` bytes each, the first row holding firstLine. Lines
// outside the picture are not written.
void convertToRgb(const ScreenBitmap& screen, const RgbPalette& colours, int firstLine, int lines,
                  uint8_t* destination, ptrdiff_t stride);

}  // namespace quorvia
