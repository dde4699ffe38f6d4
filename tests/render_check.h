// Plays a loaded song once, through the replay engine and the mixer, into an output that
// discards the sound: for checking that real songs play to their end without reading
// outside their data (run under the sanitizers).
#pragma once

#include <cstdint>

#include "engine/core/playback_rules.h"

namespace quorvia {
class Module;
}

namespace quorvia::test {

struct RenderResult {
    int startResult = 0;
    bool ended = false;  // false: still playing at the limit
    int64_t frames = 0;
};

// Renders at `sampleRate` for at most `maxSeconds` of sound, from `startOrder`.
RenderResult renderOnce(const Module& module, int sampleRate = 11025, double maxSeconds = 1200.0, int startOrder = 0,
                        PlaybackRules rules = kDefaultPlaybackRules);

}  // namespace quorvia::test
