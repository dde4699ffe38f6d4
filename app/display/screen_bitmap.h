// The 8-bit picture of a window: W x H palette indices, rows bottom-up with a stride of W,
// and its 256-colour palette. Colours 0 to 3 are the display's own (text shadow, amber,
// white, oscilloscope green); 16 to 255 come from the skin; 4 to 15 are unused (black).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvia {

inline constexpr uint8_t kColourShadow = 0;
inline constexpr uint8_t kColourAmber = 1;
inline constexpr uint8_t kColourWhite = 2;
inline constexpr uint8_t kColourScope = 3;

struct ScreenColour {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t reserved = 0;
};

struct ScreenBitmap {
    int width = 0;
    int height = 0;
    ScreenColour palette[256] = {};
    std::vector<uint8_t> pixels;  // screenPixels

    uint8_t* data() { return pixels.data(); }
    const uint8_t* data() const { return pixels.data(); }
    // The pixel at window coordinates (x, y), y counted downwards.
    uint8_t at(int x, int y) const { return pixels[static_cast<size_t>(height - 1 - y) * width + x]; }
};

// A zeroed picture of width x height with the fixed colours and the skin palette's
// (blue, green, red) entries 16 to 255.
ScreenBitmap createScreenBitmap(int width, int height, const uint8_t* skinPalette);

}  // namespace quorvia
