#include "engine/core/envelope_cursor.h"

namespace quorvia {
namespace {

int32_t pointByPointValue(const EnvelopeView& e, const EnvelopeCursor& c, const EnvelopeRules& rules) {
    const int n = e.count();
    const int current = e.clampPoint(c.currentPoint);
    // At the last point (or with a single point) the value holds there.
    if (c.nextPoint >= n || c.nextPoint <= current) return e.value(current) * rules.valueScale;
    return envelopeLineValue(e.tick(current), e.value(current) * rules.valueScale, e.tick(c.nextPoint),
                             e.value(c.nextPoint) * rules.valueScale, c.position, rules.rounding);
}

int32_t tickByTickValue(const EnvelopeView& e, const EnvelopeCursor& c, const EnvelopeRules& rules) {
    const int last = e.count() - 1;
    // The last point at or before the position (of points on one tick, the later one).
    int i = last;
    while (i > 0 && e.tick(i) > c.position) --i;
    if (i == last || c.position <= e.tick(i)) return e.value(i) * rules.valueScale;
    // Point i + 1 lies after the position, point i before it.
    return envelopeLineValue(e.tick(i), e.value(i) * rules.valueScale, e.tick(i + 1),
                             e.value(i + 1) * rules.valueScale, c.position, rules.rounding);
}

void advancePointByPoint(const EnvelopeView& e, EnvelopeCursor& c, bool released) {
    if (e.sustainOn && c.currentPoint == e.sustainStart && !released) return;
    const int n = e.count();
    if (c.nextPoint < 0 || c.nextPoint >= n) return;  // holding at the last point
    const int32_t nextTick = e.tick(c.nextPoint);
    if (c.position < nextTick) ++c.position;
    if (c.position < nextTick) return;
    if (e.loopOn && c.nextPoint == e.loopEnd && e.loopStart < n) {
        c.currentPoint = e.loopStart;
        c.nextPoint = e.loopStart + 1;
        c.position = e.tick(e.loopStart);
    } else {
        ++c.nextPoint;
        ++c.currentPoint;
    }
}

void advanceTickByTick(const EnvelopeView& e, EnvelopeCursor& c, bool released) {
    const int32_t end = e.tick(e.count() - 1);
    // While the key is held, a sustain range stands for every loop: the loop's end is passed
    // over, so an envelope whose sustain lies after its loop runs on into it. A position at
    // or past the loop's end goes back to its start: after the release, one that ran on past
    // the loop is taken back into it at once. The sustain turns back only on its end tick,
    // so a note taken back from a key-off runs on.
    const bool sustained = e.sustainOn && !released;
    if (sustained && c.position == e.tick(e.clampPoint(e.sustainEnd))) {
        c.position = e.tick(e.clampPoint(e.sustainStart));
    } else if (!sustained && e.loopOn && c.position >= e.tick(e.clampPoint(e.loopEnd))) {
        c.position = e.tick(e.clampPoint(e.loopStart));
    } else if (c.position <= end) {
        // One tick past the last point marks the end, which the next tick reports.
        ++c.position;
    } else {
        c.ended = true;
    }
}

}  // namespace

EnvelopeView envelopeView(const Envelope& envelope) {
    EnvelopeView view(envelope.points, std::min<int>(envelope.numPoints, kMaxEnvelopePoints));
    view.sustainOn = (envelope.type & kEnvelopeSustain) != 0;
    view.loopOn = (envelope.type & kEnvelopeLoop) != 0;
    view.sustainStart = view.sustainEnd = envelope.sustainPoint;
    view.loopStart = envelope.loopStart;
    view.loopEnd = envelope.loopEnd;
    return view;
}

EnvelopeView envelopeView(const NodeEnvelope& envelope) {
    EnvelopeView view(envelope.nodes, std::min<int>(envelope.numPoints, kMaxNodeEnvelopePoints));
    view.sustainOn = (envelope.flags & kNodeEnvelopeSustainLoop) != 0;
    view.loopOn = (envelope.flags & kNodeEnvelopeLoop) != 0;
    view.sustainStart = envelope.sustainStart;
    view.sustainEnd = envelope.sustainEnd;
    view.loopStart = envelope.loopStart;
    view.loopEnd = envelope.loopEnd;
    return view;
}

int32_t envelopeCursorValue(const EnvelopeView& envelope, const EnvelopeCursor& cursor, const EnvelopeRules& rules) {
    if (envelope.count() == 0) return 0;
    return rules.stepping == EnvelopeStepping::PointByPoint ? pointByPointValue(envelope, cursor, rules)
                                                            : tickByTickValue(envelope, cursor, rules);
}

void advanceEnvelopeCursor(const EnvelopeView& envelope, EnvelopeCursor& cursor, bool released,
                           const EnvelopeRules& rules) {
    if (cursor.paused || envelope.count() == 0) return;
    if (rules.stepping == EnvelopeStepping::PointByPoint)
        advancePointByPoint(envelope, cursor, released);
    else
        advanceTickByTick(envelope, cursor, released);
}

void restartEnvelopeCursor(EnvelopeCursor& cursor) {
    cursor.currentPoint = 0;
    cursor.nextPoint = 1;
    cursor.position = 0;
}

void moveEnvelopeCursorTo(const EnvelopeView& envelope, EnvelopeCursor& cursor, int32_t position) {
    if (envelope.count() == 0) return;
    int point = 0;
    while (point + 1 < envelope.count() && envelope.tick(point + 1) <= position) ++point;
    cursor.currentPoint = point;
    cursor.nextPoint = point + 1;
    cursor.position = position;
}

}  // namespace quorvia
