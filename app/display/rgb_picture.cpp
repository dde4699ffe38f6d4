/*
 * Turns palette indices into 32-bit pixels by table lookup, reading the rows in reverse so that
 * the destination runs top-down.
 */
#include "app/display/rgb_picture.h"

#include <algorithm>

namespace quorvia {

RgbPalette rgbPalette(const ScreenBitmap& screen) {
    RgbPalette colours{};
    for (size_t i = 0; i < colours.size(); ++i) {
        const ScreenColour& c = screen.palette[i];
        // Red 255, green 192 and blue 0 become 0x00FFC000.
        colours[i] = uint32_t{c.red} << 16 | uint32_t{c.green} << 8 | uint32_t{c.blue};
    }
    return colours;
}

void convertToRgb(const ScreenBitmap& screen, const RgbPalette& colours, int firstLine, int lines,
                  uint8_t* destination, ptrdiff_t stride) {
    const int begin = std::max(firstLine, 0);
    const int end = std::min(firstLine + lines, screen.height);
    const auto width = static_cast<size_t>(screen.width);
    for (int y = begin; y < end; ++y) {
        // Rows are stored bottom-up: window line y is row height - 1 - y.
        const uint8_t* source = screen.data() + static_cast<size_t>(screen.height - 1 - y) * width;
        auto* row = reinterpret_cast<uint32_t*>(destination + (y - firstLine) * stride);
        for (size_t x = 0; x < width; ++x) row[x] = colours[source[x]];
    }
}

}  // namespace quorvia
