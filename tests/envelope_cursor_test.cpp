// The envelope cursor both engines run: the same points read through either envelope type,
// each stepping's sustain and loop, and ranges stored out of bounds read safely.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/envelope_cursor.h"

namespace quorvia {
namespace {

struct Ranges {
    bool sustain = false, loop = false;
    int sustainStart = 0, sustainEnd = 0, loopStart = 0, loopEnd = 0;
};

using Points = std::initializer_list<std::pair<int, int>>;

Envelope pointEnvelope(Points points, Ranges r) {
    Envelope e;
    for (auto [tick, value] : points)
        e.points[e.numPoints++] = {static_cast<uint16_t>(tick), static_cast<int16_t>(value)};
    e.type = static_cast<uint8_t>(kEnvelopeOn | (r.sustain ? kEnvelopeSustain : 0) | (r.loop ? kEnvelopeLoop : 0));
    e.sustainPoint = static_cast<uint8_t>(r.sustainStart);
    e.loopStart = static_cast<uint8_t>(r.loopStart);
    e.loopEnd = static_cast<uint8_t>(r.loopEnd);
    return e;
}

NodeEnvelope nodeEnvelope(Points points, Ranges r) {
    NodeEnvelope e;
    for (auto [tick, value] : points)
        e.nodes[e.numPoints++] = {static_cast<uint16_t>(tick), static_cast<int8_t>(value)};
    e.flags = static_cast<uint8_t>(kNodeEnvelopeOn | (r.sustain ? kNodeEnvelopeSustainLoop : 0) |
                                   (r.loop ? kNodeEnvelopeLoop : 0));
    e.sustainStart = static_cast<uint8_t>(r.sustainStart);
    e.sustainEnd = static_cast<uint8_t>(r.sustainEnd);
    e.loopStart = static_cast<uint8_t>(r.loopStart);
    e.loopEnd = static_cast<uint8_t>(r.loopEnd);
    return e;
}

// Points whose values equal their ticks, so that a value shows the position it was read at.
constexpr Points kRuler = {{0, 0}, {2, 2}, {6, 6}, {10, 10}};

struct CursorCase {
    std::string name;
    EnvelopeStepping stepping;
    Ranges ranges;
    int releaseTick;            // the key is let go from this tick on (-1: never)
    std::vector<int> expected;  // the value on ticks 0, 1, ... (x256 read back for nodes)
};

TEST(EnvelopeCursor, StepsHoldsAndLoopsByEachStepping) {
    const auto byPoint = EnvelopeStepping::PointByPoint;
    const auto byTick = EnvelopeStepping::TickByTick;
    const std::vector<CursorCase> cases = {
        {"points: runs through, then holds", byPoint, {}, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}},
        {"ticks: runs through, then holds", byTick, {}, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}},
        // Stops on the sustain point while held, runs on from it at the release.
        {"points: sustain holds a point", byPoint, {.sustain = true, .sustainStart = 1}, 5,
         {0, 1, 2, 2, 2, 2, 3, 4}},
        // The sustain range loops while held; both ends are read.
        {"ticks: sustain loops a range", byTick, {.sustain = true, .sustainStart = 1, .sustainEnd = 2}, 12,
         {0, 1, 2, 3, 4, 5, 6, 2, 3, 4, 5, 6, 2, 3, 4, 5, 6, 7}},
        // Reaching the loop end's point turns back at once: 6 is never read.
        {"points: loop end not read", byPoint, {.loop = true, .loopStart = 1, .loopEnd = 2}, -1,
         {0, 1, 2, 3, 4, 5, 2, 3, 4, 5, 2}},
        {"ticks: loop end read", byTick, {.loop = true, .loopStart = 1, .loopEnd = 2}, -1,
         {0, 1, 2, 3, 4, 5, 6, 2, 3, 4, 5, 6, 2}},
        // Point numbers past the points, as a damaged file stores them: nothing is read
        // outside the points. By point, no point is ever the sustain or the loop end; by
        // tick, the numbers are limited to the last point.
        {"points: ranges out of bounds are never met", byPoint,
         {.sustain = true, .loop = true, .sustainStart = 200, .sustainEnd = 200, .loopStart = 250, .loopEnd = 3}, -1,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10}},
        {"ticks: ranges out of bounds are limited", byTick,
         {.loop = true, .loopStart = 200, .loopEnd = 255}, -1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 10, 10}},
    };
    for (const CursorCase& c : cases) {
        const Envelope points = pointEnvelope(kRuler, c.ranges);
        const NodeEnvelope nodes = nodeEnvelope(kRuler, c.ranges);
        const bool byPoints = c.stepping == byPoint;
        const EnvelopeView view = byPoints ? envelopeView(points) : envelopeView(nodes);
        const EnvelopeRules rules = byPoints ? kPointEnvelopeRules : kNodeEnvelopeRules;
        EnvelopeCursor cursor;
        restartEnvelopeCursor(cursor);
        std::vector<int> got;
        for (size_t tick = 0; tick < c.expected.size(); ++tick) {
            got.push_back(envelopeCursorValue(view, cursor, rules) / rules.valueScale);
            const bool released = c.releaseTick >= 0 && static_cast<int>(tick) >= c.releaseTick;
            advanceEnvelopeCursor(view, cursor, released, rules);
        }
        EXPECT_EQ(got, c.expected) << c.name;
    }
}

// Between points each reading keeps its own rounding: a blend that drops toward minus
// infinity by point, a step that drops toward zero by tick.
TEST(EnvelopeCursor, ReadsWithEachRounding) {
    const Envelope points = pointEnvelope({{0, 0}, {3, -10}}, {});
    const NodeEnvelope nodes = nodeEnvelope({{0, 0}, {3, -10}}, {});
    EnvelopeCursor cursor;
    restartEnvelopeCursor(cursor);
    cursor.position = 1;
    EXPECT_EQ(envelopeCursorValue(envelopeView(points), cursor, kPointEnvelopeRules), -4);      // -3.33 down
    EXPECT_EQ(envelopeCursorValue(envelopeView(nodes), cursor, kNodeEnvelopeRules), -853);     // -853.33 toward 0
    const EnvelopeView none = envelopeView(NodeEnvelope{});
    EXPECT_EQ(envelopeCursorValue(none, cursor, kNodeEnvelopeRules), 0);
    advanceEnvelopeCursor(none, cursor, false, kNodeEnvelopeRules);
    EXPECT_EQ(cursor.position, 1);
}

// A node count past the type's capacity reads no further than the nodes there are, and a
// seek past the end holds at the last point.
TEST(EnvelopeCursor, CountsAndSeeksStayWithinThePoints) {
    NodeEnvelope nodes = nodeEnvelope(kRuler, {});
    nodes.numPoints = 255;
    EXPECT_EQ(envelopeView(nodes).count(), kMaxNodeEnvelopePoints);
    const Envelope points = pointEnvelope(kRuler, {});
    EnvelopeCursor cursor;
    moveEnvelopeCursorTo(envelopeView(points), cursor, 40);
    EXPECT_EQ(cursor.currentPoint, 3);
    EXPECT_EQ(envelopeCursorValue(envelopeView(points), cursor, kPointEnvelopeRules), 10);
    moveEnvelopeCursorTo(envelopeView(points), cursor, 4);
    EXPECT_EQ(envelopeCursorValue(envelopeView(points), cursor, kPointEnvelopeRules), 4);
}

}  // namespace
}  // namespace quorvia
