// The loop a voice plays, set when a note starts and changed while it sounds: a sample with
// a sustain loop plays that loop while its key is held and its normal loop (or on to its
// end) after the release.
//
//   setVoiceLoop(voice, {0, 5000, 1}, false);          // forward loop over frames 0..4999
//   ...key released:
//   releaseVoiceLoop(voice, {2000, 9000, 2}, true);    // on into a ping-pong loop
#pragma once

#include <cstdint>

#include "mixer/mixer.h"

namespace quorvia {

// A loop as a voice plays it. Mode 0 plays on to `end` (the sample length) and stops.
struct VoiceLoop {
    int32_t start = 0;
    int32_t end = 0;    // exclusive
    uint32_t mode = 0;  // 0 none, 1 forward, 2 ping-pong
};

// Writes a loop into a voice: loopStart, loopEnd and the loop mode bits, and the exact
// ping-pong flag (kVoicePingPongExact) when `exactPingPong` is set and the loop is a
// ping-pong one. Position and direction stay.
void setVoiceLoop(Voice& voice, const VoiceLoop& loop, bool exactPingPong);

// Leaves the loop a voice plays for `loop`, at once and from where the voice is: a position
// at or past the new loop's end wraps into it (forward), turns back at its end (ping-pong)
// or, without a loop, stops the voice. A voice playing backward keeps on backward only
// into a ping-pong loop; otherwise it goes forward from where it is.
void releaseVoiceLoop(Voice& voice, const VoiceLoop& loop, bool exactPingPong);

}  // namespace quorvia
