// Pieces shared by several format loaders.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "module/module.h"

namespace quorvia {

// ---- Unpacked pattern rows, sample and note helpers ----
// (used by the DSM and both PSM loaders)

// One channel of one row as a packed pattern stores it, before conversion into a cell.
struct UnpackedEntry {
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t operand = 0;
};

// A rows x 32 channels work area for unpacking one pattern at a time. at() must only be
// asked for a row and channel for which contains() holds.
class UnpackWorkArea {
public:
    explicit UnpackWorkArea(unsigned rows) : rows_(rows), entries_(static_cast<size_t>(rows) * kMaxChannels) {}
    unsigned rows() const { return rows_; }
    // Sets every entry to the given empty values.
    void reset(const UnpackedEntry& empty) { std::fill(entries_.begin(), entries_.end(), empty); }
    bool contains(unsigned row, unsigned channel) const { return row < rows_ && channel < kMaxChannels; }
    UnpackedEntry& at(unsigned row, unsigned channel) {
        return entries_[static_cast<size_t>(row) * kMaxChannels + channel];
    }

private:
    unsigned rows_;
    std::vector<UnpackedEntry> entries_;
};

// Makes instrument `ins` play sample `sampleIndex` on every note.
void mapInstrumentToSample(Instrument& ins, unsigned sampleIndex);

// Keeps the loop of a looped sample inside the sample: a loop that is empty or starts at
// or past the end is dropped (loop mode none, start and length 0); one that runs past the
// end is cut there.
void keepLoopInsideSample(Sample& sample);

// A stored note counted from the lowest octave the format knows, moved up by `offset`
// semitones into the model's numbering: 0 stays "no note", and a result above the
// highest note is read as no note too.
uint8_t shiftedNote(unsigned stored, unsigned offset);

// ---- end of the DSM/PSM block ----

}  // namespace quorvia
