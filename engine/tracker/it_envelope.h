// Impulse Tracker envelopes as a voice runs them: the node envelope's value at a tick,
// the per-tick step with its loop, sustain loop and end, carry, and the fadeout that a
// key-off, a note fade or the volume envelope's end starts.
//
//   ItEnvelopeState volume = itEnvelopeStart(instrument.volumeEnvelope, nullptr);
//   ItFade fade;
//   every tick:
//     int32_t v = itEnvelopeStep(instrument.volumeEnvelope, volume, keyReleased);  // x256
//     if (itVolumeEnvelopeEnd(instrument.volumeEnvelope, volume) == ItVolumeEnvelopeEnd::Fade)
//         fade.fading = true;
//     if (fade.fading && !itFadeStep(fade, instrument.fadeout)) stop the voice;
//
// Values come x256 (1/256 steps): volume 0..64 x 256, panning, pitch and filter envelopes
// -32..+32 x 256.
#pragma once

#include <cstdint>

#include "engine/core/envelope_cursor.h"
#include "module/module.h"

namespace quorvia {

// One envelope's place in one voice (position, ended, paused). A zeroed state is the start
// of a note.
using ItEnvelopeState = EnvelopeCursor;

// The value at a tick position, the nodes joined by straight lines (x256, the fraction
// rounded toward 0). Before the first node and after the last it is that node's value; an
// envelope without nodes gives 0.
int32_t itEnvelopeValue(const NodeEnvelope& envelope, int32_t position);

// One tick of an envelope: returns the value at the current position, then moves the
// position on:
//   - at the sustain loop's end tick, while the key is not released: back to its start;
//   - else, without a held sustain loop, at (or past) the loop's end tick: back to the
//     loop start (a held sustain loop lying after the loop runs on past its end);
//   - else before the last node's tick: one tick on;
//   - else the envelope ends: `ended` is set on the tick after the one that showed the
//     last node, and the value stays.
// Both loop ends are included in the loop; the jump is decided on the tick that shows the
// end node, by the key state of that tick. A paused envelope returns its value and stays.
int32_t itEnvelopeStep(const NodeEnvelope& envelope, ItEnvelopeState& state, bool released);

// The state a new note starts its envelope with: the start, or, with the carry flag set
// and `previous` given (the channel's last voice, while it still sounds), the place that
// voice had reached.
ItEnvelopeState itEnvelopeStart(const NodeEnvelope& envelope, const ItEnvelopeState* previous);

// The note fade: a counter from 1024 that falls by the instrument's fadeout on every tick
// of fading, the tick that starts it included. The voice is silent (and ends) at 0.
struct ItFade {
    int32_t counter = 1024;
    bool fading = false;
};
inline constexpr int32_t kItFadeStart = 1024;

// One tick of fading (only while `fading`). Returns false once the counter is 0.
bool itFadeStep(ItFade& fade, int32_t fadeout);

// Whether a key-off (===, the note-off NNA or DCA) starts fading at once: it does when
// the volume envelope is off or has its loop on.
bool itKeyOffStartsFade(const NodeEnvelope& volumeEnvelope);

// What the volume envelope means for its voice after this tick's step: Fade once it has
// ended (fading starts), Stop when it ended on a value of 0 (the voice ends), else None.
enum class ItVolumeEnvelopeEnd { None, Fade, Stop };
ItVolumeEnvelopeEnd itVolumeEnvelopeEnd(const NodeEnvelope& volumeEnvelope, const ItEnvelopeState& state);

// A panning (0..64) moved by a panning envelope value (x256): P + E x (32 - |P - 32|) / 32,
// limited to 0..64.
int32_t itEnvelopePan(int32_t pan, int32_t envelope256);

// A pitch envelope value (x256, half semitones) in pitch units (1/64 semitone).
int32_t itEnvelopePitchUnits(int32_t envelope256);

// A cutoff (0..127) under a filter envelope value (x256): cutoff x (E + 32) / 64, in the
// units of VoiceFilter::cutoff (1/256 of a step), limited to 0..127 steps.
int32_t itEnvelopeCutoff(int32_t cutoff, int32_t envelope256);

}  // namespace quorvia
