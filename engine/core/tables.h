// Fixed tables of the replay engine: the linear frequency table and the Amiga period
// tables. The waveforms are in engine/core/waveforms.h.
#pragma once

#include <cstdint>

namespace quorvia {

// Entry i: 16726 x 2^(i / 768), one octave of 1/64 semitones from C-5's rate.
inline constexpr int kLinearTableSize = 768;
extern const uint16_t kLinearFrequencyTable[kLinearTableSize];

// Amiga periods x 16 in 1/8 semitones, from 8 steps below C. One extra entry at the end
// continues the table an octave lower (half of entry 8), for the interpolation of the
// highest finetune of B.
inline constexpr int kAmigaTableSize = 104;
extern const uint16_t kAmigaPeriodTable[kAmigaTableSize + 1];

inline constexpr uint32_t kAmigaClock = 14317056;

// Protracker's own periods of its three octaves, C-1 (856 at finetune 0) to B-3 (113), for
// each of its sixteen finetune steps in the order a sample header stores them: 0..+7, then
// -8..-1. C-1 is the engine's note 37.
inline constexpr int kProtrackerNotes = 36;
inline constexpr int kProtrackerFirstNote = 37;
extern const uint16_t kProtrackerPeriods[16][kProtrackerNotes];

}  // namespace quorvia
