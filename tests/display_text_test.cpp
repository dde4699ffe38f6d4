// The 8 x 8 bitmap font: glyph placement, clipping, shadow and centred pages.
#include <gtest/gtest.h>

#include <vector>

#include "app/display/font.h"
#include "app/display/text_page.h"
#include "app/display/text_renderer.h"

namespace quorvia {
namespace {

constexpr int kSize = 240;
constexpr uint8_t kPaper = 77;
constexpr uint8_t kFullBlock = 219;

// A 240 x 240 picture (rows bottom-up) read in window coordinates.
struct Picture {
    std::vector<uint8_t> pixels = std::vector<uint8_t>(kSize * kSize, kPaper);
    uint8_t at(int x, int y) const { return pixels[(kSize - 1 - y) * kSize + x]; }
    uint8_t* data() { return pixels.data(); }
    int count(uint8_t colour) const { return static_cast<int>(std::count(pixels.begin(), pixels.end(), colour)); }
};

TEST(TextRenderer, FontHasTheFixedGlyphs) {
    const uint8_t face[8] = {0x7E, 0x81, 0xA5, 0x81, 0xBD, 0x99, 0x81, 0x7E};
    const uint8_t letterA[8] = {0x18, 0x3C, 0x66, 0x66, 0x7E, 0x66, 0x66, 0x00};
    EXPECT_TRUE(std::equal(face, face + 8, kFont8x8 + 1 * 8));
    EXPECT_TRUE(std::equal(letterA, letterA + 8, kFont8x8 + 65 * 8));
    // The space is empty and the full block is solid, as in code page 437.
    EXPECT_TRUE(std::all_of(kFont8x8 + 32 * 8, kFont8x8 + 33 * 8, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(kFont8x8 + 219 * 8, kFont8x8 + 220 * 8, [](uint8_t b) { return b == 0xFF; }));
}

TEST(TextRenderer, DrawCharPlacesGlyphRowsTopDownInBottomUpPicture) {
    TextRenderer text(kSize);
    Picture p;
    text.drawChar(p.data(), 65, 100, 50, 9);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j) {
            const bool set = kFont8x8[65 * 8 + i] & (0x80 >> j);
            EXPECT_EQ(p.at(100 + j, 50 + i), set ? 9 : kPaper) << i << "," << j;
        }
    EXPECT_EQ(p.count(9), 28);  // the bits of "A"; nothing else written
    // Window line 50 is picture row 189.
    EXPECT_EQ(p.pixels[189 * kSize + 103], 9);
}

TEST(TextRenderer, ClipCutsGlyphsPixelByPixel) {
    TextRenderer text(kSize);
    {
        // At (235, 0) with the clip ending at 239 only the five leftmost columns show and
        // nothing wraps into the next row of the picture.
        Picture p;
        text.drawChar(p.data(), kFullBlock, 235, 0, 5);
        EXPECT_EQ(p.count(5), 5 * 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 235; x < 240; ++x) EXPECT_EQ(p.at(x, y), 5);
    }
    struct Case { ScreenRect clip; int x, y, expected; };
    for (const Case& c : std::vector<Case>{
             {{16, 23, 222, 142}, 12, 20, 5 * 4},      // cut on the left and the top
             {{16, 23, 222, 142}, 220, 139, 3 * 4},    // cut on the right and the bottom
             {{16, 23, 222, 142}, -20, 60, 0},         // wholly outside
             {{0, 0, 239, 239}, -3, -3, 5 * 5},        // negative coordinates
             {{0, 0, 300, 300}, 236, 236, 4 * 4}}) {   // a clip past the area is kept inside it
        TextRenderer clipped(kSize);
        clipped.setClip(c.clip);
        Picture p;
        clipped.drawChar(p.data(), kFullBlock, c.x, c.y, 5);
        EXPECT_EQ(p.count(5), c.expected) << c.x << "," << c.y;
    }
}

TEST(TextRenderer, ShadowSitsRightAndBelowAndNextCharacterWins) {
    TextRenderer text(kSize);
    Picture p;
    const char blocks[] = {char(kFullBlock), char(kFullBlock), 0};
    text.drawText(p.data(), blocks, 40, 60, 2, kTextShadow);
    EXPECT_EQ(p.at(40, 60), 2);
    EXPECT_EQ(p.at(47, 67), 2);
    EXPECT_EQ(p.at(48, 63), 2);   // first shadow column, covered by the second character
    EXPECT_EQ(p.at(56, 63), 0);   // the second character's shadow
    EXPECT_EQ(p.at(43, 68), 0);   // shadow line under the first character
    EXPECT_EQ(p.at(56, 60), kPaper);  // the shadow starts one line down
    EXPECT_EQ(p.at(40, 68), kPaper);  // and one column right
    EXPECT_EQ(p.count(2), 2 * 64);
    EXPECT_EQ(p.count(0), 8 + 15);  // what the characters leave of the two shadows

    Picture plain;
    text.drawText(plain.data(), blocks, 40, 60, 2, 0);
    EXPECT_EQ(plain.count(0), 0);
    EXPECT_EQ(plain.count(2), 2 * 64);
}

TEST(TextRenderer, PageCentresLinesInTheClipAndStacksThem) {
    TextRenderer text(kSize);
    text.setClip({16, 23, 222, 142});
    TextPage page(4);
    page.addLine(std::string(13, char(kFullBlock)), 1, kLineCentred);
    page.addLine(std::string(2, char(kFullBlock)), 2, 0);
    page.addNumber(-1234, 1, kLineCentred);
    Picture p;
    page.drawPage(p.data(), text, 30, 28);

    auto leftmost = [&](int y, uint8_t colour) {
        for (int x = 0; x < kSize; ++x)
            if (p.at(x, y) == colour) return x;
        return -1;
    };
    EXPECT_EQ(leftmost(28, 1), 67);  // (16 + 222) / 2 - 13 x 8 / 2
    EXPECT_EQ(leftmost(36, 2), 30);  // not centred: at the given x, 8 lines lower
    EXPECT_EQ(p.at(30 + 16, 36 + 1), 0);  // pages always draw the shadow
    EXPECT_EQ(page.line(2).text, std::string("-1234"));

    // Past the capacity lines are dropped; long lines are cut to 64 characters.
    page.addLine(std::string(80, 'x'), 1, 0);
    page.addLine("dropped", 1, 0);
    EXPECT_EQ(page.count(), 4);
    EXPECT_EQ(std::string(page.line(3).text).size(), 64u);
    page.clear();
    EXPECT_EQ(page.count(), 0);
}

TEST(TextRenderer, LongTextEndsWithDotsWithinItsWidth) {
    struct Case {
        const char* text;
        int width;
        const char* fitted;
    };
    const Case cases[] = {
        {"song.mod", 64, "song.mod"},               // fits exactly
        {"song.mod", 71, "song.mod"},               // a part of a character is no room
        {"songs.mod", 71, "songs..."},
        {"ab cdefgh", 48, "ab..."},                 // no space before the dots
        {"title", 24, "..."},
        {"title", 16, ".."},
        {"title", 0, ""},
        {"title", -8, ""},
        {"", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fittedText(c.text, c.width), c.fitted) << c.text << " in " << c.width;

    // Lines of a page longer than the clip: whole characters and dots inside it, a centred
    // one centred as what is drawn.
    TextRenderer text(kSize);
    text.setClip({16, 23, 222, 142});  // 207 pixels: 25 characters
    TextPage page(2);
    page.addLine(std::string(40, char(kFullBlock)), 1, kLineCentred);
    page.addLine(std::string(40, char(kFullBlock)), 2, 0);
    Picture p;
    page.drawPage(p.data(), text, 30, 28);
    int dot = 0;
    for (int i = 0; i < 8; ++i) dot += __builtin_popcount(kFont8x8['.' * 8 + i]);
    EXPECT_EQ(p.count(1), 22 * 64 + 3 * dot);
    EXPECT_EQ(p.count(2), 21 * 64 + 3 * dot);  // from x 30: 24 characters
    EXPECT_EQ(p.at(19, 28), 1);                // (16 + 222) / 2 - 25 x 8 / 2
    EXPECT_EQ(p.at(18, 28), kPaper);
}

}  // namespace
}  // namespace quorvia
