// The limits every slide keeps: volumes and pannings within 0..255, periods not below 50;
// and the volume-like slides by the two nibbles of an operand, read as each tracker reads
// them.
#pragma once

#include <algorithm>
#include <cstdint>

namespace quorvia {

// Highest period a downward slide reaches; far below any audible pitch, it only keeps the
// arithmetic from overflowing on a slide that runs for hours.
inline constexpr int32_t kMaxPeriod = 1 << 24;
inline constexpr int32_t kMinPeriod = 50;

inline int32_t clampByte(int32_t v) { return std::clamp(v, 0, 255); }
// Pitch up: the period falls, not below 50.
inline int32_t periodUp(int32_t period, int32_t amount) { return std::max(period - amount, kMinPeriod); }
// Pitch down: the period rises.
inline int32_t periodDown(int32_t period, int32_t amount) { return std::min(period + amount, kMaxPeriod); }

// How a volume-like slide reads the nibbles x and y of its operand xy.
enum class NibbleSlide : uint8_t {
    // x up, else y down (x wins when both are set), on every tick it is called for; 00
    // leaves the value as it is, even outside the limits.
    UpWins,
    // x0 up and 0y down on the ticks after the row's first (xF and Fy with F also on the
    // first: x0 with x = F, 0y with y = F); xF up by x and Fy down by y on the first tick
    // only (FF: up by 15); any other pair does nothing.
    FineOnFirstTick,
};

// The value slid by `step` per nibble step, kept within 0..highest. `firstTick` says
// whether this is the row's first tick (read by FineOnFirstTick only).
inline int32_t slideByNibbles(int32_t value, int memory, NibbleSlide reading, bool firstTick, int32_t step,
                              int32_t highest) {
    const int x = memory >> 4, y = memory & 15;
    int32_t delta = 0;
    if (reading == NibbleSlide::UpWins) {
        if (x == 0 && y == 0) return value;  // nothing to slide: the value stays as it is
        delta = x != 0 ? x : -y;
    } else if (x == 0 && y != 0) {
        if (!firstTick || y == 15) delta = -y;
    } else if (y == 0 && x != 0) {
        if (!firstTick || x == 15) delta = x;
    } else if (y == 15) {
        if (firstTick) delta = x;
    } else if (x == 15) {
        if (firstTick) delta = -y;
    }
    return std::clamp<int32_t>(value + step * delta, 0, highest);
}

}  // namespace quorvia
