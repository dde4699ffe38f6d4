// Builds small MOD files in memory for the loader and replay tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quorvia::test {

struct ModNote {
    unsigned period = 0;
    unsigned instrument = 0;
    unsigned effect = 0;
    unsigned operand = 0;
};

struct ModSampleFixture {
    std::string name;
    unsigned lengthWords = 0;
    unsigned finetune = 0;  // the raw byte
    unsigned volume = 64;
    unsigned loopStartWords = 0;
    unsigned loopLengthWords = 0;
    std::vector<int8_t> data;  // written as stored; padded with zeros to the length
};

struct ModFixture {
    std::string title = "fixture";
    std::string tag = "M.K.";
    // 31, or 15 for a Soundtracker song: 15 sample headers, no tag (the tag is ignored).
    unsigned sampleSlots = 31;
    unsigned channels = 4;
    unsigned songLength = 1;
    std::vector<uint8_t> orders = {0};
    // patterns[p][row * channels + channel]; missing rows are empty.
    std::vector<std::vector<ModNote>> patterns = {{}};
    std::vector<ModSampleFixture> samples;  // up to 31; the rest are empty
    bool writeSampleData = true;
};

std::vector<uint8_t> buildMod(const ModFixture& desc);

// Amiga period of a note number 1..120 as the period table gives it.
unsigned modPeriodOfNote(unsigned note);

}  // namespace quorvia::test
