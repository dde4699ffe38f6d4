/*
 * Scales a wave value by the depth reached so far and, separately, moves the sweep one tick on.
 * Both need the same rules, because state.sweep counts ticks under one sweep kind and holds depth
 * x256 under the other.
 */
#include "engine/core/auto_vibrato.h"

#include <algorithm>

namespace quorvia {

const AutoVibratoRules kPeriodAutoVibrato = {&kCoarseWaveforms, 2, 9, AutoVibratoSweep::TicksToFullDepth};
const AutoVibratoRules kPitchUnitAutoVibrato = {&kFineWaveforms, 0, 14, AutoVibratoSweep::DepthGrowsByRate};

int32_t autoVibratoOffset(const AutoVibratoRules& rules, const AutoVibrato& v, const AutoVibratoState& state,
                          int32_t wave) {
    const WaveformSet& waves = *rules.waves;
    // With fractions toward zero the magnitude is scaled and the half's sign put back last.
    const bool mirrored = waves.rounding == WaveRounding::TowardZero &&
                          ((state.position >> rules.positionShift) & (waves.steps / 2)) != 0;
    // The half is read from state.position, so moving the position between drawing the wave and
    // this call could flip the sign wrongly.
    if (mirrored) wave = -wave;
    if (v.inverted) wave = -wave;
    const int32_t depth = rules.sweep == AutoVibratoSweep::DepthGrowsByRate ? state.sweep : v.depth;
    int32_t offset = (wave * depth) >> rules.depthShift;
    // At tick 1 of a sweep of 4, an offset of 10 becomes 2 and -10 becomes -3, as the shift rounds
    // down.
    if (rules.sweep == AutoVibratoSweep::TicksToFullDepth && v.sweep != 0)
        offset = static_cast<int32_t>((static_cast<int64_t>(offset) * 65536 * state.sweep / v.sweep) >> 16);
    return mirrored ? -offset : offset;
}

void sweepAutoVibrato(const AutoVibratoRules& rules, const AutoVibrato& v, AutoVibratoState& state) {
    if (rules.sweep == AutoVibratoSweep::TicksToFullDepth) {
        if (state.sweep < v.sweep) ++state.sweep;
    } else {
        // With depth 16 and sweep 100, tick 41 stops at 4096, not 4100.
        state.sweep = std::min(state.sweep + v.sweep, v.depth * 256);
    }
}

}  // namespace quorvia
