// What a song holds, as lists for people to read: its instruments and samples, one row
// each, with the values a tracker shows for them. The song window and `quorvia-cli info`
// show these rows, so both read the same.
//
//     for (const SampleRow& row : sampleRows(module)) std::cout << row.number << " " << row.name;
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvia {

class Module;

struct InstrumentRow {
    unsigned number = 0;  // 1-based, as cells name it
    std::string name;     // UTF-8
    unsigned samples = 0; // samples it plays
};

struct SampleRow {
    unsigned number = 0;  // 1-based
    std::string name;     // UTF-8
    uint32_t length = 0;  // frames
    std::string loop;     // "none", "forward 0-1024", "ping-pong 16-32"; IT adds "sustain ..."
    unsigned bits = 8;    // 8 or 16
    unsigned volume = 0;  // default volume 0..64, as trackers show it
    uint32_t c5Speed = 0; // Hz of the tracker's middle C
    std::string finetune; // relative note and finetune: "+0", "-3/128", "+12 +16/128"
};

std::vector<InstrumentRow> instrumentRows(const Module& module);
std::vector<SampleRow> sampleRows(const Module& module);

// The rows as aligned text tables with a heading line, as `quorvia-cli info` prints them.
std::string instrumentTable(const std::vector<InstrumentRow>& rows);
std::string sampleTable(const std::vector<SampleRow>& rows);

}  // namespace quorvia
