// How long a song plays, found by running its sequencer without mixing.
#pragma once

#include <cstdint>

#include "engine/core/playback_rules.h"

namespace quorvia {

class Module;

struct SongDuration {
    bool ends = false;          // false: still playing after the limit (or not playable)
    uint64_t subBlocks = 0;     // sub-blocks until the end of the one in which it ended
    uint64_t frames44100 = 0;   // the same in frames at 44100 Hz
    double seconds = 0.0;
};

// Plays the song once (no repeat) from its first order under `rules`, as far as
// `maxSeconds` (see song_walk.h). Under the sub-block clock the result is exact to the
// frame of what rendering the song produces at any rate; under the exact clock, to the
// frame at 44100 Hz and within a frame at the others.
SongDuration measureSongDuration(const Module& module, double maxSeconds, PlaybackRules rules);

}  // namespace quorvia
