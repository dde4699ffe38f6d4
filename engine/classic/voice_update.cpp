// Pitch and volume: the two period models, automatic vibrato, envelopes, and the per-tick
// update that turns every channel into its voice's step, volume and panning.
#include <algorithm>
#include <cstdlib>

#include "engine/classic/classic_engine.h"
#include "engine/core/envelope_cursor.h"
#include "engine/core/tables.h"
#include "engine/core/waveforms.h"
#include "module/pattern_cell.h"

namespace quorvia {
namespace {

// The highest voice volume that full channel, envelope, fade, global and master volumes
// give; the mixer relies on nothing above it.
constexpr int64_t kMaxVoiceVolume = 508;

bool linearModel(const Module* module) {
    return module && (module->flags & kModuleLinearFrequencies);
}

}  // namespace

int ClassicEngine::protrackerStep(int relativeNote, int finetune) const {
    for (int k = 0; k < 16; ++k)
        if (protrackerSteps_[k].finetune == finetune && protrackerSteps_[k].relativeNote == relativeNote) return k;
    return -1;
}

int32_t ClassicEngine::slidePeriod(const ChannelState& c, int32_t period) const {
    if (!rules().protrackerPeriods) return period;
    const int k = std::max(protrackerStep(c.relativeNote, c.finetune), 0);
    return std::clamp(period, 4 * int32_t{kProtrackerPeriods[k][kProtrackerNotes - 1]}, 4 * int32_t{kProtrackerPeriods[k][0]});
}

int32_t ClassicEngine::glissandoPeriod(const ChannelState& c) const {
    const int k = std::max(protrackerStep(c.relativeNote, c.finetune), 0);
    for (int n = 0; n < kProtrackerNotes; ++n)
        if (4 * int32_t{kProtrackerPeriods[k][n]} <= c.period) return 4 * int32_t{kProtrackerPeriods[k][n]};
    return 4 * int32_t{kProtrackerPeriods[k][kProtrackerNotes - 1]};
}

int32_t ClassicEngine::notePeriod(int note, int relativeNote, int finetune) const {
    if (rules().protrackerPeriods && note >= kProtrackerFirstNote && note < kProtrackerFirstNote + kProtrackerNotes) {
        if (const int k = protrackerStep(relativeNote, finetune); k >= 0)
            return 4 * int32_t{kProtrackerPeriods[k][note - kProtrackerFirstNote]};
    }
    if (linearModel(module)) {
        int n = std::clamp(note + relativeNote, 1, 120);
        return 7680 - (n - 1) * 64 - finetune / 2;
    }
    int n = ((note + relativeNote) % 256 + 256) % 256;
    if (n == 0) n = 1;
    int d = n - 1;
    int octave = d / 12;
    int semitone = d % 12;
    // The table has eight entries per semitone: the finetune's top bits pick the entry, its
    // low four bits (sixteenths of an entry) interpolate towards the next one, so a finetune
    // of 1/128 semitone moves the period by 1/128 semitone.
    int fine = std::clamp(finetune + 128, 0, 255);
    int f = fine >> 4;
    int i = 8 * semitone + f;  // at most 103; entry 104 exists for the interpolation
    int32_t a = kAmigaPeriodTable[i];
    int32_t b = kAmigaPeriodTable[i + 1];
    return (a + ((fine & 15) * (b - a)) / 16) >> octave;
}

int32_t ClassicEngine::periodFrequency(int32_t period) const {
    if (linearModel(module)) {
        int32_t v = 7680 - std::clamp(period, 0, 7680);
        return static_cast<int32_t>((static_cast<uint32_t>(kLinearFrequencyTable[v % kLinearTableSize])
                                     << (v / kLinearTableSize)) >> 5);
    }
    if (period <= 0) return 0;
    return static_cast<int32_t>(rules().amigaClock / static_cast<uint32_t>(period));
}

int32_t ClassicEngine::autoVibrato(const ChannelState& c, int32_t period) const {
    if (!c.autoVibratoOn) return period;
    const int32_t wave = autoVibratoWave(kPeriodAutoVibrato, c.autoVibrato, c.autoVibratoState);
    return period + autoVibratoOffset(kPeriodAutoVibrato, c.autoVibrato, c.autoVibratoState, wave);
}

int32_t ClassicEngine::envelopeValue(const EnvelopeState& state, int32_t defaultValue) {
    const Envelope* env = state.envelope;
    if (!env || !(env->type & kEnvelopeOn) || env->numPoints == 0) return defaultValue;
    return envelopeCursorValue(envelopeView(*env), state, kPointEnvelopeRules);
}

void ClassicEngine::advanceEnvelope(EnvelopeState& state, bool keyOn) {
    const Envelope* env = state.envelope;
    if (!env || !(env->type & kEnvelopeOn)) return;
    advanceEnvelopeCursor(envelopeView(*env), state, !keyOn, kPointEnvelopeRules);
}

void ClassicEngine::setVoicePitch(int i, int32_t period) {
    const ChannelState& c = channels[i];
    int32_t p = autoVibrato(c, period);
    if (rules().periodFloor64) p = std::max(p, 64);
    int64_t frequency = 0;
    if (p > 0)
        frequency = static_cast<int64_t>(periodFrequency(p)) +
                    static_cast<int64_t>(envelopeValue(c.pitchEnvelopeState, 128) - 128) * 63;
    // A pitch envelope cannot turn the sound backwards: the lowest frequency is 0.
    if (frequency < 0) frequency = 0;
    setVoiceStep(voices[i], static_cast<uint32_t>(static_cast<uint64_t>(frequency * rateScale()) >> 15));
}

void ClassicEngine::setVoiceVolume(int i, int32_t volume) {
    const ChannelState& c = channels[i];
    int32_t envelope = envelopeValue(c.volumeEnvelopeState, 256);
    // Whole steps of the 0..64 an XM envelope's points are stored in (4 of 0..256 each).
    if (rules().envelopeWholeSteps) envelope &= ~3;
    int64_t v = (static_cast<int64_t>(volume) * envelope) >> 7;
    v = (v * c.fade) >> 16;
    v = (v * globalVolume * core_.masterVolume()) >> 16;
    if (rules().switchedOffChannelsSilent && i < kMaxChannels && (module->channelSettings[i].flags & kChannelMuted)) v = 0;
    voices[i].volume = static_cast<int32_t>(std::clamp<int64_t>(v, 0, kMaxVoiceVolume));
}

void ClassicEngine::updateVoices() {
    if (!module || !channels) return;
    const int32_t separation = core_.stereoSeparation();
    // A tick's length in frames, 2.5 / tempo seconds, for the ramps that span it.
    const int32_t tickFrames = core_.tempo() > 0 ? core_.sampleRate() * 5 / (2 * core_.tempo()) : 0;
    for (int i = 0; i < numChannels; ++i) {
        ChannelState& c = channels[i];
        bool vibratoLike = false, tremolo = false, tremor = false, tonePorta = false;
        for (int k = 0; k < numEffects; ++k) {
            uint8_t e = c.effects[k];
            tonePorta |= e == fx::kTonePorta || e == fx::kTonePortaVolSlide;
            if (e == fx::kVibrato || e == fx::kVibratoVolSlide || e == fx::kArpeggio || e == fx::kFineVibrato)
                vibratoLike = true;
            else if (e == fx::kTremolo)
                tremolo = true;
            else if (e == fx::kTremor)
                tremor = true;
        }
        if (fadingVoices_) {
            // A second voice that has faded out is let go.
            Voice& fading = voices[channelCount_ + i];
            if ((fading.flags & kVoiceActive) && fading.volumeLeft == 0 && fading.volumeRight == 0) fading.flags = 0;
        }
        if (c.swapSample >= 0) applySampleSwap(i);
        const Envelope* volumeEnvelope = c.volumeEnvelopeState.envelope;
        const bool envelopeOn = volumeEnvelope && (volumeEnvelope->type & kEnvelopeOn);
        const bool fades = !c.keyOn && (rules().fadeoutWithoutEnvelope || envelopeOn);
        if (fades && rules().fadeoutBeforeVolume) c.fade = std::max(c.fade - c.fadeoutStep, 0);
        if (c.period != 0 && !vibratoLike) setVoicePitch(i, c.glissando && tonePorta ? glissandoPeriod(c) : c.period);
        const bool tremorSilent = c.tremorPhase == kTremorSilent && (tremor || !rules().tremorFromFirstTick);
        const int32_t volume = tremorSilent ? 0 : c.tremoloVolume >= 0 ? c.tremoloVolume : c.volume;
        if (!tremolo) setVoiceVolume(i, volume);

        int32_t e = envelopeValue(c.panningEnvelopeState, 128);
        int64_t d = static_cast<int64_t>(e - 128) * (128 - std::abs(c.panning - 128));
        const auto panning = static_cast<int32_t>(std::clamp<int64_t>(c.panning + d / 128, 0, 255));
        voices[i].panning = separatedPanning(panning, separation);
        voices[i].flags = (voices[i].flags & ~kVoicePanSquareRoot) | panLawFlag();
        if (rules().volumeRampOverTick) {
            // What a volume envelope (and the fade-out beside it) changes ramps over the
            // tick; a change of the channel's own volume (a command, a slide, tremolo,
            // tremor, a note) within a mixing call.
            const int32_t own = tremolo ? -1 : volume;
            voices[i].rampFrames = envelopeOn && own >= 0 && own == c.rampedVolume ? tickFrames : 0;
            c.rampedVolume = own;
        }

        advanceEnvelope(c.volumeEnvelopeState, c.keyOn);
        advanceEnvelope(c.panningEnvelopeState, c.keyOn);
        advanceEnvelope(c.pitchEnvelopeState, c.keyOn);

        if (fades && !rules().fadeoutBeforeVolume) c.fade = std::max(c.fade - c.fadeoutStep, 0);

        if (c.autoVibratoOn) {
            moveAutoVibrato(c.autoVibrato, c.autoVibratoState);
            sweepAutoVibrato(kPeriodAutoVibrato, c.autoVibrato, c.autoVibratoState);
        }
    }
}

}  // namespace quorvia
