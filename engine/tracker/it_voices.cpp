// Impulse Tracker songs: every tick, each channel hands its pitch and volume to its
// foreground voice, and every voice of the pool -- foreground or background -- steps its
// envelopes, fadeout and auto-vibrato and gives the mixer its step, volume, panning and
// filter.
//
// Volume: note x sample (after swing) x instrument x channel x global x envelope x fade,
// scaled to 0..128, then the song's mixing volume and the user's master volume. Sample mode
// leaves out instrument, envelope and fade.
#include <algorithm>

#include "engine/tracker/it_engine.h"
#include "engine/tracker/it_pitch.h"
#include "engine/core/player.h"
#include "module/pattern_cell.h"

namespace quorvia {
namespace {

// The highest voice volume the engine gives the mixer: twice the other formats' 508, as
// the linear pan law halves the gain of a centred voice.
constexpr int64_t kMaxVoiceVolume = 2 * 508;
// A full envelope value (64 in 1/256).
constexpr int32_t kFullEnvelope = 64 * 256;

}  // namespace

void ItEngine::updateVoices() {
    const bool linear = (m_.flags & kModuleLinearFrequencies) != 0;
    glideFrames_ = static_cast<int32_t>(int64_t{p_.rules().gainGlideMicroseconds} * p_.sampleRate() / 1000000);
    for (int i = 0; i < p_.patternChannels(); ++i) {
        ItChannel& c = channels_[i];
        if (c.voice >= 0 && voices_[c.voice].inUse) {
            ItVoice& v = voices_[c.voice];
            int32_t volume = c.volume * 256 + tremolo256_[i];
            if (c.effect == fx::kTremor && c.tremorOff) volume = 0;
            v.volume256 = std::clamp<int32_t>(volume, 0, 64 * 256);
            v.channelVolume = c.channelVolume;
            uint32_t f = c.frequency;
            if (arpeggioUnits_[i]) f = itShiftLinear(f, arpeggioUnits_[i]);
            if (vibratoUnits_[i]) f = itVibratoFrequency(f, vibratoUnits_[i], linear);
            v.frequency = f;
        }
        vibratoUnits_[i] = 0;
        tremolo256_[i] = 0;
    }
    for (int k = 0; k < highestVoice_; ++k) updateVoice(k);
}

void ItEngine::updateVoice(int k) {
    ItVoice& v = voices_[k];
    Voice& mv = p_.voice(k);
    mv.glideFrames = glideFrames_;
    if (!v.inUse) {
        // A freed voice is switched off once the mixer has ramped it out.
        if ((mv.flags & kVoiceActive) && !(mv.flags & (kVoiceNoteChange | kVoiceFadeIn)) && mv.volumeLeft == 0 &&
            mv.volumeRight == 0)
            mv.flags &= ~kVoiceActive;
        mv.volume = 0;
        return;
    }
    if (!voiceSounds(k)) {
        releaseVoice(k);  // the sample has ended
        return;
    }
    const bool instrumentMode = (m_.flags & kModuleInstrumentMode) != 0;
    const Instrument* ins = instrumentOf(v.instrument);
    const Sample& s = m_.samples[v.sample];

    int32_t volumeEnvelope = kFullEnvelope;
    int32_t panningEnvelope = 0;
    int32_t pitchEnvelope = 0;
    bool pitchOn = false, filterOn = false;
    if (ins) {
        if (ins->volumeEnvelope.isOn()) {
            volumeEnvelope = itEnvelopeStep(ins->volumeEnvelope, v.volumeEnvelope, v.keyOff);
            switch (itVolumeEnvelopeEnd(ins->volumeEnvelope, v.volumeEnvelope)) {
            case ItVolumeEnvelopeEnd::Stop: releaseVoice(k); return;
            case ItVolumeEnvelopeEnd::Fade: v.fade.fading = true; break;
            default: break;
            }
        }
        if (ins->panningEnvelope.isOn()) panningEnvelope = itEnvelopeStep(ins->panningEnvelope, v.panningEnvelope, v.keyOff);
        if (ins->pitchEnvelope.isOn()) {
            pitchEnvelope = itEnvelopeStep(ins->pitchEnvelope, v.pitchEnvelope, v.keyOff);
            if (ins->pitchEnvelope.flags & kNodeEnvelopeFilter) filterOn = true;
            else pitchOn = true;
        }
        if (v.fade.fading && !itFadeStep(v.fade, ins->fadeout)) {
            releaseVoice(k);
            return;
        }
    }

    // Volume.
    const int64_t master = p_.masterVolume();
    const int64_t mixing = m_.mixingVolume;
    int64_t volume;
    if (instrumentMode && ins) {
        int64_t product = int64_t{v.volume256} * v.sampleVolume * ins->globalVolume * v.channelVolume;
        product = (product * volumeEnvelope) >> 14;  // envelope 0..64 as 0..1
        product = (product * v.fade.counter) >> 10;
        // product: 0..2^33 for 0..1; with the global volume 0..2^40 for 0..128; to 0..1024,
        // the mixing volume and the master.
        if (v.foreground) channels_[v.channel].lastVoiceVolume = static_cast<int32_t>(product >> 13);
        volume = (product * globalVolume_ * mixing * master) >> (33 - 3 + 7 + 8);
    } else {
        const int64_t product = int64_t{v.volume256} * v.sampleVolume * v.channelVolume;
        if (v.foreground) channels_[v.channel].lastVoiceVolume = static_cast<int32_t>(product >> 6);
        volume = (product * globalVolume_ * mixing * master) >> (26 - 3 + 7 + 8);
    }
    mv.volume = static_cast<int32_t>(std::clamp<int64_t>(volume, 0, kMaxVoiceVolume));
    v.finalVolume = mv.volume;

    // Panning, by the tracker's linear law; surround plays the right side inverted.
    int32_t pan = 32;
    const bool surround = v.surround && !(m_.flags & kModuleMono);
    if (!(m_.flags & kModuleMono) && !v.surround) {
        pan = v.panning;
        if (v.foreground) pan += channels_[v.channel].panbrelloOffset / 256;
        pan = std::clamp<int32_t>(pan, 0, 64);
        if (ins && ins->panningEnvelope.isOn()) pan = itEnvelopePan(pan, panningEnvelope);
        v.shownPanning = pan;
        pan = 32 + (pan - 32) * m_.separation / 128;
    }
    mv.panning = separatedPanning(std::min<int32_t>(pan * 4, 255),
                                  p_.stereoSeparation());

    // Pitch.
    uint32_t f = v.frequency;
    if (pitchOn) f = itShiftLinear(f, itEnvelopePitchUnits(pitchEnvelope));
    if (const int32_t units = itAutoVibratoStep(v.autoVibrato, s, random_)) f = itShiftLinear(f, units);
    itSetVoiceStep(mv, f, p_.sampleRate());

    const bool hold = v.holdFilter;
    v.holdFilter = false;
    // Filter: the envelope scales the cutoff; a change can switch filtering on, never off.
    int32_t cutoff = v.cutoff * kFilterCutoffOne;
    if (filterOn) cutoff = itEnvelopeCutoff(v.cutoff, pitchEnvelope);
    if (!v.filtered && (cutoff < kFilterCutoffMax || v.resonance > 0)) {
        v.filtered = true;
        v.filterReset = true;
    }
    // While a new sound waits to replace the old one, the settings go with the new sound:
    // the old one fades out through its own filter, whose history would ring on other
    // coefficients.
    const bool pending = (mv.flags & (kVoiceNoteChange | kVoiceFadeIn)) != 0;
    Voice& sound = pending ? p_.pendingVoice(k) : mv;
    // A filter envelope that brings the cutoff to its top without resonance leaves the
    // low-pass where it was (a Zxx of 7F sets the full cutoff's low-pass).
    if (!hold && (!filterOn || cutoff < kFilterCutoffMax || v.resonance > 0)) {
        sound.filter.cutoff = std::clamp<int32_t>(cutoff, 0, kFilterCutoffMax);
        sound.filter.resonance = std::clamp<int32_t>(v.resonance, 0, kFilterResonanceMax);
    }
    for (Voice* each : {&mv, &sound}) {
        each->flags |= kVoicePanLinear;
        each->flags = surround ? each->flags | kVoiceSurround : each->flags & ~kVoiceSurround;
    }
    if (v.filtered || hold) {
        if (!(sound.flags & kVoiceFiltered) && !pending) clearFilterHistory(mv.filter);
        sound.flags |= kVoiceFiltered;
    } else {
        sound.flags &= ~kVoiceFiltered;
    }
    if (v.filterReset && !pending && !hold) clearFilterHistory(mv.filter);
    v.filterReset = false;
}

}  // namespace quorvia
