// The volume change of a multi-retrigger (Rxy in MOD/XM/S3M, Qxy in IT), by its x: the
// table every tracker shares, in the engine's own volume units.
//
//   retriggerVolume(40, 3, 1, 64);    // IT: x = 3 takes 4 units off: 36
//   retriggerVolume(160, 3, 4, 255);  // classic 0..255 volumes: 16 off, 144
#pragma once

#include <algorithm>
#include <cstdint>

namespace quorvia {

// x 1..5 lower the volume by 1, 2, 4, 8, 16 units, 9..13 raise it by as much; 6 takes it to
// two thirds, 7 to half, 14 to one and a half, 15 to double; 0 and 8 keep it. The result
// stays within 0..maxVolume.
inline int32_t retriggerVolume(int32_t volume, int x, int32_t unit, int32_t maxVolume) {
    int32_t v = volume;
    switch (x) {
    case 1: case 2: case 3: case 4: case 5: v -= unit << (x - 1); break;
    case 6: v = 2 * v / 3; break;
    case 7: v /= 2; break;
    case 9: case 10: case 11: case 12: case 13: v += unit << (x - 9); break;
    case 14: v = 3 * v / 2; break;
    case 15: v *= 2; break;
    default: break;
    }
    return std::clamp<int32_t>(v, 0, maxVolume);
}

}  // namespace quorvia
