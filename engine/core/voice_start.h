// The start of a new sound on a mixer voice, the same for every engine: a silent voice
// takes the sound at once; a sounding one gets it as its pending sound, which the mixer
// switches to after ramping the old sound out (kVoiceNoteChange), so no note starts with
// a click.
//
//   Voice& target = startSound(voice, pending, (voice.flags & kVoiceActive) != 0,
//                              {sample.data, offset, kVoiceActive | bits, loop, false});
//   if (&target == &voice) ... the sound starts at once
#pragma once

#include <cstdint>

#include "mixer/mixer.h"
#include "mixer/voice_loop.h"

namespace quorvia {

struct NewSound {
    const void* data = nullptr;
    int32_t position = 0;  // the frame the sound starts at
    uint32_t flags = 0;    // the voice's flags, the loop mode written over by `loop`
    VoiceLoop loop;
    bool exactPingPong = false;  // see setVoiceLoop
};

// Writes `sound` into `voice`, or, when the engine counts the voice as `sounding`, into
// `pending` with the voice marked for the note change. Returns the one written. A sound
// started at once begins its volume ramp from silence.
Voice& startSound(Voice& voice, Voice& pending, bool sounding, const NewSound& sound);

}  // namespace quorvia
