#include "engine/tracker/it_waveforms.h"

#include <algorithm>

#include "engine/core/waveforms.h"

namespace quorvia {

int32_t itWaveValue(uint8_t waveform, uint8_t position, ItRandom& random) {
    switch (waveform) {
    case kWaveRampDown: return waveValue(kFineWaveforms, WaveShape::Ramp, position);
    case kWaveSquare: return waveValue(kFineWaveforms, WaveShape::Square, position);
    case kWaveRandom: return random.below(128) - 64;
    default: return waveValue(kFineWaveforms, WaveShape::Sine, position);
    }
}

int32_t itVibratoUnits(int32_t wave, int32_t depth, bool fine, bool oldEffects) {
    return scaleWave(kFineWaveforms, wave, depth * (fine ? 1 : 4) * (oldEffects ? -2 : 1), 6);
}

int32_t itTremolo256(int32_t wave, int32_t depth) {
    return wave * depth * 8;  // wave x 4 depth / 128, times 256
}

int32_t itPanbrello256(int32_t wave, int32_t depth) {
    return wave * depth * 8;  // wave x depth / 32, times 256
}

int32_t itAutoVibratoStep(ItAutoVibrato& state, const Sample& sample, ItRandom& random) {
    if (sample.autoVibratoSweep == 0) return 0;
    const int32_t full = sample.autoVibratoDepth * 256;
    state.depth256 = std::min(state.depth256 + sample.autoVibratoSweep, full);
    const int32_t wave = itWaveValue(sample.autoVibratoWaveform, state.position, random);
    state.position = static_cast<uint8_t>(state.position + sample.autoVibratoSpeed);
    return scaleWave(kFineWaveforms, wave, state.depth256, 14);  // wave x depth / 64, depth in 1/256
}

}  // namespace quorvia
