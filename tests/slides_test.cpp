// The volume-like slides by the nibbles of an operand, under both readings: which nibble
// wins, the fine slides on the first tick, the limits.
#include <gtest/gtest.h>

#include "engine/core/slides.h"

namespace quorvia {
namespace {

// Each case makes a single call with a plain value, so the slide is checked without a player or a
// song.
TEST(Slides, NibbleReadings) {
    struct Case {
        const char* name;
        // The same operand can differ by reading: 0x32 goes up by 3 nibble steps under UpWins and
        // does nothing under FineOnFirstTick.
        NibbleSlide reading;
        int memory;
        // Matters for the fine reading: 0x3F moves 40 to 43 on the first tick and not later, 0x30
        // just the other way round.
        bool firstTick;
        // The nibble is multiplied by `step` and the result kept within 0 and `highest`: 100 + 3 x
        // 4 = 112, while 250 + 15 x 4 = 310 stops at 255. The values are signed because 3 - 15 x 4
        // passes below 0 before it is limited.
        int32_t value, step, highest, expected;
    };
    const Case cases[] = {
        {"x up", NibbleSlide::UpWins, 0x30, false, 100, 4, 255, 112},
        {"y down", NibbleSlide::UpWins, 0x03, false, 100, 4, 255, 88},
        {"x wins over y", NibbleSlide::UpWins, 0x32, false, 100, 4, 255, 112},
        {"up stops at the top", NibbleSlide::UpWins, 0xF0, false, 250, 4, 255, 255},
        {"down stops at 0", NibbleSlide::UpWins, 0x0F, false, 3, 4, 255, 0},
        {"00 leaves even a value past the top", NibbleSlide::UpWins, 0x00, false, 300, 4, 255, 300},
        {"x0 on a later tick", NibbleSlide::FineOnFirstTick, 0x30, false, 40, 1, 64, 43},
        {"x0 waits on the first tick", NibbleSlide::FineOnFirstTick, 0x30, true, 40, 1, 64, 40},
        {"0y on a later tick", NibbleSlide::FineOnFirstTick, 0x03, false, 40, 1, 64, 37},
        {"F0 slides on the first tick too", NibbleSlide::FineOnFirstTick, 0xF0, true, 40, 1, 64, 55},
        {"0F slides on the first tick too", NibbleSlide::FineOnFirstTick, 0x0F, true, 40, 1, 64, 25},
        {"xF fine up on the first tick", NibbleSlide::FineOnFirstTick, 0x3F, true, 40, 1, 64, 43},
        {"xF nothing later", NibbleSlide::FineOnFirstTick, 0x3F, false, 40, 1, 64, 40},
        {"Fy fine down on the first tick", NibbleSlide::FineOnFirstTick, 0xF3, true, 40, 1, 64, 37},
        {"FF fine up by 15", NibbleSlide::FineOnFirstTick, 0xFF, true, 40, 1, 64, 55},
        {"two plain nibbles do nothing", NibbleSlide::FineOnFirstTick, 0x32, false, 40, 1, 64, 40},
        {"up stops at the highest", NibbleSlide::FineOnFirstTick, 0x90, false, 124, 1, 128, 128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(slideByNibbles(c.value, c.memory, c.reading, c.firstTick, c.step, c.highest), c.expected);
    }
}

}  // namespace
}  // namespace quorvia
