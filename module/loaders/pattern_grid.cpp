/*
 * Keeps the grid in one row-major array whose size is fixed at construction.
 */
#include "module/loaders/pattern_grid.h"

#include <algorithm>

namespace quorvia {

PatternGrid::PatternGrid(unsigned rows, const UnpackedEntry& empty)
    : rows_(rows), empty_(empty), scratch_(empty), entries_(static_cast<size_t>(rows) * kMaxClassicChannels, empty) {}

void PatternGrid::clear() { std::fill(entries_.begin(), entries_.end(), empty_); }

UnpackedEntry& PatternGrid::at(unsigned row, unsigned channel) {
    if (!contains(row, channel)) {
        // All positions outside the grid share this entry, so the reset drops what an earlier one
        // wrote.
        scratch_ = empty_;
        return scratch_;
    }
    return entries_[static_cast<size_t>(row) * kMaxClassicChannels + channel];
}

}  // namespace quorvia
