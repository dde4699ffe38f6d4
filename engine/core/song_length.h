// How long a song plays, found by running its sequencer without mixing.
#pragma once

#include <cstdint>

namespace quorvia {

class Module;

struct SongDuration {
    bool ends = false;          // false: still playing after the limit (or not playable)
    uint64_t subBlocks = 0;     // sub-blocks until the end of the one in which it ended
    uint64_t frames44100 = 0;   // the same in frames at 44100 Hz
    double seconds = 0.0;
};

// Plays the song once (no repeat) from its first order, as far as `maxSeconds`. The
// result is exact to the frame of what rendering the song produces at any of the rates.
SongDuration measureSongDuration(const Module& module, double maxSeconds = 7200.0);

}  // namespace quorvia
