// The screen picture as RGB24 rows: palette colours, bottom-up rows turned top-down, and a
// band of lines written at the start of the destination.
#include <gtest/gtest.h>

#include <vector>

#include "app/display/rgb_picture.h"

namespace quorvia {
namespace {

TEST(DisplayRgb, LinesComeOutTopDownInPaletteColours) {
    uint8_t skinPalette[768] = {};
    skinPalette[3 * 20] = 0x10;  // blue
    skinPalette[3 * 20 + 1] = 0x20;
    skinPalette[3 * 20 + 2] = 0x30;  // red
    ScreenBitmap screen = createScreenBitmap(3, 4, skinPalette);
    // Stored row r holds index r in its first pixel, 20 in its last.
    for (int r = 0; r < 4; ++r) {
        screen.pixels[r * 3] = static_cast<uint8_t>(r);
        screen.pixels[r * 3 + 2] = 20;
    }
    const RgbPalette colours = rgbPalette(screen);
    EXPECT_EQ(colours[20], 0x302010u);
    EXPECT_EQ(colours[kColourAmber], 0xFFC000u);

    struct Case {
        int firstLine, lines;
        std::vector<uint32_t> firstColumn;  // 0xDEAD: not written
    };
    const Case cases[] = {
        {0, 4, {colours[3], colours[2], colours[1], colours[0]}},
        {2, 2, {colours[1], colours[0]}},
        {3, 3, {colours[0], 0xDEAD, 0xDEAD}},  // lines past the picture stay untouched
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.firstLine);
        const int stride = 5;  // wider than the picture: the gap is left alone
        std::vector<uint32_t> out(static_cast<size_t>(c.lines) * stride, 0xDEAD);
        convertToRgb(screen, colours, c.firstLine, c.lines, reinterpret_cast<uint8_t*>(out.data()),
                     stride * 4);
        for (int i = 0; i < c.lines; ++i) {
            EXPECT_EQ(out[i * stride], c.firstColumn[i]) << "line " << i;
            if (c.firstColumn[i] != 0xDEAD) {
                EXPECT_EQ(out[i * stride + 2], 0x302010u);
            }
            EXPECT_EQ(out[i * stride + 3], 0xDEADu);
        }
    }
}

}  // namespace
}  // namespace quorvia
