// Provisional voice mixing: one straightforward loop for all four routines.
#include "mixer/mixer.h"

#include <algorithm>

namespace quorvia {
namespace {

void mixSimple(Mixer& mixer, int numChannels, int32_t* out, int frames) {
    for (int v = 0; v < numChannels && v < mixer.numVoices; ++v) {
        Voice& voice = mixer.voices[v];
        if (!(voice.flags & VoiceActive) || !voice.data) continue;
        int32_t left = (std::min(255 - voice.panning, 128) * voice.volume) >> 1;
        int32_t right = (std::min(voice.panning, 128) * voice.volume) >> 1;
        for (int f = 0; f < frames; ++f) {
            int32_t s = (voice.flags & Voice16Bit) ? static_cast<const int16_t*>(voice.data)[voice.position]
                                                   : static_cast<const int8_t*>(voice.data)[voice.position] * 256;
            out[2 * f] += (s * left) >> 15;
            out[2 * f + 1] += (s * right) >> 15;
            uint32_t frac = static_cast<uint32_t>(voice.positionFrac) + static_cast<uint32_t>(voice.step);
            voice.position += static_cast<int32_t>(frac >> 16);
            voice.positionFrac = static_cast<int32_t>(frac & 0xFFFF);
            if (voice.position >= voice.loopEnd) {
                if ((voice.flags & VoiceLoopMask) == 0 || voice.loopEnd <= voice.loopStart) {
                    voice.flags &= ~VoiceActive;
                    break;
                }
                int32_t len = voice.loopEnd - voice.loopStart;
                voice.position = voice.loopStart + (voice.position - voice.loopStart) % len;
            }
        }
    }
}

}  // namespace

void mixPlain(Mixer& m, int n, int32_t* out, int frames) { mixSimple(m, n, out, frames); }
void mixRamped(Mixer& m, int n, int32_t* out, int frames) { mixSimple(m, n, out, frames); }
void mixInterpolated(Mixer& m, int n, int32_t* out, int frames) { mixSimple(m, n, out, frames); }
void mixInterpolatedRamped(Mixer& m, int n, int32_t* out, int frames) { mixSimple(m, n, out, frames); }

}  // namespace quorvia
