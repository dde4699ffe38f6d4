// The order in which a playlist plays: its own order or a shuffled one, and whether the
// last entry is followed by the first again (playlist repeat). Positions are entry
// indices 0 .. count - 1; the order holds no entries, only their positions.
//
//   PlayOrder order;
//   order.setShuffle(true, count, current);   // current (if any) comes first
//   long next = order.after(current, count);  // -1 at the end (without repeat)
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace quorvia {

class PlayOrder {
public:
    bool shuffled() const { return shuffle_; }
    bool repeating() const { return repeat_; }

    // Shuffle on makes a new random order of `count` entries that starts with `current`
    // (when it is one of them), so the rest follows the song playing now.
    void setShuffle(bool on, size_t count, long current);
    void setRepeat(bool on) { repeat_ = on; }
    // The random numbers of later shuffles (tests fix them).
    void seed(uint32_t value) { random_.seed(value); }
    // The list now has `count` entries (added or removed): a shuffled order is made anew,
    // starting with `current`.
    void entriesChanged(size_t count, long current);

    // The entry that starts the list and the one that ends it; -1 for an empty list.
    long first(size_t count) const;
    long last(size_t count) const;
    // The entry played after / before `index`; -1 past the end (or before the start)
    // without repeat. With repeat the list goes round; a list of one entry follows itself.
    long after(long index, size_t count) const;
    long before(long index, size_t count) const;

private:
    void reshuffle(size_t count, long current);
    bool inOrder(size_t count) const { return !shuffle_ || order_.size() != count; }

    bool shuffle_ = false;
    bool repeat_ = false;
    std::vector<uint32_t> order_;     // the entry at each place of the shuffled order
    std::vector<uint32_t> position_;  // the place of each entry in it
    std::mt19937 random_{std::random_device{}()};
};

}  // namespace quorvia
