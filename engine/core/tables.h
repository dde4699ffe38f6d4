// Fixed tables of the replay engine: the vibrato sine, the linear frequency table and the
// Amiga period table.
#pragma once

#include <cstdint>

namespace quorvia {

// Half a sine wave, 0 up to 255 and back, over 32 steps.
extern const uint8_t kSineTable[32];

// Entry i: 16726 x 2^(i / 768), one octave of 1/64 semitones from C-5's rate.
inline constexpr int kLinearTableSize = 768;
extern const uint16_t kLinearFrequencyTable[kLinearTableSize];

// Amiga periods x 16 in 1/8 semitones, from 8 steps below C. One extra entry at the end
// continues the table an octave lower (half of entry 8), for the interpolation of the
// highest finetune of B.
inline constexpr int kAmigaTableSize = 104;
extern const uint16_t kAmigaPeriodTable[kAmigaTableSize + 1];

inline constexpr uint32_t kAmigaClock = 14317056;

}  // namespace quorvia
