/*
 * Moves each star nearer by its speed, projects it by dividing by its depth and fades it into the
 * picture. A star that reaches the viewer restarts far away at a new random place but keeps its
 * speed.
 */
#include "app/display/starfield.h"

#include "app/display/skin.h"

namespace quorvia {

Starfield::Starfield(int count, const ScreenRect& rect, uint32_t seed)
    : rect_(rect), stars_(static_cast<size_t>(count > 0 ? count : 0)), random_(seed) {
    for (Star& star : stars_) {
        star.x = random_.next() % 500 - 250;
        star.y = random_.next() % 500 - 250;
        star.z = random_.next() % 1023;
        star.speed = random_.next() % 16 + 1;
    }
}

void Starfield::step(uint8_t* pixels, const Skin& skin, int stride, uint8_t red, uint8_t green,
                     uint8_t blue) {
    // Without a colour table the stars still move; only the drawing is skipped.
    const bool canDraw = !skin.colourTable.empty();
    const int centreX = ((rect_.right - rect_.left + 1) >> 1) + rect_.left;
    const int centreY = ((rect_.bottom - rect_.top + 1) >> 1) + rect_.top;
    for (Star& star : stars_) {
        star.z -= star.speed;
        // This comes before the projection so that the divisor is at least 1; the constructor can
        // leave z at 0.
        if (star.z <= 0) {
            star.z = 1023;
            star.x = random_.next() % 500 - 250;
            star.y = random_.next() % 500 - 250;
        }
        // An x of 100 lands 50 pixels from the centre at depth 512 and 100 pixels at depth 256.
        const int sx = centreX + star.x * 256 / star.z;
        const int sy = centreY + star.y * 256 / star.z;
        if (!canDraw || sx < rect_.left || sx > rect_.right || sy < rect_.top || sy > rect_.bottom ||
            sy >= skin.height || sx >= stride)
            continue;
        // Weight of the picture beneath: at depth 1023 it is 255 and the star adds nothing, near 0
        // the star's colour dominates.
        const int k = star.z >> 2;
        uint8_t& q = pixels[static_cast<long>(skin.height - 1 - sy) * stride + sx];
        const uint8_t* under = skin.palette + 3 * q;
        const int b = (k * under[0] + (255 - k) * blue) >> 11;
        const int g = (k * under[1] + (255 - k) * green) >> 11;
        const int r = (k * under[2] + (255 - k) * red) >> 11;
        q = skin.colourIndex(b, g, r);
    }
}

}  // namespace quorvia
