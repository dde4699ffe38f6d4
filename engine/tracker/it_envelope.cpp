#include "engine/tracker/it_envelope.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/envelope_line.h"
#include "mixer/voice_filter.h"

namespace quorvia {
namespace {

int lastNode(const NodeEnvelope& e) {
    return std::clamp<int>(e.numPoints, 1, kMaxNodeEnvelopePoints) - 1;
}

// The tick of a node number, the number limited to the envelope's nodes.
int32_t nodeTick(const NodeEnvelope& e, int node) {
    return e.nodes[std::clamp(node, 0, lastNode(e))].tick;
}

}  // namespace

int32_t itEnvelopeValue(const NodeEnvelope& envelope, int32_t position) {
    if (envelope.numPoints == 0) return 0;
    const int last = lastNode(envelope);
    // The last node at or before the position (of nodes on one tick, the later one).
    int i = last;
    while (i > 0 && envelope.nodes[i].tick > position) --i;
    const NodeEnvelope::Node& a = envelope.nodes[i];
    if (i == last || position <= a.tick) return a.value * 256;
    const NodeEnvelope::Node& b = envelope.nodes[i + 1];
    // b lies after the position, a before it.
    return envelopeLineValue(a.tick, a.value * 256, b.tick, b.value * 256, position, EnvelopeLineRounding::StepTowardZero);
}

int32_t itEnvelopeStep(const NodeEnvelope& envelope, ItEnvelopeState& state, bool released) {
    const int32_t value = itEnvelopeValue(envelope, state.position);
    if (state.paused || envelope.numPoints == 0) return value;
    const int32_t end = envelope.nodes[lastNode(envelope)].tick;
    // While the key is held, a sustain loop stands for every loop: the normal loop's end is
    // passed over, so an envelope whose sustain loop lies after its loop runs on into it.
    // A position at or past the loop's end goes back to its start: after the release, one
    // that ran on past the normal loop is taken back into it at once. The sustain loop
    // turns back only on its end tick, so a note taken back from a key-off runs on.
    const bool sustained = (envelope.flags & kNodeEnvelopeSustainLoop) && !released;
    if (sustained && state.position == nodeTick(envelope, envelope.sustainEnd)) {
        state.position = nodeTick(envelope, envelope.sustainStart);
    } else if (!sustained && (envelope.flags & kNodeEnvelopeLoop) &&
               state.position >= nodeTick(envelope, envelope.loopEnd)) {
        state.position = nodeTick(envelope, envelope.loopStart);
    } else if (state.position <= end) {
        // One tick past the last node marks the end, which the next tick reports.
        ++state.position;
    } else {
        state.ended = true;
    }
    return value;
}

ItEnvelopeState itEnvelopeStart(const NodeEnvelope& envelope, const ItEnvelopeState* previous) {
    ItEnvelopeState state;
    if ((envelope.flags & kNodeEnvelopeCarry) && previous) {
        state.position = previous->position;
        state.ended = previous->ended;
    }
    return state;
}

bool itFadeStep(ItFade& fade, int32_t fadeout) {
    if (!fade.fading) return fade.counter > 0;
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
    const int32_t room = 32 - std::abs(pan - 32);
    return std::clamp(pan + envelope256 * room / (32 * 256), 0, 64);
}

int32_t itEnvelopePitchUnits(int32_t envelope256) {
    return envelope256 / 8;  // half a semitone (32 units) per envelope step
}

int32_t itEnvelopeCutoff(int32_t cutoff, int32_t envelope256) {
    const int32_t e = std::clamp(envelope256, -32 * 256, 32 * 256);
    return std::clamp(std::clamp(cutoff, 0, 127) * (e + 32 * 256) / 64, 0, kFilterCutoffMax);
}

}  // namespace quorvia
