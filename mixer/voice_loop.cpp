/*
 * Writes a loop into a voice; a release writes the new loop first, then fits the voice's direction
 * and position to it.
 */
#include "mixer/voice_loop.h"

namespace quorvia {

void setVoiceLoop(Voice& voice, const VoiceLoop& loop, bool exactPingPong) {
    const uint32_t mode = loop.mode & kVoiceLoopMask;
    voice.loopStart = mode != 0 ? loop.start : 0;
    voice.loopEnd = loop.end;
    voice.flags = (voice.flags & ~(kVoiceLoopMask | kVoicePingPongExact | kVoiceLooped)) | mode;
    if (exactPingPong && mode == 2) voice.flags |= kVoicePingPongExact;
}

void releaseVoiceLoop(Voice& voice, const VoiceLoop& loop, bool exactPingPong) {
    setVoiceLoop(voice, loop, exactPingPong);
    const uint32_t mode = voice.flags & kVoiceLoopMask;
    // Comes before the early return, so a voice already short of the new end turns forward too.
    if (mode != 2) voice.flags &= ~kVoiceBackward;
    if (voice.position < voice.loopEnd) return;
    const int64_t length = int64_t{voice.loopEnd} - voice.loopStart;
    if (mode == 0 || length <= 0) {
        voice.flags &= ~kVoiceActive;
        return;
    }
    // With a loop of 2000..9000, position 9003 is 3 past: forward resumes at 2003, ping-pong at
    // 9000 - 1 - 3 = 8996, going backward.
    const int64_t past = int64_t{voice.position} - voice.loopEnd;
    if (mode == 1) {
        voice.position = static_cast<int32_t>(voice.loopStart + past % length);
    } else {
        voice.position = static_cast<int32_t>(voice.loopEnd - 1 - past % length);
        voice.flags |= kVoiceBackward;
    }
}

}  // namespace quorvia
