// Draws characters and strings of the built-in 8 x 8 font into an 8-bit picture whose rows
// are stored bottom-up, clipped to a rectangle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "app/display/screen_rect.h"

namespace quorvia {

inline constexpr uint32_t kTextShadow = 1;  // drawText flag: one-pixel shadow in colour 0

// `text` as it fits into `width` pixels of 8-pixel characters: whole when it fits, else
// cut so that "..." ends it within the width (only dots where not even one character fits
// before them).
std::string fittedText(std::string_view text, int width);

class TextRenderer {
public:
    // A square drawing area of size x size pixels; the clip is the whole area.
    explicit TextRenderer(int size);
    virtual ~TextRenderer();
    TextRenderer(const TextRenderer&) = delete;
    TextRenderer& operator=(const TextRenderer&) = delete;

    // Sets the clip rectangle, kept inside the drawing area.
    void setClip(const ScreenRect& rect);
    const ScreenRect& clip() const { return clip_; }
    const ScreenRect& area() const { return area_; }

    // Draws one glyph with its top-left pixel at (x, y); unset glyph bits leave the
    // picture as it is.
    void drawChar(uint8_t* pixels, uint8_t code, int x, int y, uint8_t colour) const;
    // Draws the characters left to right, 8 pixels apart; with kTextShadow each glyph is
    // first drawn one pixel right and down in colour 0.
    void drawText(uint8_t* pixels, std::string_view text, int x, int y, uint8_t colour,
                  uint32_t flags) const;

private:
    ScreenRect area_;
    ScreenRect clip_;
    uint8_t* font_ = nullptr;
};

}  // namespace quorvia
