// Pieces shared by several format loaders.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <vector>

#include "module/file_stream.h"
#include "module/module.h"

namespace quorvia {

// ---- Unpacked pattern rows, bounded reading of memory, sample and note helpers ----
// (used by the DSM and both PSM loaders)

// One channel of one row as a packed pattern stores it, before conversion into a cell.
struct UnpackedEntry {
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t operand = 0;
};

// A rows x 32 channels work area for unpacking one pattern at a time. Entries outside the
// area are never written: store() ignores them and at() must only be asked for rows and
// channels inside it.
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

// Reads bytes of a buffer in memory without ever leaving it: a read that would run past
// the end delivers 0 and marks the reader as overrun.
class ByteCursor {
public:
    ByteCursor(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t position() const { return pos_; }
    size_t size() const { return size_; }
    size_t left() const { return pos_ < size_ ? size_ - pos_ : 0; }
    bool has(size_t n) const { return n <= left(); }
    bool overrun() const { return overrun_; }
    void seek(size_t position) { pos_ = position; }
    uint8_t u8() {
        if (!has(1)) { overrun_ = true; return 0; }
        return data_[pos_++];
    }
    uint16_t le16() {
        if (!has(2)) { overrun_ = true; pos_ = size_; return 0; }
        uint16_t v = readLE16(data_ + pos_);
        pos_ += 2;
        return v;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
    bool overrun_ = false;
};

// Makes instrument `ins` play sample `sampleIndex` on every note.
void mapInstrumentToSample(Instrument& ins, unsigned sampleIndex);

// Keeps the loop of a looped sample inside the sample: a loop that starts at or past the end, or is empty, is
// dropped (loop mode none, start and length 0); one that runs past the end is cut there.
void keepLoopInsideSample(Sample& sample);

// A stored note counted from the lowest octave the format knows, moved up by `offset`
// semitones into the model's numbering: 0 stays "no note", and a result above the
// highest note is read as no note too.
uint8_t shiftedNote(unsigned stored, unsigned offset);

// ---- end of the DSM/PSM block ----

}  // namespace quorvia
