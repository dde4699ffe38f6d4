// Row-start processing: one pattern cell taken into its channel -- key off and note cut,
// instrument and sample, period or tone portamento target, default volume and panning,
// the effects that act once at the start of a row, envelope restart and voice start.
#include <algorithm>
#include <vector>

#include "engine/classic/classic_engine.h"
#include "engine/core/slides.h"
#include "engine/core/timing.h"
#include "engine/core/voice_start.h"
#include "module/pattern_cell.h"

namespace quorvia {
namespace {

// The highest real note (a pattern note plus the sample's relative note) under rules that
// check the range: A#9.
constexpr int kHighestRealNote = 119;

bool envelopeActive(const EnvelopeState& state) {
    return state.envelope && (state.envelope->type & kEnvelopeOn);
}

// The envelope with a 1-based number from one of the module's lists, or null.
const Envelope* envelopeAt(const std::vector<Envelope>& list, unsigned number) {
    if (number == 0 || number > list.size()) return nullptr;
    return &list[number - 1];
}

void restartEnvelope(EnvelopeState& state, const Envelope* envelope) {
    state.envelope = envelope;
    if (envelope) restartEnvelopeCursor(state);
}

// Moves a running envelope to tick `position`.
void moveEnvelopeTo(EnvelopeState& state, int position) {
    if (state.envelope) moveEnvelopeCursorTo(envelopeView(*state.envelope), state, position);
}

// A sample's auto-vibrato from its vibrato fields: type 0 sine, 1 square, 2 a ramp, 3 the
// ramp turned upside down. Any other type moves and sweeps like the rest but gives no
// offset (a depth of 0).
AutoVibrato sampleAutoVibrato(const Sample& s) {
    static constexpr WaveShape kShapes[4] = {WaveShape::Sine, WaveShape::Square, WaveShape::FullRamp,
                                             WaveShape::FullRamp};
    const bool known = s.vibratoType < 4;
    return {known ? kShapes[s.vibratoType] : WaveShape::Sine, s.vibratoType == 3, s.vibratoRate,
            known ? s.vibratoDepth : uint8_t{0}, s.vibratoSweep};
}

}  // namespace

void ClassicEngine::releaseKey(ChannelState& c) {
    c.keyOn = false;
    if (!envelopeActive(c.volumeEnvelopeState)) c.volume = 0;
}

namespace {

// The effects whose first-tick work is only to remember their operand for the ticks after.
bool remembersOnly(uint8_t effect) {
    return effect == fx::kVolumeSlide || effect == fx::kPanningSlide || effect == fx::kTonePorta;
}

}  // namespace

void ClassicEngine::processRow() {
    if (!module || !channels) return;
    for (int i = 0; i < numChannels; ++i) {
        if (triggerTicks[i] == currentTick) {
            processChannelRow(i);
        } else if (currentTick == 0 && rules().noteDelayReplaysLastNote) {
            // A delayed cell's slides run from the row's first tick; its note waits.
            ChannelState& c = channels[i];
            const uint8_t* cell = cellAt(getRow(), i);
            for (int k = 0; k < kMaxEffectSlots; ++k) {
                const bool stored = k < numEffects;
                c.effects[k] = stored ? cell[cellEffectOffset(static_cast<unsigned>(k))] : uint8_t{0};
                c.operands[k] = stored ? cell[cellOperandOffset(static_cast<unsigned>(k))] : uint8_t{0};
                if (remembersOnly(c.effects[k])) applyRowEffect(i, k);
            }
        }
    }
}

void ClassicEngine::repeatDelayedRow() {
    if (!module || !channels) return;
    for (int i = 0; i < numChannels; ++i) {
        const uint8_t* cell = cellAt(getRow(), i);
        if (rules().patternDelay == PatternDelayKind::RepeatedTicks) {
            // The note delays alone act again, each as on the row's first playing.
            if (triggerTicks[i] != 0 && triggerTicks[i] == currentTick) processChannelRow(i);
            continue;
        }
        if (currentTick == 0) {
            for (int k = 0; k < numEffects; ++k) {
                const uint8_t effect = channels[i].effects[k];
                if (effect == fx::kFinePortaUp || effect == fx::kFinePortaDown || effect == fx::kFineVolumeUp ||
                    effect == fx::kFineVolumeDown)
                    applyRowEffect(i, k);
            }
        }
        // A delayed note starts again on its tick of every repetition.
        if (triggerTicks[i] != 0 && triggerTicks[i] == currentTick && cell[kCellNote] != 0 &&
            cell[kCellNote] < kNoteKeyOff)
            startVoice(i);
    }
}

void ClassicEngine::processChannelRow(int i) {
    ChannelState& c = channels[i];
    const uint8_t* cell = cellAt(getRow(), i);
    int note = cell[kCellNote];
    const int instrument = cell[kCellInstrument];
    bool tonePorta = false;
    for (int k = 0; k < kMaxEffectSlots; ++k) {
        if (k < numEffects) {
            c.effects[k] = cell[cellEffectOffset(static_cast<unsigned>(k))];
            c.operands[k] = cell[cellOperandOffset(static_cast<unsigned>(k))];
        } else {
            c.effects[k] = c.operands[k] = 0;  // no stale codes from a wider pattern
        }
        if (c.effects[k] == fx::kVolumeColumnZeroOperand) {
            const uint8_t command = c.operands[k];
            const bool acts = rules().volumeColumnZeroOperands &&
                              (command == 0xB || command == 0xC || command == 0xD || command == 0xF);
            c.effects[k] = acts ? xmVolumeColumnEffect(command) : fx::kNone;
            c.operands[k] = 0;
        }
        if (c.effects[k] == fx::kTonePorta || c.effects[k] == fx::kTonePortaVolSlide) tonePorta = true;
    }
    if (rules().sharedEffectMemory) shareEffectMemory(c);

    // Values from 123 up name no note.
    if (note > kNoteCut) note = 0;
    // A delayed cell without a note plays the last note again.
    if (rules().noteDelayReplaysLastNote && triggerTicks[i] != 0 && note == 0) note = c.note;
    const bool keyOff = note == kNoteKeyOff;
    if (note == kNoteCut) {
        note = 0;
        c.noteCut = true;
        if (!envelopeActive(c.volumeEnvelopeState)) {
            c.volume = 0;
            voices[i].flags &= ~kVoiceActive;
        }
    } else if (note == kNoteKeyOff) {
        note = 0;
        if (rules().delayedKeyOffRestartsEnvelopes && triggerTicks[i] != 0) {
            restartEnvelope(c.volumeEnvelopeState, c.volumeEnvelopeState.envelope);
            restartEnvelope(c.panningEnvelopeState, c.panningEnvelopeState.envelope);
            // The volume column's panning beside it is not taken either.
            if (c.effects[0] == fx::kSetPanning) c.effects[0] = fx::kNone;
            if (!envelopeActive(c.volumeEnvelopeState)) c.volume = 0;
        } else {
            releaseKey(c);
        }
    }

    const bool instrumentRestarts = rules().instrumentNumberRestartsEnvelopes && instrument != 0;
    if (instrument != 0 && !(instrumentRestarts && tonePorta && c.instrument != 0)) c.instrument = instrument;
    // An instrument number or a volume command sets the channel's volume again: a silence
    // tremor left, or a volume a tremolo left, is over.
    const auto sets = [&](uint8_t code) { return std::find(std::begin(c.effects), std::end(c.effects), code) != std::end(c.effects); };
    const bool setsVolume = instrument != 0 || sets(fx::kSetVolume) || sets(fx::kVolumeSlide) ||
                            sets(fx::kFineVolumeUp) || sets(fx::kFineVolumeDown);
    if (rules().tremor) {
        if (setsVolume) c.tremorPhase = kTremorNone;
        if (instrument != 0) c.tremorCount = 0;  // and the count starts again
    }
    if (setsVolume) c.tremoloVolume = -1;
    if (rules().multiRetriggerCountsTicks && instrument != 0 && cell[kCellNote] != kNoteKeyOff)
        c.retriggerCount = 0;
    // An instrument number that starts no sound of its own swaps the channel's sample.
    const bool swaps = rules().sampleSwapAtLoopEnd && instrument != 0 && (note == 0 || tonePorta);
    if (swaps && note == 0) selectSample(i, c.note != 0 ? c.note : kNoteMiddleC);

    if (note != 0) {
        if (c.instrument != 0) selectSample(i, note);
        const int realNote = note + c.relativeNote;
        const bool inRange = !rules().outOfRangeNoteKeepsPeriod || (realNote >= 1 && realNote <= kHighestRealNote);
        if (tonePorta) {
            if (inRange) {
                c.targetNote = note;
                c.targetPeriod = notePeriod(note, c.relativeNote, c.finetune);
            }
        } else {
            c.note = note;
            if (inRange) c.period = notePeriod(note, c.relativeNote, c.finetune);
        }
    }

    if (instrument != 0) {
        const Sample& s = module->samples[c.sample];
        if (s.defaultFlags & kSampleSetsVolume) c.volume = s.volume;
        if (s.defaultFlags & kSampleSetsPanning) c.panning = s.panning;
        if (instrumentRestarts && note == 0 && !keyOff) {
            restartEnvelope(c.volumeEnvelopeState, envelopeAt(module->volumeEnvelopes, s.volumeEnvelope));
            restartEnvelope(c.panningEnvelopeState, envelopeAt(module->panningEnvelopes, s.panningEnvelope));
            c.fade = 65536;
            c.fadeoutStep = s.fadeout;
            c.keyOn = true;
        }
    }

    if (swaps) scheduleSampleSwap(i);

    // An arpeggio's last note is where a portamento up or down on the next row starts.
    const int32_t arpeggioPeriod = c.arpeggioPeriod;
    c.arpeggioPeriod = 0;
    if (rules().arpeggioSetsThePeriod && arpeggioPeriod != 0 && note == 0) {
        for (int k = 0; k < numEffects; ++k)
            if (c.effects[k] == fx::kPortaUpFine || c.effects[k] == fx::kPortaDownFine) c.period = arpeggioPeriod;
    }

    for (int k = 0; k < numEffects; ++k) applyRowEffect(i, k);
    if (rules().offsetKeptForNotesWithoutInstrument) {
        // An instrument number starts its notes at 0, an offset command where it says; a note
        // without either starts where the channel's last one did.
        const bool offsetGiven = std::find(c.effects, c.effects + numEffects, fx::kSampleOffset) != c.effects + numEffects;
        if (instrument != 0) c.keptOffset = 0;
        if (offsetGiven)
            c.keptOffset = startOffsets[i];
        else if (instrument == 0 && note != 0)
            startOffsets[i] = c.keptOffset;
    }

    if (note != 0) {
        if (instrument != 0) {
            const Sample& s = module->samples[c.sample];
            restartEnvelope(c.volumeEnvelopeState,
                            envelopeAt(module->volumeEnvelopes, s.volumeEnvelope));
            restartEnvelope(c.panningEnvelopeState,
                            envelopeAt(module->panningEnvelopes, s.panningEnvelope));
            restartEnvelope(c.pitchEnvelopeState,
                            envelopeAt(module->pitchEnvelopes, s.pitchEnvelope));
            c.autoVibratoOn = s.vibratoDepth != 0 && s.vibratoRate != 0 && s.vibratoType != 255;
            if (c.autoVibratoOn) {
                c.autoVibrato = sampleAutoVibrato(s);
                c.autoVibratoState.sweep = 0;
            }
            c.fade = 65536;
            c.fadeoutStep = s.fadeout;
        }
        c.keyOn = true;
        if (!tonePorta && rules().vibratoWaveforms && !(c.vibratoWaveform & 4))
            std::fill(std::begin(c.vibratoPosition), std::end(c.vibratoPosition), uint8_t{0});
        if (!tonePorta && rules().tremoloWaveforms && !(c.tremoloWaveform & 4))
            std::fill(std::begin(c.tremoloPosition), std::end(c.tremoloPosition), uint8_t{0});
        if (!tonePorta) startVoice(i);
    }

    // A key off or envelope position of this tick acts on the note the cell has started.
    if (rules().keyOffAndEnvelopePositionCommands) {
        for (int k = 0; k < numEffects; ++k) {
            if (c.effects[k] == fx::kKeyOffStored && c.operands[k] == currentTick) {
                releaseKey(c);
            } else if (c.effects[k] == fx::kSetEnvelopePosition) {
                moveEnvelopeTo(c.volumeEnvelopeState, c.operands[k]);
                moveEnvelopeTo(c.panningEnvelopeState, c.operands[k]);
            }
        }
    }
}

void ClassicEngine::selectSample(int i, int note) {
    ChannelState& c = channels[i];
    c.sample = module->instruments[c.instrument - 1].noteToSample[note - 1];
    const Sample& s = module->samples[c.sample];
    c.finetune = s.finetune;
    c.relativeNote = s.relativeNote;
}

namespace {

// Whether a sample has a forward loop inside its data: the part a swap plays.
bool swappableLoop(const Sample& s) {
    return s.data && s.loopMode() == kSampleLoopForward && s.loopLength > 0 && s.loopStart + s.loopLength <= s.length;
}

}  // namespace

void ClassicEngine::scheduleSampleSwap(int i) {
    ChannelState& c = channels[i];
    Voice& v = voices[i];
    const Sample& s = module->samples[c.sample];
    c.swapSample = -1;
    if (v.flags & (kVoiceNoteChange | kVoiceFadeIn)) return;  // a new note is on its way in
    if (!(v.flags & kVoiceActive)) {
        // Silent after a swap: the new sample's loop starts at once.
        if (!c.silencedBySwap || !swappableLoop(s)) return;
        v.data = s.data;
        v.loopStart = static_cast<int32_t>(s.loopStart);
        v.loopEnd = static_cast<int32_t>(s.loopStart + s.loopLength);
        v.position = v.loopStart;
        v.positionFrac = 0;
        v.flags = kSampleLoopForward | (s.is16Bit() ? kVoice16Bit : 0u) | kVoiceActive | panLawFlag() |
                  (attackAtOnce_ ? kVoiceAttackAtOnce : 0u);
        v.volumeLeft = v.volumeRight = 0;
        c.silencedBySwap = false;
        return;
    }
    if (v.data != s.data && (v.flags & kVoiceLoopMask) == kSampleLoopForward) c.swapSample = c.sample;
}

void ClassicEngine::applySampleSwap(int i) {
    ChannelState& c = channels[i];
    Voice& v = voices[i];
    if ((v.flags & (kVoiceNoteChange | kVoiceFadeIn)) || !(v.flags & kVoiceActive) ||
        (v.flags & kVoiceLoopMask) != kSampleLoopForward) {
        c.swapSample = -1;
        return;
    }
    // The swap is made on the last tick before the sound reaches its loop end (16.16 frames
    // of the sample away).
    const int64_t left = ((int64_t{v.loopEnd} - v.position) << 16) - v.positionFrac;
    const int64_t tickFrames = int64_t{core_.sampleRate()} * 5 / (2 * int64_t{std::max(core_.tempo(), 1)});
    if (v.step <= 0 || left > tickFrames * v.step) return;
    const Sample& s = module->samples[c.swapSample];
    c.swapSample = -1;
    if (!swappableLoop(s)) {
        // The new sample has no loop to go on with: the sound stops at its loop end.
        v.flags &= ~kVoiceLoopMask;
        c.silencedBySwap = true;
        return;
    }
    // The new loop takes over now, in the phase that brings it to its start where the old
    // loop would have ended: the sound is the new loop's from up to a tick early, and the
    // frames before the new loop are never heard.
    const int64_t length = int64_t{s.loopLength} << 16;
    const int64_t start = (int64_t{s.loopStart} << 16) + (length - left % length) % length;
    v.data = s.data;
    v.loopStart = static_cast<int32_t>(s.loopStart);
    v.loopEnd = static_cast<int32_t>(s.loopStart + s.loopLength);
    v.position = static_cast<int32_t>(start >> 16);
    v.positionFrac = static_cast<int32_t>(start & 0xFFFF);
    v.flags = (v.flags & ~(kVoiceLoopMask | kVoice16Bit | kVoiceLooped)) | kSampleLoopForward |
              (s.is16Bit() ? kVoice16Bit : 0u);
}

void ClassicEngine::takeDelayedInstrument(int i) {
    const uint8_t* cell = cellAt(getRow(), i);
    const int instrument = cell[kCellInstrument];
    const int note = cell[kCellNote];
    if (instrument == 0) return;
    ChannelState& c = channels[i];
    c.instrument = instrument;
    selectSample(i, note >= 1 && note <= kNoteLast ? note : (c.note != 0 ? c.note : kNoteMiddleC));
    const Sample& s = module->samples[c.sample];
    if (s.defaultFlags & kSampleSetsVolume) c.volume = s.volume;
    scheduleSampleSwap(i);
}

void ClassicEngine::carryDelayedNote(int i) {
    ChannelState& c = channels[i];
    const uint8_t* cell = cellAt(getRow(), i);
    if (c.noteDelayedPastRow != 0 && cell[kCellNote] == 0) {
        c.note = c.noteDelayedPastRow;
        c.period = notePeriod(c.note, c.relativeNote, c.finetune);
    }
    c.noteDelayedPastRow = 0;
    const int note = cell[kCellNote];
    if (triggerTicks[i] >= speed && note >= 1 && note <= kNoteLast) c.noteDelayedPastRow = static_cast<uint8_t>(note);
}

void ClassicEngine::applyRowEffect(int i, int k) {
    ChannelState& c = channels[i];
    const uint8_t operand = c.operands[k];
    // Stores a non-zero operand in the slot's memory cell and returns the cell's value.
    auto remember = [&](uint8_t* memory) -> int {
        if (operand != 0) memory[k] = operand;
        return memory[k];
    };
    // The same for a slide, which under slidesWithoutMemory takes its operand as it stands.
    auto slideOperand = [&](uint8_t* memory) -> int {
        if (rules().slidesWithoutMemory) memory[k] = operand;
        return remember(memory);
    };
    // A slide down's memory: its own, or the one it shares with the slide up.
    const bool apart = rules().portamentoDownMemoriesApart;
    switch (c.effects[k]) {
    case fx::kPortaUp:
        slideOperand(c.portaMemory);
        break;
    case fx::kPortaDown:
        slideOperand(apart ? c.portaDownMemory : c.portaMemory);
        break;
    case fx::kPortaUpByValue:
    case fx::kPortaDownByValue:
        remember(c.portaMemory);
        break;
    case fx::kTonePorta:
        if (rules().volumeColumnTonePortaShared) {
            const int value = k == 0 ? 16 * operand : operand;
            const bool overridden = k > 0 && c.effects[0] == fx::kTonePorta;
            if (value != 0 && !overridden)
                std::fill(std::begin(c.tonePortaMemory), std::end(c.tonePortaMemory),
                          static_cast<uint8_t>(std::min(value, 255)));
            break;
        }
        remember(c.tonePortaMemory);
        break;
    case fx::kTonePortaVolSlide:
    case fx::kVibratoVolSlide:
    case fx::kVolumeSlide:
        slideOperand(c.volumeSlideMemory);
        break;
    case fx::kSetPanning:
        c.panning = halfRangePanning_ ? std::min(2 * operand, 255) : operand;
        break;
    case fx::kSampleOffset:
        startOffsets[i] = remember(c.offsetMemory) * 256;
        break;
    case fx::kPositionJump:
        jumpPending = 1;
        nextPatternRow_ = 0;
        jumpOrder = operand;
        break;
    case fx::kSetVolume:
        c.volume = operand;
        break;
    case fx::kPatternBreak:
        breakPending = 1;
        nextPatternRow_ = 0;
        breakRow = static_cast<uint8_t>((operand >> 4) * 10 + (operand & 15));
        break;
    case fx::kSetSpeedTempo:
        if (operand >= kFirstTempoOperand && rules().speedCommandSetsTempo) setTempo(operand);
        break;
    case fx::kSetGlobalVolume:
        globalVolume = operand;
        break;
    case fx::kGlobalVolumeSlide:
        remember(c.globalSlideMemory);
        break;
    case fx::kSetTempo:
        setTempo(operand);
        break;
    case fx::kPanningSlide:
        remember(c.panningSlideMemory);
        break;
    case fx::kMultiRetrigger:
        remember(c.retriggerMemory);
        break;
    case fx::kTremor:
        if (operand != 0) c.tremorMemory = operand;
        break;
    case fx::kLongSampleOffset:
        startOffsets[i] = operand * 256 + c.operands[(k + 1) % numEffects] * 65536;
        break;
    case fx::kArpeggio:
        remember(c.arpeggioMemory);
        break;
    case fx::kFinePortaUp:
        slideUp(i, 4 * slideOperand(c.finePortaMemory));
        c.period = slidePeriod(c, c.period);
        break;
    case fx::kFinePortaDown:
        c.period = slidePeriod(c, periodDown(c.period, 4 * slideOperand(apart ? c.finePortaDownMemory : c.finePortaMemory)));
        break;
    case fx::kPatternLoop:
        if (rules().patternLoopPerChannel) {
            if (operand == 0) {
                c.patternLoopRow = getRow();
                if (rules().loopStartCarriesToNextPattern) nextPatternRow_ = getRow();
            } else if (c.patternLoopCount == 0 || --c.patternLoopCount != 0) {
                if (c.patternLoopCount == 0) c.patternLoopCount = operand;
                // The rightmost channel's jump of the row is taken.
                loopPending = 1;
                loopRow = c.patternLoopRow;
            }
            break;
        }
        if (operand == 0) {
            loopPending = 0;
            loopRow = getRow();
        } else if (operand == loopCount) {
            loopPending = loopCount = loopRow = 0;
        } else {
            loopPending = 1;
            ++loopCount;
        }
        break;
    case fx::kFineVolumeUp:
        c.volume = clampByte(c.volume + 4 * slideOperand(c.fineVolumeMemory));
        break;
    case fx::kFineVolumeDown:
        c.volume = clampByte(
            c.volume - 4 * slideOperand(rules().fineVolumeSlidesShareMemory ? c.fineVolumeMemory : c.fineVolumeDownMemory));
        break;
    case fx::kSetFinetune:
        if (rules().protrackerPeriods) {
            // The step's finetune, for the note of this row too.
            c.finetune = protrackerSteps_[operand & 15].finetune;
            c.relativeNote = protrackerSteps_[operand & 15].relativeNote;
            const int note = cellAt(getRow(), i)[kCellNote];
            if (note >= 1 && note <= kNoteLast && c.note == note) c.period = notePeriod(note, c.relativeNote, c.finetune);
        }
        break;
    case fx::kFinePatternDelay:
        if (rules().finePatternDelay) extraRowTicks_ += operand;
        break;
    case fx::kPatternDelay:
        if (rules().patternDelay != PatternDelayKind::LongerRow) {
            // Read on the row's first tick only; a later channel's delay replaces an
            // earlier one's, a delay of 0 included.
            if (currentTick == 0 && !repeatingRow_) {
                delayRepeats_ = operand;
                rowWasDelayed_ = operand != 0 && rules().patternDelay == PatternDelayKind::RepeatedRow;
            }
            break;
        }
        // A delay of 0 leaves the row as it is, for a later delay to take.
        if (rules().firstPatternDelayOnly && (patternDelayActive || operand == 0)) break;
        if (!patternDelayActive) savedSpeed = speed;
        patternDelayActive = true;
        speed = static_cast<int32_t>(std::min<int64_t>(static_cast<int64_t>(speed) * (operand + 1), kMaxSpeed));
        break;
    case fx::kExtraFinePortaUp:
        slideUp(i, remember(c.extraFinePortaMemory));
        break;
    case fx::kExtraFinePortaDown:
        c.period = periodDown(c.period, remember(apart ? c.extraFinePortaDownMemory : c.extraFinePortaMemory));
        break;
    case fx::kPortaUpHalfFine:
    case fx::kPortaDownHalfFine:
    case fx::kPortaUpFine:
    case fx::kPortaDownFine: {
        int value = remember(c.portaMemory);
        if (value < 0xE0) break;
        bool half = c.effects[k] == fx::kPortaUpHalfFine || c.effects[k] == fx::kPortaDownHalfFine;
        bool up = c.effects[k] == fx::kPortaUpHalfFine || c.effects[k] == fx::kPortaUpFine;
        int y = value & 15;
        int amount = (value >> 4) == 15 ? 4 * y : (half ? y >> 1 : y);
        if (up)
            slideUp(i, amount);
        else
            c.period = periodDown(c.period, amount);
        break;
    }
    case fx::kVolumeSlideUpFine:
    case fx::kVolumeSlideDownFine: {
        int value = remember(c.volumeSlideMemory);
        if (value < 0xE0) break;
        int y = value & 15;
        int amount = (value >> 4) == 15 ? 4 * y : y;
        c.volume = clampByte(c.volume + (c.effects[k] == fx::kVolumeSlideUpFine ? amount : -amount));
        break;
    }
    case fx::kCombinedVolumeSlide: {
        int value = remember(c.volumeSlideMemory);
        int x = value >> 4, y = value & 15;
        if (value == 0) break;
        if (y == 15 && x != 0)
            c.volume = clampByte(c.volume + 4 * x);
        else if (x == 15 && y != 0 && y != 15)
            c.volume = clampByte(c.volume - 4 * y);
        break;
    }
    case fx::kVibratoWaveform:
        if (rules().vibratoWaveforms) c.vibratoWaveform = operand & 7;
        break;
    case fx::kGlissandoControl:
        if (rules().protrackerPeriods) c.glissando = operand != 0;
        break;
    case fx::kTremoloWaveform:
        if (rules().tremoloWaveforms) c.tremoloWaveform = operand & 7;
        break;
    case fx::kVolumeUpByValue:
        c.volume = clampByte(c.volume + remember(c.fineVolumeMemory));
        break;
    case fx::kVolumeDownByValue:
        c.volume = clampByte(c.volume - remember(c.fineVolumeMemory));
        break;
    default:
        break;
    }
}

void ClassicEngine::shareEffectMemory(ChannelState& c) {
    for (int k = 0; k < numEffects; ++k) {
        switch (c.effects[k]) {
        case fx::kCombinedVolumeSlide:
        case fx::kPortaDownFine:
        case fx::kPortaUpFine:
        case fx::kTremor:
        case fx::kArpeggio:
        case fx::kVibratoVolSlide:
        case fx::kTonePortaVolSlide:
        case fx::kMultiRetrigger:
        case fx::kTremolo:
            if (c.operands[k] != 0)
                c.sharedMemory = c.operands[k];
            else
                c.operands[k] = c.sharedMemory;
            break;
        default:
            break;
        }
    }
}

void ClassicEngine::slideUp(int i, int32_t amount) {
    ChannelState& c = channels[i];
    if (!rules().periodFloor64) {
        c.period = periodUp(c.period, amount);
        return;
    }
    if (c.period == 0) return;  // stopped by an earlier slide
    c.period -= amount;
    if (c.period <= 0) {
        c.period = 0;
        c.noteCut = true;
        voices[i].flags &= ~kVoiceActive;
    }
}

void ClassicEngine::startVoice(int i) {
    ChannelState& c = channels[i];
    if (c.instrument == 0) return;
    Voice& voice = voices[i];
    c.swapSample = -1;
    c.rampedVolume = -1;  // a note's start is no change to ramp over its tick
    c.silencedBySwap = false;
    if (module->instruments[c.instrument - 1].numSamples == 0) {
        voice.flags &= ~kVoiceActive;
        c.silencedBySwap = rules().sampleSwapAtLoopEnd;
        return;
    }
    const Sample& s = module->samples[c.sample];
    if (!s.data || s.length == 0) return;  // nothing to play: the note is dropped
    int64_t offset = startOffsets[i];
    const int64_t length = s.length;
    int mode = s.loopMode();
    int64_t loopStart = s.loopStart;
    int64_t loopEnd = loopStart + s.loopLength;
    // A loop that is empty or does not lie inside the data plays as no loop.
    if (mode != kSampleLoopNone && (s.loopLength == 0 || loopEnd > length)) mode = kSampleLoopNone;
    if (mode != kSampleLoopNone && offset >= loopEnd && rules().offsetPastEndStops && rules().offsetPastLoopEndStops) {
        voice.flags &= ~kVoiceActive;
        return;
    }
    switch (mode) {
    case kSampleLoopNone:
        loopStart = 0;
        loopEnd = length;
        if (offset >= length) {
            if (rules().offsetPastEndStops) voice.flags &= ~kVoiceActive;
            return;
        }
        break;
    case kSampleLoopForward:
        if (offset > loopEnd) offset = loopStart + (offset - loopStart) % (loopEnd - loopStart);
        break;
    case kSampleLoopPingPong:
        if (offset >= loopEnd) return;
        break;
    default:
        // Starts where it is asked to, but never outside the data.
        if (offset >= length) return;
        break;
    }
    c.noteCut = false;
    uint32_t flags = static_cast<uint32_t>(mode) | (s.is16Bit() ? kVoice16Bit : 0u) | kVoiceActive | panLawFlag();
    const VoiceLoop loop{static_cast<int32_t>(loopStart), static_cast<int32_t>(loopEnd), static_cast<uint32_t>(mode)};
    bool sounding = (voice.flags & kVoiceActive) != 0;
    if (sounding && fadingVoices_) {
        // The old sound goes on fading out on the channel's second voice; the new one starts now.
        Voice& fading = voices[channelCount_ + i];
        fading = voice;
        fading.flags &= ~(kVoiceNoteChange | kVoiceFadeIn);
        fading.volume = 0;
        sounding = false;
    }
    Voice& started = startSound(voice, pendingVoices[i], sounding, {s.data, static_cast<int32_t>(offset), flags, loop, false});
    if (attackAtOnce_) started.flags |= kVoiceAttackAtOnce;
}

}  // namespace quorvia
