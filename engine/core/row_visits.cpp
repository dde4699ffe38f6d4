/*
 * Keeps one bit per row of the song, with the orders laid end to end, so that an order and row
 * become a single bit number. The layout comes from prepare; until it succeeds every row counts as
 * outside the song, and marks are dropped.
 */
#include "engine/core/row_visits.h"

#include <algorithm>
#include <new>

namespace quorvia {

bool RowVisits::prepare(int orders, const std::function<int(int)>& rowsOf) {
    try {
        start_.assign(static_cast<size_t>(std::max(orders, 0)) + 1, 0);
        uint32_t total = 0;
        for (int i = 0; i < orders; ++i) {
            start_[static_cast<size_t>(i)] = total;
            total += static_cast<uint32_t>(std::max(rowsOf(i), 0));
        }
        start_.back() = total;
        bits_.assign(total / 8 + 1, 0);
    } catch (const std::bad_alloc&) {
        // With no layout left, index refuses every row, so the other methods stay callable after a
        // failure.
        start_.clear();
        bits_.clear();
        return false;
    }
    return true;
}

void RowVisits::clear() { std::fill(bits_.begin(), bits_.end(), uint8_t{0}); }

int64_t RowVisits::index(int order, int row) const {
    if (order < 0 || row < 0 || static_cast<size_t>(order) + 1 >= start_.size()) return -1;
    const uint32_t first = start_[static_cast<size_t>(order)];
    // A row past its order's end would land in the next order's bits. With orders of 64 and 32
    // rows start_ is 0, 64, 96: order 1, row 5 is bit 69, row 32 is refused.
    if (static_cast<uint32_t>(row) >= start_[static_cast<size_t>(order) + 1] - first) return -1;
    return int64_t{first} + row;
}

bool RowVisits::visit(int order, int row) {
    const int64_t i = index(order, row);
    if (i < 0) return false;
    uint8_t& byte = bits_[static_cast<size_t>(i >> 3)];
    const uint8_t bit = static_cast<uint8_t>(1u << (i & 7));
    const bool before = (byte & bit) != 0;
    byte |= bit;
    return before;
}

bool RowVisits::visited(int order, int row) const {
    const int64_t i = index(order, row);
    return i >= 0 && (bits_[static_cast<size_t>(i >> 3)] & (1u << (i & 7))) != 0;
}

void RowVisits::forget(int order, int first, int last) {
    for (int r = std::max(first, 0); r <= last; ++r) {
        const int64_t i = index(order, r);
        // Later rows would be outside too.
        if (i < 0) break;
        bits_[static_cast<size_t>(i >> 3)] &= static_cast<uint8_t>(~(1u << (i & 7)));
    }
}

bool RowVisits::orderPlayed(int order) const {
    if (order < 0 || static_cast<size_t>(order) + 1 >= start_.size()) return false;
    // An order without rows has equal bounds and reads as not played.
    for (uint32_t i = start_[static_cast<size_t>(order)]; i < start_[static_cast<size_t>(order) + 1]; ++i)
        if (bits_[i >> 3] & (1u << (i & 7))) return true;
    return false;
}

}  // namespace quorvia
