// Lines of text with a colour and a centring flag, drawn one under the other.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/display/text_renderer.h"

namespace quorvia {

inline constexpr uint32_t kLineCentred = 1;  // TextPage line flag

class TextPage {
public:
    static constexpr int kMaxLineLength = 64;

    struct Line {
        char text[kMaxLineLength + 1];
        uint8_t colour;
        uint32_t flags;
    };

    explicit TextPage(int capacity);
    ~TextPage();
    TextPage(const TextPage&) = delete;
    TextPage& operator=(const TextPage&) = delete;

    // Lines beyond the capacity are dropped; text beyond 64 characters is cut.
    void addLine(std::string_view text, uint8_t colour, uint32_t flags);
    void addNumber(int32_t value, uint8_t colour, uint32_t flags);
    void clear() { count_ = 0; }
    int count() const { return count_; }
    const Line& line(int index) const { return lines_[index]; }

    // Line i at y + 8 i, always with shadow; a centred line is centred in the renderer's
    // current clip rectangle, any other starts at x. A line longer than the clip leaves
    // room for is cut with "..." (fittedText).
    void drawPage(uint8_t* pixels, const TextRenderer& renderer, int x, int y) const;

private:
    int capacity_ = 0;
    int count_ = 0;
    Line* lines_ = nullptr;
};

}  // namespace quorvia
