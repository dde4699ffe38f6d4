// Builds small S3M files in memory for the loader and replay tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvia::test {

struct S3mInstrumentFixture {
    uint8_t type = 1;
    std::string fileName;
    std::string name;
    uint32_t length = 0;  // as the record stores it
    uint32_t loopBegin = 0;
    uint32_t loopEnd = 0;
    uint8_t volume = 64;
    uint8_t flags = 0;
    uint32_t c4Speed = 8363;
    std::vector<uint8_t> data;                // stored bytes
    std::optional<uint32_t> dataParagraph;    // the data pointer, if not where the data lies
};

struct S3mPatternFixture {
    std::vector<uint8_t> packed;       // packed rows
    std::optional<uint16_t> length;    // the length word, if not packed.size() + 2
};

struct S3mFixture {
    std::string title = "s3m fixture";
    uint8_t fileType = 16;
    uint8_t globalVolume = 64;
    uint8_t speed = 6;
    uint8_t tempo = 125;
    uint16_t flags = 0;
    uint16_t trackerVersion = 0x1320;
    uint16_t sampleFormat = 2;                            // 1 signed, 2 unsigned
    std::vector<uint8_t> channelSettings = {0, 8, 1, 9};  // the rest 255
    uint8_t masterVolume = 0xB0;                          // bit 7: stereo
    std::optional<std::vector<uint8_t>> panTable;         // written after the pointers
    std::vector<uint8_t> orders = {0, 255};
    std::vector<S3mInstrumentFixture> instruments;
    std::vector<std::optional<S3mPatternFixture>> patterns;  // nullopt: parapointer 0
    std::optional<uint16_t> numInstruments;
    std::optional<uint16_t> numPatterns;
    std::vector<std::pair<size_t, uint16_t>> pointerOverrides;  // (index in all pointers, value)
};

std::vector<uint8_t> buildS3m(const S3mFixture& desc);

// One packed entry: channel, then the items that are present.
std::vector<uint8_t> entry(uint8_t channel, std::optional<std::pair<uint8_t, uint8_t>> noteIns,
                           std::optional<uint8_t> volume = {},
                           std::optional<std::pair<uint8_t, uint8_t>> command = {});

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more);

}  // namespace quorvia::test
