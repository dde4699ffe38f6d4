// The work area a loader unpacks one packed pattern into before it converts the entries
// into cells: rows x 32 channels of raw entries.
#pragma once

#include <cstdint>
#include <vector>

#include "module/module.h"

namespace quorvia {

// One channel of one row as a packed pattern stores it, before conversion into a cell.
struct UnpackedEntry {
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t operand = 0;
};

// Rows x 32 channels of entries, all set to one "empty" value until a pattern's data fills
// them. Packed data may name a row or channel the grid does not have; such a position gets
// a scratch entry instead, so the unpacking code writes its fields without a check of its
// own and the grid stays untouched.
class PatternGrid {
public:
    PatternGrid(unsigned rows, const UnpackedEntry& empty);

    unsigned rows() const { return rows_; }
    bool contains(unsigned row, unsigned channel) const { return row < rows_ && channel < kMaxClassicChannels; }

    // Sets every entry back to the empty value.
    void clear();

    // The entry at (row, channel), or an empty scratch entry when the position lies outside
    // the grid; what is written there is never read back.
    UnpackedEntry& at(unsigned row, unsigned channel);

private:
    unsigned rows_;
    UnpackedEntry empty_;
    UnpackedEntry scratch_;
    std::vector<UnpackedEntry> entries_;
};

}  // namespace quorvia
