// The idle visual: stars flying towards the viewer, drawn into the visual rectangle by
// fading each star's colour into the picture beneath through the skin's colour table.
#pragma once

#include <cstdint>
#include <vector>

#include "app/display/screen_rect.h"
#include "app/display/star_random.h"

namespace quorvia {

class Skin;

struct Star {
    int32_t x = 0;      // -250..249
    int32_t y = 0;      // -250..249
    int32_t z = 0;      // depth 1..1023 once moving
    int32_t speed = 0;  // 1..16
};

class Starfield {
public:
    Starfield(int count, const ScreenRect& rect, uint32_t seed = 1);

    // Moves every star once and draws the visible ones into `pixels` (the skin's picture,
    // rows bottom-up, `stride` bytes per row) in the given colour.
    void step(uint8_t* pixels, const Skin& skin, int stride, uint8_t red, uint8_t green,
              uint8_t blue);

    const std::vector<Star>& stars() const { return stars_; }
    std::vector<Star>& stars() { return stars_; }
    const ScreenRect& rect() const { return rect_; }

private:
    ScreenRect rect_;
    std::vector<Star> stars_;
    StarRandom random_;
};

}  // namespace quorvia
