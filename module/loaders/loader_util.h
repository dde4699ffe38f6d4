// Steps that several loaders share.
#pragma once

#include <cstdint>

namespace quorvia {

struct Sample;

// --- Protracker-style samples (MOD, AMF) ---

// C4 speeds of the sixteen Protracker finetune steps: indices 0..7 are finetunes 0..+7,
// 8..15 are -8..-1.
inline constexpr uint32_t kModFinetuneC4Speeds[16] = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                                                      7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};

// Applies the Protracker sample limits to a sample whose length, loop start and loop length
// are in frames: a sample below 3 frames is empty (length 0); a loop that starts outside
// the sample is dropped, one that runs past the end is cut to it; a loop start below 3
// snaps to 0; a loop of more than 2 frames is a forward loop, a shorter one is dropped.
// Returns false when the sample is empty.
bool applyModSampleLimits(Sample& sample);

}  // namespace quorvia
