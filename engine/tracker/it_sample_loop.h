// The loops of an Impulse Tracker sample as a voice plays them: the sustain loop while the
// key is held, the normal loop after the release (see mixer/voice_loop.h).
//
//   setVoiceLoop(voice, itHeldLoop(sample), true);         // note start
//   releaseVoiceLoop(voice, itReleasedLoop(sample), true); // key-off
#pragma once

#include "mixer/voice_loop.h"
#include "module/module.h"

namespace quorvia {

// The normal loop, or {0, length, 0} when the sample has none (or one that is empty or
// does not lie inside the sample).
VoiceLoop itReleasedLoop(const Sample& sample);

// The sustain loop when the sample has a usable one, else the normal loop.
VoiceLoop itHeldLoop(const Sample& sample);

}  // namespace quorvia
