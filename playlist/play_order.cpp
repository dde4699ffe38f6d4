/*
 * Computes which entry plays first, last, after or before another, for a list whose size the
 * caller passes in on each call. A shuffle is held as two tables that are inverses of each other,
 * one from place to entry and one from entry to place, so a step either way needs no search. When
 * the tables do not match the given count, the queries fall back to plain list order.
 */
#include "playlist/play_order.h"

#include <algorithm>
#include <numeric>

namespace quorvia {

void PlayOrder::setShuffle(bool on, size_t count, long current) {
    shuffle_ = on;
    order_.clear();
    position_.clear();
    if (on) reshuffle(count, current);
}

void PlayOrder::entriesChanged(size_t count, long current) {
    if (shuffle_ && order_.size() != count) reshuffle(count, current);
}

void PlayOrder::reshuffle(size_t count, long current) {
    order_.resize(count);
    std::iota(order_.begin(), order_.end(), 0u);
    std::shuffle(order_.begin(), order_.end(), random_);
    // The current entry trades places with whichever entry was drawn first, so no entry is lost or
    // doubled. A current of -1 leaves the draw as it is.
    if (current >= 0 && static_cast<size_t>(current) < count) {
        auto it = std::find(order_.begin(), order_.end(), static_cast<uint32_t>(current));
        std::iter_swap(order_.begin(), it);
    }
    position_.resize(count);
    // Inverts the order: order_ {2, 0, 1} gives position_ {1, 2, 0}.
    for (size_t place = 0; place < count; ++place) position_[order_[place]] = static_cast<uint32_t>(place);
}

long PlayOrder::first(size_t count) const {
    if (count == 0) return -1;
    return inOrder(count) ? 0 : static_cast<long>(order_.front());
}

long PlayOrder::last(size_t count) const {
    if (count == 0) return -1;
    return inOrder(count) ? static_cast<long>(count) - 1 : static_cast<long>(order_.back());
}

long PlayOrder::after(long index, size_t count) const {
    if (index < 0 || static_cast<size_t>(index) >= count) return -1;
    const size_t place = inOrder(count) ? static_cast<size_t>(index) : position_[static_cast<size_t>(index)];
    if (place + 1 < count) return inOrder(count) ? static_cast<long>(place + 1) : static_cast<long>(order_[place + 1]);
    // Reached only from the last place; with order_ {2, 0, 1}, entry 1 is followed by 2 with
    // repeat.
    return repeat_ ? first(count) : -1;
}

long PlayOrder::before(long index, size_t count) const {
    if (index < 0 || static_cast<size_t>(index) >= count) return -1;
    const size_t place = inOrder(count) ? static_cast<size_t>(index) : position_[static_cast<size_t>(index)];
    if (place > 0) return inOrder(count) ? static_cast<long>(place - 1) : static_cast<long>(order_[place - 1]);
    return repeat_ ? last(count) : -1;
}

}  // namespace quorvia
