/*
 * Stores lines in an array allocated once and fits each to the renderer's clip only when drawing,
 * so the clip must be set before drawPage().
 */
#include "app/display/text_page.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace quorvia {

TextPage::TextPage(int capacity) : capacity_(capacity > 0 ? capacity : 0) {
    lines_ = new Line[static_cast<size_t>(capacity_)]();
}

TextPage::~TextPage() { delete[] lines_; }

void TextPage::addLine(std::string_view text, uint8_t colour, uint32_t flags) {
    if (count_ >= capacity_) return;
    Line& line = lines_[count_++];
    // The array is one byte longer than this limit, which leaves index 64 for the terminator.
    const size_t length = std::min(text.size(), static_cast<size_t>(kMaxLineLength));
    std::memcpy(line.text, text.data(), length);
    line.text[length] = '\0';
    line.colour = colour;
    line.flags = flags;
}

void TextPage::addNumber(int32_t value, uint8_t colour, uint32_t flags) {
    addLine(std::to_string(value), colour, flags);
}

void TextPage::drawPage(uint8_t* pixels, const TextRenderer& renderer, int x, int y) const {
    const ScreenRect& clip = renderer.clip();
    for (int i = 0; i < count_; ++i) {
        const Line& line = lines_[i];
        // A line too long for the clip ends in "..." at its edge.
        const bool centred = (line.flags & kLineCentred) != 0;
        // An uncentred line has the room from x to the clip's right edge: x 20 and edge 222 give
        // 203 pixels, or 25 characters.
        const std::string text = fittedText(line.text, centred ? clip.right - clip.left + 1 : clip.right + 1 - x);
        const int length = static_cast<int>(text.size());
        // Uses the length after cutting: a clip from 16 to 222 and 10 characters give 119 - 40 =
        // 79.
        const int lineX = centred ? ((clip.left + clip.right) >> 1) - ((length * 8) >> 1) : x;
        renderer.drawText(pixels, text, lineX, y + 8 * i, line.colour, kTextShadow);
    }
}

}  // namespace quorvia
