/*
 * Samples the output once per column from the frame being heard and plots the values around the
 * rectangle's centre line as dots or bars. Both drawing functions get their values through the
 * same reader and limit them to the rectangle before plotting.
 */
#include "app/display/scope.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace quorvia {
namespace {

constexpr int kPictureSize = 240;

void plot(uint8_t* pixels, int x, int y, uint8_t colour) {
    if (x < 0 || x >= kPictureSize || y < 0 || y >= kPictureSize) return;
    pixels[(kPictureSize - 1 - y) * kPictureSize + x] = colour;
}

std::vector<int32_t> columnSamples(ScopeSource& source, int sampleRate, const ScreenRect& rect) {
    // The edges are inclusive, hence the + 1; a rectangle with crossed edges yields no columns.
    std::vector<int32_t> samples(static_cast<size_t>(std::max(0, rect.right - rect.left + 1)));
    readScopeSamples(source, sampleRate, static_cast<int>(samples.size()), samples.data());
    return samples;
}

}  // namespace

void readScopeSamples(ScopeSource& source, int sampleRate, int columns, int32_t* out) {
    // The step is in 1/256 frames: 44100 gives 256, one frame per column, while 22050 gives 128,
    // so each frame serves two columns.
    const int step = sampleRate * 128 / 22050;
    int32_t f = source.playPosition() * 256;
    for (int i = 0; i < columns; ++i) {
        const int frame = f >> 8;
        out[i] = source.outputSample(frame, 0) + source.outputSample(frame, 1);
        f += step;
    }
}

void drawScopeDots(uint8_t* pixels, const ScreenRect& rect, uint8_t colour, ScopeSource& source,
                   int sampleRate) {
    const int centre = (rect.top + rect.bottom) >> 1;
    const std::vector<int32_t> samples = columnSamples(source, sampleRate, rect);
    for (size_t i = 0; i < samples.size(); ++i) {
        // The sum spans -65536 to 65534, so the shift leaves -64 to 63 lines; positive values go
        // downwards.
        const int y = std::clamp(centre + (samples[i] >> 10), rect.top, rect.bottom);
        plot(pixels, rect.left + static_cast<int>(i), y, colour);
    }
}

void drawScopeBars(uint8_t* pixels, const ScreenRect& rect, uint8_t colour, ScopeSource& source,
                   int sampleRate) {
    const int centre = (rect.top + rect.bottom) >> 1;
    const std::vector<int32_t> samples = columnSamples(source, sampleRate, rect);
    for (size_t i = 0; i < samples.size(); ++i) {
        // A sum of 5120 gives a = 10 and a bar from centre - 5 to centre + 5.
        const int a = std::abs(samples[i] >> 9);
        const int upper = std::max(centre - (a >> 1), rect.top);
        const int lower = std::min(centre - (a >> 1) + a, rect.bottom);
        for (int y = upper; y <= lower; ++y) plot(pixels, rect.left + static_cast<int>(i), y, colour);
    }
}

}  // namespace quorvia
