// The modulation waveforms of vibrato, tremolo, panbrello and a sample's auto-vibrato: a
// sine, a ramp and a square over one cycle, in two resolutions, and the scaling of a wave
// value by a depth with the rounding that goes with the resolution.
//
//   int32_t wave = waveValue(kFineWaveforms, WaveShape::Sine, 16);   // 24
//   int32_t units = scaleWave(kFineWaveforms, wave, 8 * 4, 6);       // 12: wave x 32 / 64
//
// Engines map their waveform numbers to a shape themselves (and keep any random waveform to
// themselves: it needs the engine's generator).
#pragma once

#include <cstdint>

namespace quorvia {

enum class WaveShape : uint8_t {
    Sine,
    Ramp,
    Square,
    // A ramp that spans the whole amplitude in each half, where Ramp may stop a step short.
    FullRamp,
};

// How scaleWave drops the fraction of a scaled value.
enum class WaveRounding : uint8_t {
    // The magnitude is scaled and the sign put back: -5.6 becomes -5, so both halves of a
    // cycle are mirror images.
    TowardZero,
    // An arithmetic shift of the signed value: -5.6 becomes -6.
    TowardMinusInfinity,
};

// One resolution of the three shapes.
struct WaveformSet {
    int steps;              // positions per cycle (a power of two); positions wrap at it
    int amplitude;          // the largest magnitude a shape reaches
    WaveRounding rounding;  // the rounding scaleWave uses with these values
    const int16_t* shapes[4];  // indexed by WaveShape, `steps` values each
};

// 64 steps of +-255, fractions toward zero. The sine rises from 0 to 255 and falls to -255
// in the second half; the ramp climbs 0..248 through the first half, falls to -255 at the
// middle and climbs again to -7 (the period rises, so the pitch falls, through each half);
// the square is +255 for the first half and -255 for the second. The full ramp climbs
// 0..255 (k x 255 / 31 at step k) and from -255 to 0 in the second half.
extern const WaveformSet kCoarseWaveforms;

// 256 steps of +-64, fractions toward minus infinity. The sine; the ramp falls from +64 to
// -64 over the cycle, its full amplitude, so it is the full ramp too; the square is +64
// for the first half and 0 for the second.
extern const WaveformSet kFineWaveforms;

// The shape's value at a position; any position wraps into the cycle.
inline int32_t waveValue(const WaveformSet& set, WaveShape shape, int position) {
    return set.shapes[static_cast<int>(shape)][position & (set.steps - 1)];
}

// wave x factor / 2^shift, the fraction dropped by the set's rounding.
inline int32_t scaleWave(const WaveformSet& set, int32_t wave, int32_t factor, int shift) {
    const int32_t scaled = wave * factor;
    if (set.rounding == WaveRounding::TowardMinusInfinity) return scaled >> shift;
    return scaled < 0 ? -(-scaled >> shift) : scaled >> shift;
}

}  // namespace quorvia
