// An envelope as a voice runs it, for every engine: a read-only view of the envelope's
// points (tick, value; sustain and loop as point ranges), a cursor that advances one tick
// at a time, holds at the sustain, loops, and reads the value there.
//
//   EnvelopeCursor cursor;                                   // zeroed: a note's start
//   const EnvelopeView view = envelopeView(instrument.volumeEnvelope);
//   every tick:
//     int32_t v = envelopeCursorValue(view, cursor, kNodeEnvelopeRules);
//     advanceEnvelopeCursor(view, cursor, keyReleased, kNodeEnvelopeRules);
//
// The view points into the envelope itself (no copy, no allocation); it lives no longer
// than the envelope. Point numbers that a file stored (sustain, loop) are kept as stored and
// limited to the points when read, so no cursor ever reads outside the points.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/core/envelope_line.h"
#include "module/module.h"

namespace quorvia {

// How the cursor counts its way through the points, and with it how the sustain holds and
// how the loop turns back.
enum class EnvelopeStepping : uint8_t {
    // The cursor walks from point to point: the position counts up to the next point's tick,
    // then the next pair of points is taken (two points on one tick cost a tick each). While
    // the key is held the cursor stops on the sustain point. Reaching the loop end's point
    // turns back to the loop start's point at once: the loop end's value is never read.
    // The value is the line between the current point and the next; past the last point it
    // holds there.
    PointByPoint,
    // The cursor is a tick position alone; the value is the line between the last point at
    // or before it (of points on one tick, the later) and the next. While the key is held,
    // the sustain range loops: on its end tick the position goes back to its start tick.
    // Otherwise, at or past the loop's end tick it goes back to the loop start's tick (a
    // held sustain lying after the loop runs on past it). Both ends are read before the
    // jump. One tick past the last point the envelope is marked ended.
    TickByTick,
};

// The per-tracker differences of an envelope, by name.
struct EnvelopeRules {
    EnvelopeStepping stepping = EnvelopeStepping::PointByPoint;
    EnvelopeLineRounding rounding = EnvelopeLineRounding::WeightedBlend;
    int32_t valueScale = 1;  // points' values are multiplied by this before the line is read
};

// Envelopes of the module's `Envelope` type (values 0..256 as stored).
inline constexpr EnvelopeRules kPointEnvelopeRules{EnvelopeStepping::PointByPoint, EnvelopeLineRounding::WeightedBlend, 1};
// Envelopes of the module's `NodeEnvelope` type (values read x256).
inline constexpr EnvelopeRules kNodeEnvelopeRules{EnvelopeStepping::TickByTick, EnvelopeLineRounding::StepTowardZero, 256};

// Where one voice is in one envelope. A zeroed cursor is the start of a note.
struct EnvelopeCursor {
    int32_t position = 0;      // in ticks, as the points' ticks count
    bool ended = false;        // TickByTick: run past the last point with no loop to take
    bool paused = false;       // neither value nor position move
    int32_t currentPoint = 0;  // PointByPoint: the pair of points the position lies between
    int32_t nextPoint = 0;
};

// A read-only view of an envelope's points and ranges.
class EnvelopeView {
public:
    EnvelopeView() = default;
    EnvelopeView(const EnvelopePoint* points, int count) : points_(points), count_(count) {}
    EnvelopeView(const NodeEnvelope::Node* nodes, int count) : nodes_(nodes), count_(count) {}

    int count() const { return count_; }
    // Tick and value of point i; the caller keeps 0 <= i < count().
    int32_t tick(int i) const { return points_ ? points_[i].x : nodes_[i].tick; }
    int32_t value(int i) const { return points_ ? points_[i].y : nodes_[i].value; }
    // A point number limited to the points (the caller keeps count() > 0).
    int clampPoint(int i) const { return std::clamp(i, 0, count_ - 1); }

    bool sustainOn = false;
    bool loopOn = false;
    int sustainStart = 0, sustainEnd = 0;  // point numbers as stored; a sustain point is start == end
    int loopStart = 0, loopEnd = 0;

private:
    const EnvelopePoint* points_ = nullptr;
    const NodeEnvelope::Node* nodes_ = nullptr;
    int count_ = 0;
};

// The views of the module's two envelope types. Whether the envelope is on stays with the
// caller (its flags differ by type).
EnvelopeView envelopeView(const Envelope& envelope);
EnvelopeView envelopeView(const NodeEnvelope& envelope);

// The value at the cursor (times the rules' valueScale); an envelope without points gives 0.
int32_t envelopeCursorValue(const EnvelopeView& envelope, const EnvelopeCursor& cursor, const EnvelopeRules& rules);

// One tick on: moves the cursor as the rules' stepping says; `released` is whether the key
// has been let go. A paused cursor or an envelope without points stays.
void advanceEnvelopeCursor(const EnvelopeView& envelope, EnvelopeCursor& cursor, bool released,
                           const EnvelopeRules& rules);

// A note's start (PointByPoint: between the first two points).
void restartEnvelopeCursor(EnvelopeCursor& cursor);

// Moves a PointByPoint cursor to tick `position`: between the last point at or before it and
// the next (held at the last point past the end).
void moveEnvelopeCursorTo(const EnvelopeView& envelope, EnvelopeCursor& cursor, int32_t position);

}  // namespace quorvia
