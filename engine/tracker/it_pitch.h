// Impulse Tracker pitch: a channel keeps its frequency in Hz, a note sets it from the
// sample's C-5 rate, and slides multiply it (linear slides) or move the period it stands
// for (Amiga slides). Pitch units are 1/64 semitone (1/768 octave).
//
//   uint32_t f = itNoteFrequency(60, 8363);   // C-5 of an 8363 Hz sample: 8363
//   f = itLinearSlide(f, 4 * 0x10);           // F10 on one tick: a semitone up
//   itSetVoiceStep(voice, f, 44100);          // the mixer's step for it
//
// IT notes are 0..119, note 60 being C-5 (the model's notes are one higher: 61 = C-5).
#pragma once

#include <cstdint>

#include "mixer/mixer.h"

namespace quorvia {

inline constexpr int kItNotes = 120;
inline constexpr int kItMiddleC = 60;
// The highest frequency a slide gives; a slide past it stops the voice.
inline constexpr uint32_t kItMaxFrequency = 0x7FFFFFFF;
// Amiga slides move the period K / f by one per pitch unit.
inline constexpr uint64_t kItAmigaPeriodConstant = 1712ull * 8363ull;

// The frequency of a note: c5Speed x 2^((note - 60) / 12), by a table of 16.16 factors
// (the note is limited to 0..119).
uint32_t itNoteFrequency(int note, uint32_t c5Speed);

// A linear slide by `units` (positive up, negative down), as IT's tables do it: below 16
// units by the 1/768-octave table, from 16 up by the 1/192-octave table with units / 4
// (the remainder dropped). So Exx/Fxx slide by 4 x xx units a tick, EFx/FFx by 4 x x,
// EEx/FEx by x, the volume column's e/f by 16 x x. Returns 0 for a result above
// kItMaxFrequency: the pitch went too high and the voice stops.
uint32_t itLinearSlide(uint32_t frequency, int32_t units);

// An Amiga slide by `units`: the period K / f falls by `units` (rises for negative units),
// f' = 1 / (1/f - units/K). Returns 0 when the period reaches 0 or the result is above
// kItMaxFrequency: the voice stops.
uint32_t itAmigaSlide(uint32_t frequency, int32_t units);

// The slide of the song's kind: linear or Amiga.
inline uint32_t itSlide(uint32_t frequency, int32_t units, bool linear) {
    return linear ? itLinearSlide(frequency, units) : itAmigaSlide(frequency, units);
}

// frequency x 2^(units / 768) for any units, without the slides' rounding to four units:
// the auto-vibrato and pitch envelope offsets. Limited to kItMaxFrequency.
uint32_t itShiftLinear(uint32_t frequency, int32_t units);

// A vibrato offset on top of a frequency, as IT applies it: a linear or Amiga slide for
// the current tick only. An offset that would stop the voice leaves the frequency as it is.
uint32_t itVibratoFrequency(uint32_t frequency, int32_t units, bool linear);

// The mixer's 16.16 step for a frequency at an output rate (0 for a rate below 1), limited
// to a positive int32.
int32_t itFrequencyStep(uint32_t frequency, int32_t rate);

// Sets a voice's step and the reciprocal the mixing routines need.
void itSetVoiceStep(Voice& voice, uint32_t frequency, int32_t rate);

}  // namespace quorvia
