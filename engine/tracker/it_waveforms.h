// Impulse Tracker's modulation waveforms: its waveform numbers read on the fine 256-step
// waveforms (engine/core/waveforms.h) and the random waveform, the vibrato, tremolo and
// panbrello offsets they give, and the sample's automatic vibrato.
//
//   uint8_t position = 0;
//   position += 4 * 4;                                   // H48: the position moves 4x a tick
//   int32_t wave = itWaveValue(kWaveSine, position, random);
//   int32_t units = itVibratoUnits(wave, 8, false, false);   // +12 pitch units
//
// Waveform numbers are those of S3x/S4x/S5x and the sample's auto-vibrato: kWaveSine,
// kWaveRampDown, kWaveSquare, kWaveRandom (module/module.h).
#pragma once

#include <cstdint>

#include "engine/core/auto_vibrato.h"
#include "engine/tracker/it_random.h"
#include "module/module.h"

namespace quorvia {

// The waveform's value (-64..+64) at a position: 0 sine, 1 ramp down, 2 the unipolar square
// (+64, then 0). The random waveform draws a fresh value (-64..+63) on every call; an
// unknown waveform number reads the sine.
int32_t itWaveValue(uint8_t waveform, uint8_t position, ItRandom& random);

// The vibrato offset in pitch units for a wave value and depth (0..15): Hxy goes
// wave x 4y / 64, the fine Uxy wave x y / 64; Old Effects doubles the depth and turns the
// direction round. Fractions are dropped toward minus infinity.
int32_t itVibratoUnits(int32_t wave, int32_t depth, bool fine, bool oldEffects);

// The tremolo offset of Rxy, wave x 4y / 128 in volume steps (0..64 scale), returned x256.
int32_t itTremolo256(int32_t wave, int32_t depth);

// The panbrello offset of Yxy, wave x y / 32 in panning steps (0..64 scale), returned x256.
int32_t itPanbrello256(int32_t wave, int32_t depth);

// The automatic vibrato of a sample (its autoVibrato fields), on kPitchUnitAutoVibrato: the
// state's sweep is the depth reached, x256. A new note starts from a zeroed state;
// portamento keeps it (the sweep survives).
//
// One tick: the depth grows by the sample's rate (autoVibratoSweep, in 1/256) up to its
// depth, the offset is read at the position, then the position moves on by the speed.
// Returns the offset in pitch units (wave x depth / 64, always a linear offset). A sample
// with a rate of 0 has no auto-vibrato at all: 0, and the state stays as it is.
int32_t itAutoVibratoStep(AutoVibratoState& state, const Sample& sample, ItRandom& random);

}  // namespace quorvia
