// Impulse Tracker songs: a cell's note and instrument -- the keyboard, tone portamento,
// note off, cut and fade, the new-note action that sends the old voice to the background,
// the duplicate check, and the voice pool.
#include <algorithm>

#include "engine/tracker/it_engine.h"
#include "engine/tracker/it_pitch.h"
#include "engine/core/player.h"
#include "engine/core/voice_start.h"
#include "engine/tracker/it_sample_loop.h"
#include "module/pattern_cell.h"

namespace quorvia {
namespace {

bool hasTonePorta(const ItChannel& c) {
    return c.effect == fx::kTonePorta || c.effect == fx::kTonePortaVolSlide ||
           c.volumeCommand == fx::kItVolumeTonePorta;
}

}  // namespace

bool ItEngine::voiceSounds(int k) const {
    if (k < 0 || !voices_[k].inUse) return false;
    const uint32_t flags = p_.voice(k).flags;
    return (flags & (kVoiceActive | kVoiceNoteChange | kVoiceFadeIn)) != 0;
}

const Instrument* ItEngine::instrumentOf(int number) const {
    if (!(m_.flags & kModuleInstrumentMode) || number < 1 || number > m_.numInstruments) return nullptr;
    return &m_.instruments[number - 1];
}

// The sample and the note a pattern note plays with an instrument (or a sample in sample
// mode); false when the keyboard slot or the number names nothing.
bool ItEngine::resolveNote(int number, int note, int& sample, int& played) const {
    if (note < kNoteFirst || note > kNoteLast) return false;
    if (m_.flags & kModuleInstrumentMode) {
        const Instrument* ins = instrumentOf(number);
        if (!ins) return false;
        const KeyboardSlot& slot = ins->keyboard[note - 1];
        if (slot.sample == 0 || slot.sample > m_.numSamples) return false;
        sample = slot.sample - 1;
        played = slot.note >= kNoteFirst && slot.note <= kNoteLast ? slot.note : note;
        return true;
    }
    if (number < 1 || number > m_.numSamples) return false;
    sample = number - 1;
    played = note;
    return true;
}

void ItEngine::processNotes(int i) {
    ItChannel& c = channels_[i];
    if (c.muted) return;
    const bool instrumentMode = (m_.flags & kModuleInstrumentMode) != 0;
    const bool oldEffects = (m_.flags & kModuleOldEffects) != 0;
    const bool compatibleGxx = (m_.flags & kModuleCompatibleGxx) != 0;
    const int note = c.cellNote;
    int number = c.cellInstrument;
    const bool porta = hasTonePorta(c);
    const int limit = instrumentMode ? m_.numInstruments : m_.numSamples;
    if (number > limit) {
        // Sample mode cuts what plays. In instrument mode the note that plays goes on; the
        // channel keeps the number, so a note beside it or after it without a number of its
        // own plays nothing.
        if (!instrumentMode) {
            cutVoice(c.voice);
            return;
        }
        c.instrument = number;
        number = 0;
        if (note >= kNoteFirst && note <= kNoteLast) return;
    }
    const int fg = voiceSounds(c.voice) ? c.voice : -1;

    if (note >= kNoteFirst && note <= kNoteLast) {
        if (number) c.instrument = number;
        int sample = 0, played = 0;
        if (!resolveNote(c.instrument, note, sample, played)) {
            // A key naming a sample the song does not have plays silence: the sounding note
            // stops, even beside a portamento.
            const Instrument* ins = instrumentOf(c.instrument);
            if (ins && ins->keyboard[note - 1].missingSample) cutVoice(fg);
            return;
        }
        const Sample& s = m_.samples[sample];
        c.patternNote = static_cast<uint8_t>(note);
        c.note = static_cast<uint8_t>(played);
        c.cutByNote = false;
        if (number) c.volume = s.defaultVolume;
        const Instrument* ins = instrumentOf(c.instrument);
        if (ins && !porta) {
            if (ins->usesFilterCutoff) c.cutoff = ins->filterCutoff;
            if (ins->usesFilterResonance) c.resonance = ins->filterResonance;
        }
        if (porta && fg >= 0) {
            ItVoice& v = voices_[fg];
            uint32_t c5 = s.c5Speed;
            if (sample != v.sample) {
                if (compatibleGxx || !number) {
                    // The sounding sample slides on: under Compatible Gxx always, else when
                    // the cell names no instrument.
                    c5 = m_.samples[v.sample].c5Speed;
                } else {
                    // The new sample starts from its beginning at the sliding pitch, with
                    // its own global volume; a released note plays its released loops.
                    v.sample = sample;
                    v.instrument = c.instrument;
                    v.sampleVolume = s.globalVolume;
                    if (!instrumentMode) applyFilterAtTrigger(v, c);
                    startSample(fg, 0);
                }
            }
            c.portaTarget = itNoteFrequency(played - 1, c5);
            c.portaActive = true;
            v.patternNote = c.patternNote;
            v.note = c.note;
            // Compatible Gxx: the slide takes the note back from a key-off, and an instrument
            // number restarts the envelopes. Without it an instrument number takes the note
            // back (after the sample above started by the old key state), envelopes running on.
            if (compatibleGxx && number && ins) restartEnvelopes(v, ins);
            if ((compatibleGxx || (number && ins)) && v.keyOff) {
                v.keyOff = false;
                v.fade = ItFade{};
            }
            if (number) v.newNoteAction = ins ? ins->newNoteAction : kNewNoteCut;
            if (c.effect == fx::kSampleOffset) startSample(fg, sampleOffset(i));
            return;
        }
        triggerNote(i, sample);
        return;
    }

    if (note == kNoteKeyOff) {
        if (fg >= 0) noteOff(voices_[fg]);
    } else if (note == kNoteCut) {
        cutVoice(fg);
        c.cutByNote = true;
    } else if (note == kNoteFade) {
        if (fg >= 0 && instrumentMode) startFade(voices_[fg]);
        // The note ends where the fade runs out, for good as after a cut.
        if (fg >= 0 && instrumentMode) c.cutByNote = true;
    }

    if (number) {
        // An instrument number alone: the volume of the sample it plays; another
        // instrument than the sounding one starts its sample from the beginning.
        const int previous = c.instrument;
        c.instrument = number;
        int sample = 0, played = 0;
        const int last = c.patternNote ? c.patternNote : kNoteFirst;
        if (!resolveNote(number, last, sample, played)) return;
        c.volume = m_.samples[sample].defaultVolume;
        if (fg < 0) {
            // A note that stopped (cut by SCx, or at its end) starts again from the
            // instrument number, also beside a tone portamento, unless a note cut or a note
            // fade in the pattern ended it.
            if (c.patternNote && !c.cutByNote && note == kNoteNone) {
                c.note = static_cast<uint8_t>(played);
                triggerNote(i, sample);
            }
            return;
        }
        ItVoice& v = voices_[fg];
        const Instrument* ins = instrumentOf(number);
        if (number != previous || sample != v.sample) {
            v.instrument = number;
            v.sample = sample;
            v.sampleVolume = m_.samples[sample].globalVolume;
            startSample(fg, 0);
            // Another instrument brings its own envelopes, from their start.
            if (number != previous && ins) restartEnvelopes(v, ins);
        }
        bool restart = false;
        if (oldEffects && compatibleGxx)
            restart = true;
        else if (oldEffects)
            restart = !porta;
        else if (compatibleGxx)
            restart = porta;
        if (restart && ins) {
            restartEnvelopes(v, ins);
            // Not beside a slide, the envelopes start again held by their sustain loops: the
            // key-off no longer holds for them (the sample keeps the loops it plays), while
            // a fade runs on.
            if (!porta) v.keyOff = false;
        }
    }
}

void ItEngine::restartEnvelopes(ItVoice& v, const Instrument* ins) {
    v.volumeEnvelope = itEnvelopeStart(ins->volumeEnvelope, nullptr);
    v.panningEnvelope = itEnvelopeStart(ins->panningEnvelope, nullptr);
    v.pitchEnvelope = itEnvelopeStart(ins->pitchEnvelope, nullptr);
}

uint32_t ItEngine::sampleOffset(int i) {
    ItChannel& c = channels_[i];
    if (c.operand) c.offsetMemory = c.operand;
    c.lastOffset = c.operand;
    return static_cast<uint32_t>(c.highOffset) * 65536u + static_cast<uint32_t>(c.offsetMemory) * 256u;
}

void ItEngine::triggerNote(int i, int sample) {
    ItChannel& c = channels_[i];
    const bool instrumentMode = (m_.flags & kModuleInstrumentMode) != 0;
    const Instrument* ins = instrumentOf(c.instrument);
    const Sample& s = m_.samples[sample];
    int k = -1;
    // What the previous note leaves for envelope carry: its envelopes while it sounds.
    ItEnvelopeState carried[3];
    bool carry = false;
    const int old = voiceSounds(c.voice) ? c.voice : -1;
    if (old >= 0) {
        ItVoice& o = voices_[old];
        carry = true;
        carried[0] = o.volumeEnvelope;
        carried[1] = o.panningEnvelope;
        carried[2] = o.pitchEnvelope;
        if (!instrumentMode || o.newNoteAction == kNewNoteCut) {
            k = old;
        } else {
            backgroundVoice(old, o.newNoteAction);
        }
    }
    c.voice = -1;
    if (ins && ins->duplicateCheckType != kDuplicateCheckOff) duplicateCheck(i, *ins, sample, k);
    if (k < 0) k = allocateVoice();
    if (k < 0) return;  // every voice is busy in the foreground: the note is not played

    ItVoice& v = voices_[k];
    v = ItVoice{};
    v.inUse = true;
    v.foreground = true;
    v.channel = static_cast<uint8_t>(i);
    v.instrument = c.instrument;
    v.sample = sample;
    v.patternNote = c.patternNote;
    v.note = c.note;
    v.volume256 = c.volume * 256;
    v.channelVolume = c.channelVolume;
    v.started = ++notesStarted_;
    v.newNoteAction = ins ? ins->newNoteAction : kNewNoteCut;
    v.frequency = itNoteFrequency(c.note - 1, s.c5Speed);

    // Sample global volume, with the instrument's volume swing.
    int32_t sv = s.globalVolume;
    if (ins && ins->randomVolume) {
        const int32_t r = random_.symmetric(1000);
        sv = std::clamp<int32_t>(sv * (100000 + r * ins->randomVolume) / 100000, 0, 64);
    }
    v.sampleVolume = sv;

    // Panning: the channel's, replaced by the instrument's and then the sample's default,
    // spread by the pitch-pan separation and the swing.
    int32_t pan = c.panning;
    bool surround = c.surround;
    if (ins && ins->usesDefaultPanning) {
        pan = ins->defaultPanning;
        surround = false;
    }
    if (s.usesDefaultPanning) {
        pan = s.defaultPanning;
        surround = false;
    }
    if (ins && instrumentMode) {
        pan += (static_cast<int32_t>(c.note) - ins->pitchPanCentre) * ins->pitchPanSeparation / 8;
        if (ins->randomPanning && !surround) pan += random_.symmetric(ins->randomPanning);
    }
    v.panning = std::clamp<int32_t>(pan, 0, 64);
    v.surround = surround;

    if (ins) {
        v.volumeEnvelope = itEnvelopeStart(ins->volumeEnvelope, carry ? &carried[0] : nullptr);
        v.panningEnvelope = itEnvelopeStart(ins->panningEnvelope, carry ? &carried[1] : nullptr);
        v.pitchEnvelope = itEnvelopeStart(ins->pitchEnvelope, carry ? &carried[2] : nullptr);
    }
    applyFilterAtTrigger(v, c);

    c.voice = k;
    triggeredThisRow_[i] = true;
    c.sample = sample;
    c.frequency = v.frequency;
    c.portaActive = false;
    c.vibratoPosition = 0;
    c.panbrelloOffset = 0;
    c.tremorCounter = -1;  // the tremor starts afresh, with its on ticks
    c.tremorOff = false;
    c.retrigCounter = 0;
    highestVoice_ = std::max(highestVoice_, k + 1);
    // A note on a row's first tick whose instrument has a filter envelope, taking over a voice
    // that still sounds through a filter, plays that first tick through the old filter (its
    // settings and history) and takes its own from the next: so the recordings show it. A
    // note without a filter of its own takes it at once.
    const Voice& replaced = p_.voice(k);
    v.holdFilter = rowTick_ == 0 && v.filtered && ins && ins->pitchEnvelope.isOn() &&
                   (ins->pitchEnvelope.flags & kNodeEnvelopeFilter) && (replaced.flags & kVoiceActive) &&
                   (replaced.flags & kVoiceFiltered);
    startSample(k, c.effect == fx::kSampleOffset ? sampleOffset(i) : 0);
}

void ItEngine::applyFilterAtTrigger(ItVoice& v, const ItChannel& c) {
    v.cutoff = c.cutoff;
    v.resonance = c.resonance;
    v.filtered = c.cutoff < 127 || c.resonance > 0;
    v.filterReset = true;
    if (!v.filtered) v.holdFilter = false;  // a Zxx beside the note that switches it off
}

int ItEngine::allocateVoice() {
    // A free voice that has fallen silent first, then one whose old sound still dies away.
    for (int k = 0; k < kItVoices; ++k)
        if (!voices_[k].inUse && !(p_.voice(k).flags & kVoiceActive)) return k;
    for (int k = 0; k < kItVoices; ++k)
        if (!voices_[k].inUse && !(p_.voice(k).flags & (kVoiceNoteChange | kVoiceFadeIn))) return k;
    // Full: the quietest background voice, the oldest of equals.
    int best = -1;
    for (int k = 0; k < kItVoices; ++k) {
        const ItVoice& v = voices_[k];
        if (v.foreground) continue;
        if (best < 0 || v.finalVolume < voices_[best].finalVolume ||
            (v.finalVolume == voices_[best].finalVolume && v.started < voices_[best].started))
            best = k;
    }
    if (best >= 0) releaseVoice(best);
    return best;
}

void ItEngine::backgroundVoice(int k, int action) {
    ItVoice& v = voices_[k];
    v.foreground = false;
    switch (action) {
    case kNewNoteCut: releaseVoice(k); return;
    case kNewNoteOff: noteOff(v); break;
    case kNewNoteFade: startFade(v); break;
    default: break;  // continue
    }
    if (v.finalVolume == 0) releaseVoice(k);
}

void ItEngine::duplicateCheck(int i, const Instrument& ins, int sample, int except) {
    const ItChannel& c = channels_[i];
    for (int k = 0; k < highestVoice_; ++k) {
        ItVoice& v = voices_[k];
        if (k == except || !v.inUse || v.channel != i || v.instrument != c.instrument) continue;
        bool same = false;
        switch (ins.duplicateCheckType) {
        case kDuplicateCheckNote: same = v.patternNote == c.patternNote; break;
        case kDuplicateCheckSample: same = v.sample == sample; break;
        case kDuplicateCheckInstrument: same = true; break;
        default: break;
        }
        if (!same) continue;
        switch (ins.duplicateCheckAction) {
        case kDuplicateActionCut: releaseVoice(k); break;
        case kDuplicateActionOff: noteOff(v); break;
        case kDuplicateActionFade: startFade(v); break;
        default: break;
        }
    }
}

void ItEngine::noteOff(ItVoice& v) {
    if (!v.inUse || v.keyOff) return;
    v.keyOff = true;
    const int k = static_cast<int>(&v - voices_);
    const VoiceLoop loop = itReleasedLoop(m_.samples[v.sample]);
    releaseVoiceLoop(p_.voice(k), loop, true);
    if (p_.voice(k).flags & (kVoiceNoteChange | kVoiceFadeIn)) releaseVoiceLoop(p_.pendingVoice(k), loop, true);
    // With Old Effects a note-off never fades the sample.
    const Instrument* ins = instrumentOf(v.instrument);
    if (ins && !(m_.flags & kModuleOldEffects) && itKeyOffStartsFade(ins->volumeEnvelope)) startFade(v);
}

void ItEngine::startFade(ItVoice& v) {
    if (v.inUse && (m_.flags & kModuleInstrumentMode)) v.fade.fading = true;
}

void ItEngine::cutVoice(int k) {
    if (k < 0) return;
    releaseVoice(k);
}

void ItEngine::releaseVoice(int k) {
    ItVoice& v = voices_[k];
    if (v.foreground && channels_[v.channel].voice == k) channels_[v.channel].voice = -1;
    v.inUse = false;
    v.foreground = false;
    v.finalVolume = 0;
    // The mixer ramps the sound out before the voice is switched off.
    p_.voice(k).volume = 0;
}

bool ItEngine::handOverOldSound(int k) {
    Voice& mv = p_.voice(k);
    if (mv.flags & (kVoiceNoteChange | kVoiceFadeIn)) return false;
    if (mv.volumeLeft == 0 && mv.volumeRight == 0) return true;  // nothing to die away
    for (int j = 0; j < kItVoices; ++j) {
        if (j == k || voices_[j].inUse || (p_.voice(j).flags & kVoiceActive)) continue;
        Voice& fading = p_.voice(j);
        fading = mv;
        fading.volume = 0;
        highestVoice_ = std::max(highestVoice_, j + 1);
        return true;
    }
    return false;
}

void ItEngine::startSample(int k, uint32_t offset) {
    ItVoice& v = voices_[k];
    const Sample& s = m_.samples[v.sample];
    Voice& mv = p_.voice(k);
    if (!s.data || s.length == 0) {
        releaseVoice(k);
        return;
    }
    if (offset >= s.length) offset = (m_.flags & kModuleOldEffects) ? s.length : 0;
    bool sounding = (mv.flags & (kVoiceActive | kVoiceNoteChange | kVoiceFadeIn)) != 0;
    // Under gliding gains the old sound dies away on a free voice of its own while the new
    // one rises here at once.
    if (sounding && glideFrames_ > 0 && handOverOldSound(k)) sounding = false;
    else v.holdFilter = false;
    Voice& target = startSound(mv, p_.pendingVoice(k), sounding,
                               {s.data, static_cast<int32_t>(offset), kVoiceActive | (s.is16Bit() ? kVoice16Bit : 0u),
                                v.keyOff ? itReleasedLoop(s) : itHeldLoop(s), true});
    if (v.holdFilter) {
        target.flags |= kVoiceFiltered;
    } else {
        if (v.filtered) target.flags |= kVoiceFiltered;
        if (&target == &mv) clearFilterHistory(mv.filter);
    }
    v.filterReset = false;
}

}  // namespace quorvia
