// The rows of each order that a song has played since its start or the last seek: how
// the order walk finds the point where a song played once would repeat. Allocated when a
// song is attached; marking, testing and clearing allocate nothing.
//
//   visits.prepare(rowsOfOrder, songLength);
//   if (visits.visit(order, row)) ...   // true: played before, the song comes back here
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace quorvia {

class RowVisits {
public:
    // Room for `orders` orders of rowsOf(order) rows each. False when it cannot be
    // allocated.
    bool prepare(int orders, const std::function<int(int)>& rowsOf);
    void clear();
    // Marks a row played; returns whether it had been played before. Rows outside the
    // song count as never played.
    bool visit(int order, int row);
    bool visited(int order, int row) const;
    // Forgets rows first..last of an order (a pattern loop going back over them).
    void forget(int order, int first, int last);
    // Whether any row of the order was played.
    bool orderPlayed(int order) const;

private:
    int64_t index(int order, int row) const;
    std::vector<uint32_t> start_;  // first bit of each order; one more at the end
    std::vector<uint8_t> bits_;
};

}  // namespace quorvia
