/*
 * Cuts strings to a pixel width and draws them glyph by glyph from an 8 x 8 font. Text drawing
 * hands each character to drawChar(), which tests the clip for each pixel, so a glyph on the edge
 * is drawn in part. A clip stays in force until setClip() is called again.
 */
#include "app/display/text_renderer.h"

#include <algorithm>
#include <cstring>

#include "app/display/font.h"

namespace quorvia {

std::string fittedText(std::string_view text, int width) {
    const size_t room = width > 0 ? static_cast<size_t>(width / 8) : 0;
    if (text.size() <= room) return std::string(text);
    constexpr std::string_view kEllipsis = "...";
    // With room for three characters or fewer only dots remain: width 20 has room for 2 and gives
    // two dots.
    if (room <= kEllipsis.size()) return std::string(kEllipsis.substr(0, room));
    std::string fitted(text.substr(0, room - kEllipsis.size()));
    // The cut leaves no space before the dots.
    while (!fitted.empty() && fitted.back() == ' ') fitted.pop_back();
    return fitted += kEllipsis;
}

TextRenderer::TextRenderer(int size) : area_{0, 0, size - 1, size - 1}, clip_(area_) {
    font_ = new uint8_t[sizeof(kFont8x8)];
    std::memcpy(font_, kFont8x8, sizeof(kFont8x8));
}

TextRenderer::~TextRenderer() { delete[] font_; }

void TextRenderer::setClip(const ScreenRect& rect) {
    // A clip reaching past the area would address rows outside the picture.
    clip_.left = std::max(rect.left, area_.left);
    clip_.top = std::max(rect.top, area_.top);
    // A rectangle wholly outside the area ends up with crossed edges, which let no pixel through.
    clip_.right = std::min(rect.right, area_.right);
    clip_.bottom = std::min(rect.bottom, area_.bottom);
}

void TextRenderer::drawChar(uint8_t* pixels, uint8_t code, int x, int y, uint8_t colour) const {
    const int width = area_.right - area_.left + 1;
    const int height = area_.bottom - area_.top + 1;
    // Each glyph takes eight bytes, one per row from the top, its highest bit leftmost.
    const uint8_t* glyph = font_ + code * 8;
    for (int i = 0; i < 8; ++i) {
        const int py = y + i;
        if (py < clip_.top || py > clip_.bottom) continue;
        // The area's width serves as the stride, so the picture must be exactly that wide.
        uint8_t* line = pixels + static_cast<long>(height - py - 1) * width;
        for (int j = 0; j < 8; ++j) {
            if (!(glyph[i] & (0x80 >> j))) continue;
            const int px = x + j;
            if (px >= clip_.left && px <= clip_.right) line[px] = colour;
        }
    }
}

void TextRenderer::drawText(uint8_t* pixels, std::string_view text, int x, int y,
                            uint8_t colour, uint32_t flags) const {
    for (char c : text) {
        // The cast keeps codes above 127 from becoming negative font offsets where char is signed.
        const auto code = static_cast<uint8_t>(c);
        // The shadow goes first so that the glyph covers it where both set a pixel.
        if (flags & kTextShadow) drawChar(pixels, code, x + 1, y + 1, 0);
        drawChar(pixels, code, x, y, colour);
        x += 8;
    }
}

}  // namespace quorvia
