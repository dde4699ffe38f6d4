/*
 * Fills either the voice or its pending slot, leaving a sounding voice's data and position
 * untouched.
 */
#include "engine/core/voice_start.h"

namespace quorvia {

Voice& startSound(Voice& voice, Voice& pending, bool sounding, const NewSound& sound) {
    Voice& target = sounding ? pending : voice;
    target.data = sound.data;
    target.position = sound.position;
    target.positionFrac = 0;
    target.flags = sound.flags;
    // Comes after the flags are assigned, which would otherwise wipe the loop mode.
    setVoiceLoop(target, sound.loop, sound.exactPingPong);
    if (sounding)
        voice.flags = (voice.flags & ~(kVoiceFadeIn | kVoiceNoteChange)) | kVoiceNoteChange;
    else
        voice.volumeLeft = voice.volumeRight = 0;
    return target;
}

}  // namespace quorvia
