// The limits every slide keeps: volumes and pannings within 0..255, periods not below 50.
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

}  // namespace quorvia
