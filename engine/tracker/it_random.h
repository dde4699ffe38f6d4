// A small seeded random generator for Impulse Tracker playback: volume and panning swing
// and the random vibrato, tremolo and panbrello waveforms draw from it. The same seed gives
// the same sequence on every run and machine, so a render is reproducible.
//
//   ItRandom random;               // the default seed
//   random.symmetric(16);          // uniform in -16..+16
//   random.seed(7);                // start a new, again fixed, sequence
#pragma once

#include <cstdint>

namespace quorvia {

class ItRandom {
public:
    static constexpr uint32_t kDefaultSeed = 0x12345678u;

    explicit ItRandom(uint32_t seed = kDefaultSeed) { this->seed(seed); }

    // A seed of 0 (which the generator could never leave) is replaced by the default one.
    void seed(uint32_t seed) { state_ = seed != 0 ? seed : kDefaultSeed; }

    // The next 32 random bits (xorshift32, then a multiplicative scramble of its output).
    uint32_t next();

    // Uniform in 0..n-1; 0 for n below 1.
    int32_t below(int32_t n);

    // Uniform in -magnitude..+magnitude, both ends included; 0 for a magnitude below 1.
    int32_t symmetric(int32_t magnitude);

private:
    uint32_t state_ = kDefaultSeed;
};

}  // namespace quorvia
