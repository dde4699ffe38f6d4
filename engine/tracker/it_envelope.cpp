/*
 * Turns node envelopes into the numbers a voice needs on a tick, leaving the walk along the nodes
 * to the shared envelope cursor. Nothing is stored here: the caller keeps the cursor and fade
 * states and passes them back in. The volume end test reads the flag that stepping sets, so it
 * belongs after the step.
 */
#include "engine/tracker/it_envelope.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/envelope_cursor.h"
#include "mixer/voice_filter.h"

namespace quorvia {
namespace {

// The clamp keeps the index inside the node array: 0 points gives node 0.
int lastNode(const NodeEnvelope& e) {
    return std::clamp<int>(e.numPoints, 1, kMaxNodeEnvelopePoints) - 1;
}

}  // namespace

int32_t itEnvelopeValue(const NodeEnvelope& envelope, int32_t position) {
    ItEnvelopeState at;
    at.position = position;
    return envelopeCursorValue(envelopeView(envelope), at, kNodeEnvelopeRules);
}

int32_t itEnvelopeStep(const NodeEnvelope& envelope, ItEnvelopeState& state, bool released) {
    const EnvelopeView view = envelopeView(envelope);
    const int32_t value = envelopeCursorValue(view, state, kNodeEnvelopeRules);
    advanceEnvelopeCursor(view, state, released, kNodeEnvelopeRules);
    return value;
}

ItEnvelopeState itEnvelopeStart(const NodeEnvelope& envelope, const ItEnvelopeState* previous) {
    ItEnvelopeState state;
    // A pause is not carried over; the new note's envelope runs.
    if ((envelope.flags & kNodeEnvelopeCarry) && previous) {
        state.position = previous->position;
        state.ended = previous->ended;
    }
    return state;
}

bool itFadeStep(ItFade& fade, int32_t fadeout) {
    if (!fade.fading) return fade.counter > 0;
    // A negative fadeout counts as 0, so the counter can't rise; 1024 with fadeout 600 goes to
    // 424, then 0.
    fade.counter = std::max(fade.counter - std::max(fadeout, 0), 0);
    return fade.counter > 0;
}

bool itKeyOffStartsFade(const NodeEnvelope& volumeEnvelope) {
    return !volumeEnvelope.isOn() || (volumeEnvelope.flags & kNodeEnvelopeLoop) != 0;
}

ItVolumeEnvelopeEnd itVolumeEnvelopeEnd(const NodeEnvelope& volumeEnvelope, const ItEnvelopeState& state) {
    if (!volumeEnvelope.isOn() || !state.ended) return ItVolumeEnvelopeEnd::None;
    return volumeEnvelope.nodes[lastNode(volumeEnvelope)].value <= 0 ? ItVolumeEnvelopeEnd::Stop
                                                                     : ItVolumeEnvelopeEnd::Fade;
}

int32_t itEnvelopePan(int32_t pan, int32_t envelope256) {
    // Room is the distance to the nearer edge: pan 48 leaves 16, so a full +8192 lands exactly on
    // 64.
    const int32_t room = 32 - std::abs(pan - 32);
    return std::clamp(pan + envelope256 * room / (32 * 256), 0, 64);
}

int32_t itEnvelopePitchUnits(int32_t envelope256) {
    return envelope256 / 8;  // half a semitone (32 units) per envelope step
}

int32_t itEnvelopeCutoff(int32_t cutoff, int32_t envelope256) {
    const int32_t e = std::clamp(envelope256, -32 * 256, 32 * 256);
    // Cutoff 127 gives 32512 at +8192, 16256 at 0 and 0 at -8192, before the upper limit.
    return std::clamp(std::clamp(cutoff, 0, 127) * (e + 32 * 256) / 64, 0, kFilterCutoffMax);
}

}  // namespace quorvia
