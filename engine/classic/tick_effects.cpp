// Per-tick effects: slides, tone portamento, vibrato, tremolo, arpeggio, retriggers and
// note cut, applied to every channel on every tick of a row.
#include <cstdlib>

#include "engine/classic/classic_engine.h"
#include "engine/core/retrigger_volume.h"
#include "engine/core/slides.h"
#include "engine/core/tables.h"
#include "engine/core/waveforms.h"
#include "module/pattern_cell.h"

namespace quorvia {
namespace {

// The finetune of the highest arpeggio note under ReplayRules::arpeggioHighestNote: 15/16
// of a semitone up.
constexpr int kTopFinetune = 120;

// The rule shared by the volume-like slides: x up, else y down (x wins when both are set),
// `factor` steps of 0..255 per nibble step.
int32_t slideByNibbles(int32_t value, int memory, int factor) {
    return slideByNibbles(value, memory, NibbleSlide::UpWins, false, factor, 255);
}

void tonePortaStep(ChannelState& c, int memory, bool forgetOnArrival) {
    int32_t amount = 4 * memory;
    if (c.period < c.targetPeriod)
        c.period = std::min(c.period + amount, c.targetPeriod);
    else if (c.period > c.targetPeriod)
        c.period = std::max(c.period - amount, c.targetPeriod);
    if (forgetOnArrival && c.period == c.targetPeriod) c.targetNote = 0;
}

// The vibrato's (or tremolo's) value at a position under the waveforms of E4x and E7x, on
// the coarse 64-step waves scaled by depth / 2^shift: 1 the ramp, 2 and 3 the square, else
// the sine. The ramp takes its height from the half of the cycle `rampHalfPosition` is in
// (the tremolo's ramp follows the vibrato's position), else from the position's own; the
// sign always comes from the position's own half.
int32_t vibratoWaveAt(int waveform, int position, int depth, int shift, int rampHalfPosition = -1) {
    const int shapeNumber = waveform & 3;
    const WaveShape shape = shapeNumber == 0 ? WaveShape::Sine : shapeNumber == 1 ? WaveShape::Ramp : WaveShape::Square;
    int32_t wave = waveValue(kCoarseWaveforms, shape, position);
    if (shape == WaveShape::Ramp && rampHalfPosition >= 0) {
        const int32_t height = std::abs(waveValue(kCoarseWaveforms, shape, (position & 31) | (rampHalfPosition & 32)));
        wave = (position & 63) >= 32 ? -height : height;
    }
    return scaleWave(kCoarseWaveforms, wave, depth, shift);
}

}  // namespace

void ClassicEngine::processTick() {
    if (!module || !channels) return;
    const int t = currentTick;
    // Whether the slides act: on every tick but the row's first. A repetition's first tick
    // under PatternDelayKind::RepeatedTicks is a later tick.
    const bool later = t != 0 || (repeatingRow_ && rules().patternDelay == PatternDelayKind::RepeatedTicks);
    for (int i = 0; i < numChannels; ++i) {
        ChannelState& c = channels[i];
        // Restarts the sample as a new note would, keeping volume, panning and envelopes.
        auto restartSample = [&] {
            if (c.instrument != 0 && module->instruments[c.instrument - 1].numSamples != 0) startVoice(i);
        };
        for (int k = 0; k < numEffects; ++k) {
            const int operand = c.operands[k];
            switch (c.effects[k]) {
            case fx::kPortaUp:
                if (later) {
                    slideUp(i, 4 * c.portaMemory[k]);
                    c.period = slidePeriod(c, c.period);
                }
                break;
            case fx::kPortaDown:
                if (later) {
                    const uint8_t* memory = rules().portamentoDownMemoriesApart ? c.portaDownMemory : c.portaMemory;
                    c.period = slidePeriod(c, periodDown(c.period, 4 * memory[k]));
                }
                break;
            case fx::kTonePorta:
                if (later && c.targetNote) tonePortaStep(c, c.tonePortaMemory[k], rules().tonePortaTargetClearedOnArrival);
                break;
            case fx::kTonePortaVolSlide:
                if (later) {
                    if (c.targetNote) tonePortaStep(c, c.tonePortaMemory[k], rules().tonePortaTargetClearedOnArrival);
                    c.volume = slideByNibbles(c.volume, c.volumeSlideMemory[k], 4);
                }
                break;
            case fx::kVolumeSlide:
                if (later) c.volume = slideByNibbles(c.volume, c.volumeSlideMemory[k], 4);
                break;
            case fx::kGlobalVolumeSlide:
                if (later) globalVolume = slideByNibbles(globalVolume, c.globalSlideMemory[k], 4);
                break;
            case fx::kPanningSlide:
                // The volume column's slide left by 0 sets the panning hard left instead.
                if (later && k == 0 && operand == 0 && rules().volumeColumnZeroOperands)
                    c.panning = 0;
                else if (later)
                    c.panning = slideByNibbles(c.panning, c.panningSlideMemory[k], 1);
                break;
            case fx::kExtendedSlide:
                if (later) {
                    int x = operand >> 4, y = operand & 15;
                    if (x == 1) c.panning = clampByte(c.panning - y);
                    else if (x == 2) c.panning = clampByte(c.panning + y);
                    else if (x == 10) globalVolume = clampByte(globalVolume + y);
                    else if (x == 11) globalVolume = clampByte(globalVolume - y);
                }
                break;
            case fx::kNoteCut:
                if (operand != 0 && operand == t) {
                    c.volume = 0;
                    c.noteCut = true;
                }
                break;
            case fx::kKeyOffStored:
                if (t != 0 && operand == t && rules().keyOffAndEnvelopePositionCommands) releaseKey(c);
                break;
            case fx::kTremor:
                if ((t != 0 || rules().tremorFromFirstTick) && rules().tremor) {
                    // The phase over (or none yet), the other one begins: x + 1 ticks heard,
                    // y + 1 silent.
                    if (c.tremorCount == 0) {
                        c.tremorPhase = c.tremorPhase == kTremorHeard ? kTremorSilent : kTremorHeard;
                        c.tremorCount = static_cast<uint8_t>(
                            (c.tremorPhase == kTremorHeard ? c.tremorMemory >> 4 : c.tremorMemory & 15) + 1);
                    }
                    --c.tremorCount;
                }
                break;
            case fx::kPortaUpHalfFine:
            case fx::kPortaUpFine:
                if (later && c.portaMemory[k] < 0xE0) slideUp(i, 4 * c.portaMemory[k]);
                break;
            case fx::kPortaDownHalfFine:
            case fx::kPortaDownFine:
                if (later && c.portaMemory[k] < 0xE0) c.period = periodDown(c.period, 4 * c.portaMemory[k]);
                break;
            case fx::kVolumeSlideUpFine:
                if (later && c.volumeSlideMemory[k] < 0xE0) c.volume = clampByte(c.volume + c.volumeSlideMemory[k]);
                break;
            case fx::kVolumeSlideDownFine:
                if (later && c.volumeSlideMemory[k] < 0xE0) c.volume = clampByte(c.volume - c.volumeSlideMemory[k]);
                break;
            case fx::kCombinedVolumeSlide:
                if (later || (module->fastVolumeSlides & (rules().fastVolumeSlidesByFile ? kFastVolumeSlidesByFile : 1))) {
                    int value = c.volumeSlideMemory[k];
                    int x = value >> 4, y = value & 15;
                    if ((x == 15 && y != 0) || (y == 15 && x != 0)) break;  // the fine forms act at row start
                    c.volume = clampByte(x != 0 ? c.volume + 4 * x : c.volume - 4 * y);
                }
                break;
            case fx::kPortaUpByValue:
                if (later) slideUp(i, c.portaMemory[k]);
                break;
            case fx::kPortaDownByValue:
                if (later) c.period = periodDown(c.period, c.portaMemory[k]);
                break;
            case fx::kVibrato:
            case fx::kFineVibrato:
            case fx::kVibratoVolSlide: {
                const uint8_t effect = c.effects[k];
                if (effect != fx::kVibratoVolSlide) {
                    if (operand >> 4) c.vibratoSpeed[k] = static_cast<uint8_t>(operand >> 4);
                    if (operand & 15) c.vibratoDepth[k] = static_cast<uint8_t>(operand & 15);
                }
                int32_t delta = 0;
                if (later) {
                    int p = c.vibratoPosition[k];
                    delta = vibratoWaveAt(c.vibratoWaveform, p, c.vibratoDepth[k], 7) *
                            (effect == fx::kFineVibrato ? 1 : 4);
                    c.vibratoPosition[k] = static_cast<uint8_t>(p + c.vibratoSpeed[k]);
                }
                setVoicePitch(i, c.period + delta);
                if (effect == fx::kVibratoVolSlide && later)
                    c.volume = slideByNibbles(c.volume, c.volumeSlideMemory[k], 4);
                break;
            }
            case fx::kTremolo: {
                if (operand >> 4) c.tremoloSpeed[k] = static_cast<uint8_t>(operand >> 4);
                if (operand & 15) c.tremoloDepth[k] = static_cast<uint8_t>(operand & 15);
                int32_t v = c.volume;
                if (later) {
                    int p = c.tremoloPosition[k];
                    const int rampHalf = rules().tremoloRampByItsOwnPosition ? -1 : c.vibratoPosition[k];
                    v = clampByte(v + vibratoWaveAt(c.tremoloWaveform, p, c.tremoloDepth[k], 6, rampHalf) * 4);
                    c.tremoloPosition[k] = static_cast<uint8_t>(p + c.tremoloSpeed[k]);
                    if (rules().tremoloVolumeHolds) c.tremoloVolume = v;
                } else if (c.tremoloVolume >= 0) {
                    v = c.tremoloVolume;
                }
                setVoiceVolume(i, v);
                break;
            }
            case fx::kArpeggio:
                if (c.note != 0) {
                    int memory = c.arpeggioMemory[k];
                    int r = c.note;
                    // Which of the three notes: by the tick, or by the ticks left in the row
                    // (tick 0 always the note).
                    const int step = rules().arpeggioOrder == ArpeggioOrder::TicksLeftModThree
                                         ? (later ? (speed - t) % 3 : 0)
                                         : t % 3;
                    if (step == 1) r += memory >> 4;
                    else if (step == 2) r += memory & 15;
                    // Past the top of the highest note, in sixteenths of a semitone, it plays there.
                    const int highest = rules().arpeggioHighestNote;
                    const int sixteenths = (r + c.relativeNote) * 16 + (c.finetune >> 3);
                    if (highest != 0 && r != c.note && sixteenths > highest * 16 + 15)
                        c.arpeggioPeriod = notePeriod(highest - c.relativeNote, c.relativeNote, kTopFinetune);
                    else
                        c.arpeggioPeriod = rules().arpeggioSetsThePeriod
                                               ? notePeriod(r, c.relativeNote, c.finetune)
                                               : c.period + notePeriod(r, c.relativeNote, c.finetune) -
                                                     notePeriod(c.note, c.relativeNote, c.finetune);
                    setVoicePitch(i, c.arpeggioPeriod);
                }
                break;
            case fx::kMultiRetrigger: {
                int memory = c.retriggerMemory[k];
                int y = memory & 15;
                bool due = y != 0 && t != 0 && t % y == 0;
                if (rules().multiRetriggerCountsTicks) {
                    // The first tick counts only in a cell that sets no volume above 0.
                    bool counted = true;
                    for (int other = 0; other < numEffects && !later; ++other)
                        if (other != k && c.effects[other] == fx::kSetVolume && c.operands[other] != 0)
                            counted = false;
                    due = false;
                    if (counted && y != 0 && ++c.retriggerCount >= y) {
                        c.retriggerCount = 0;
                        due = true;
                    }
                }
                if (due && !(rules().retriggerLeavesCutNotes && c.noteCut)) {
                    c.volume = retriggerVolume(c.volume, memory >> 4, 4, 255);
                    restartSample();
                }
                break;
            }
            case fx::kRetriggerNote:
                if (operand != 0 && t % operand == 0 &&
                    (later || (rules().retriggerOnFirstTickWithoutNote && cellAt(getRow(), i)[kCellNote] == 0)))
                    restartSample();
                break;
            default:
                break;
            }
        }
    }
}

}  // namespace quorvia
