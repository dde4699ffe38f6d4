// A sample's automatic vibrato: a waveform read at a position that moves by the speed on
// every tick, its depth reaching the full value over the sweep after a note starts. The
// rules say which waveforms it reads, at what scale, and how the sweep works.
//
//   AutoVibrato v{WaveShape::Sine, false, 8, 16, 0};
//   AutoVibratoState state;                       // a new note starts from zero
//   int32_t offset = autoVibratoOffset(kPeriodAutoVibrato, v, state,
//                                      autoVibratoWave(kPeriodAutoVibrato, v, state));
//   moveAutoVibrato(v, state);
//   sweepAutoVibrato(kPeriodAutoVibrato, v, state);
#pragma once

#include <cstdint>

#include "engine/core/waveforms.h"

namespace quorvia {

// How the depth reaches its full value after a note starts.
enum class AutoVibratoSweep : uint8_t {
    // The state counts the ticks up to the sweep; the offset is scaled by ticks / sweep
    // (a sweep of 0: full depth at once).
    TicksToFullDepth,
    // The state holds the depth reached, x256, which grows by the sweep on every tick up to
    // the full depth (a sweep of 0: the depth never grows).
    DepthGrowsByRate,
};

struct AutoVibratoRules {
    const WaveformSet* waves;
    int positionShift;  // the position (256 a cycle) shifted right by this is the wave's step
    int depthShift;     // the offset is wave x depth >> depthShift (before the sweep's share)
    AutoVibratoSweep sweep;
};

// Periods on the coarse waves: wave x depth / 512 counted in ticks to the full depth. The
// magnitude is scaled and the half's sign put back; an inverted wave is scaled as a
// negative value, so its fractions drop toward minus infinity in the first half.
extern const AutoVibratoRules kPeriodAutoVibrato;
// Pitch units (1/64 semitone) on the fine waves: wave x depth / 64, the depth growing by
// the rate in 1/256 steps; fractions toward minus infinity.
extern const AutoVibratoRules kPitchUnitAutoVibrato;

// A sample's auto-vibrato, as a note starts it.
struct AutoVibrato {
    WaveShape shape = WaveShape::Sine;
    bool inverted = false;  // the wave turned upside down
    uint8_t speed = 0;      // position step per tick
    uint8_t depth = 0;
    uint8_t sweep = 0;
};

struct AutoVibratoState {
    uint8_t position = 0;
    int32_t sweep = 0;  // ticks counted or depth reached x256, by the rules' sweep
};

// The wave's value at the state's position.
inline int32_t autoVibratoWave(const AutoVibratoRules& rules, const AutoVibrato& v, const AutoVibratoState& state) {
    return waveValue(*rules.waves, v.shape, state.position >> rules.positionShift);
}

// The offset for a wave value (autoVibratoWave's, or one the engine draws itself).
int32_t autoVibratoOffset(const AutoVibratoRules& rules, const AutoVibrato& v, const AutoVibratoState& state,
                          int32_t wave);

inline void moveAutoVibrato(const AutoVibrato& v, AutoVibratoState& state) {
    state.position = static_cast<uint8_t>(state.position + v.speed);
}

// One tick of the sweep.
void sweepAutoVibrato(const AutoVibratoRules& rules, const AutoVibrato& v, AutoVibratoState& state);

}  // namespace quorvia
