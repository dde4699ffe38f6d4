// The engine's clock. Output is mixed in sub-blocks of a fixed length; before each one a
// 32-bit phase accumulator, advanced by a step that only the tempo sets, decides whether a
// song tick is due (the tick runs before the sub-block it falls in is mixed).
//
//   subBlockFramesAt(22050)   // 88 frames a sub-block
//   tickPhaseStep(125)        // a tick every 625 / 125 = 5 sub-blocks
#pragma once

#include <cstdint>

namespace quorvia {

// The rate at which the sub-block length is defined and song lengths are measured.
inline constexpr int kTimingRate = 44100;
// Frames in a sub-block at kTimingRate (4 ms): the finest step of the song's timing.
inline constexpr unsigned kSubBlockFramesAtTimingRate = 176;
// Sub-blocks per tick times the tempo: a tick every 625 / tempo sub-blocks, which at
// 44100 / 176 sub-blocks a second makes 0.4009 x tempo ticks a second (about tempo x 2 / 5).
inline constexpr uint64_t kTempoSubBlocksPerTick = 625;
// The tempo and speed (ticks per row) of a song whose header gives 0, and of a player
// before its first song.
inline constexpr int32_t kDefaultTempo = 125;
inline constexpr int32_t kDefaultSpeed = 6;
// Effect 0x0F with an operand from 1 up to below this sets the speed; from it up, the tempo.
inline constexpr int kFirstTempoOperand = 32;

// Frames in one sub-block at `rate`: 176 at 44100 Hz, 88 at 22050 Hz, 44 at 11025 Hz.
constexpr int32_t subBlockFramesAt(int rate) {
    return static_cast<int32_t>(static_cast<unsigned>(rate) * kSubBlockFramesAtTimingRate /
                                static_cast<unsigned>(kTimingRate));
}

// The phase accumulator's step per sub-block at `tempo` (above 0): the accumulator wraps,
// and a tick is due, every 2^32 / step = 625 / tempo sub-blocks.
constexpr uint32_t tickPhaseStep(int32_t tempo) {
    return static_cast<uint32_t>((static_cast<uint64_t>(tempo) << 32) / kTempoSubBlocksPerTick);
}

}  // namespace quorvia
