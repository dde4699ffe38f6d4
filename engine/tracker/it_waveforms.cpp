/*
 * Reads a wave value from a waveform and scales it by a depth into pitch, volume or panning
 * offsets. Auto-vibrato shares that reading but keeps its position and reached depth in the
 * caller's state between ticks.
 */
#include "engine/tracker/it_waveforms.h"

#include "engine/core/waveforms.h"

namespace quorvia {

int32_t itWaveValue(uint8_t waveform, uint8_t position, ItRandom& random) {
    switch (waveform) {
    case kWaveRampDown: return waveValue(kFineWaveforms, WaveShape::Ramp, position);
    case kWaveSquare: return waveValue(kFineWaveforms, WaveShape::Square, position);
    // Ignores the position and advances the shared generator, so an extra call changes every later
    // random draw.
    case kWaveRandom: return random.below(128) - 64;
    default: return waveValue(kFineWaveforms, WaveShape::Sine, position);
    }
}

int32_t itVibratoUnits(int32_t wave, int32_t depth, bool fine, bool oldEffects) {
    // Depth 8 with old effects, not fine, gives 8 * 4 * -2 = -64, so wave 24 yields -24.
    return scaleWave(kFineWaveforms, wave, depth * (fine ? 1 : 4) * (oldEffects ? -2 : 1), 6);
}

int32_t itTremolo256(int32_t wave, int32_t depth) {
    // At most 64 * 15 * 8 = 7680, or 30 volume steps.
    return wave * depth * 8;  // wave x 4 depth / 128, times 256
}

int32_t itPanbrello256(int32_t wave, int32_t depth) {
    return wave * depth * 8;  // wave x depth / 32, times 256
}

int32_t itAutoVibratoStep(AutoVibratoState& state, const Sample& sample, ItRandom& random) {
    if (sample.autoVibratoSweep == 0) return 0;
    // The shape only matters to autoVibratoWave; the wave comes from itWaveValue, which
    // also draws the random one.
    const AutoVibrato v{WaveShape::Sine, false, sample.autoVibratoSpeed, sample.autoVibratoDepth,
                        sample.autoVibratoSweep};
    sweepAutoVibrato(kPitchUnitAutoVibrato, v, state);
    const int32_t wave = itWaveValue(sample.autoVibratoWaveform, state.position, random);
    const int32_t offset = autoVibratoOffset(kPitchUnitAutoVibrato, v, state, wave);
    // Moves last, so a zeroed state's first tick reads position 0.
    moveAutoVibrato(v, state);
    return offset;
}

}  // namespace quorvia
