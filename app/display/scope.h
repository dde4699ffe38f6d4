// The two oscilloscope visuals. Both read the sound now being heard, left plus right, over
// the same stretch of time whatever the output rate, one value per column.
#pragma once

#include <cstdint>

#include "app/display/screen_rect.h"

namespace quorvia {

// Where the oscilloscope reads the output: the frame of the current output buffer being
// heard (or -1 when unknown) and the 16-bit samples around it.
class ScopeSource {
public:
    virtual ~ScopeSource() = default;
    virtual int playPosition() = 0;
    virtual int16_t outputSample(int frame, int channel) = 0;
};

// Left plus right for each column of `columns`, starting at the frame being heard and
// stepping sampleRate x 128 / 22050 frames / 256 per column.
void readScopeSamples(ScopeSource& source, int sampleRate, int columns, int32_t* out);

// Both draw into a 240 x 240 main picture (rows bottom-up) over the rectangle.
// Dots: one pixel per column at the centre line + (s >> 10).
void drawScopeDots(uint8_t* pixels, const ScreenRect& rect, uint8_t colour, ScopeSource& source,
                   int sampleRate);
// Bars: a vertical line per column, |s >> 9| long, centred on the centre line.
void drawScopeBars(uint8_t* pixels, const ScreenRect& rect, uint8_t colour, ScopeSource& source,
                   int sampleRate);

}  // namespace quorvia
