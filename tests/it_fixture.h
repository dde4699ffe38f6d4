// Impulse Tracker files built from bytes for the tests, and a bit writer for compressed
// sample streams.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quorvia::test {

struct ItEnvelopeFixture {
    uint8_t flags = 0;
    std::optional<uint8_t> numPoints;  // default: nodes.size()
    uint8_t loopStart = 0, loopEnd = 0, sustainStart = 0, sustainEnd = 0;
    std::vector<std::pair<uint16_t, int8_t>> nodes;  // (tick, value)
};

struct ItInstrumentFixture {
    std::string name = "instrument";
    uint8_t newNoteAction = 0, duplicateCheckType = 0, duplicateCheckAction = 0;
    uint16_t fadeout = 0;
    int8_t pitchPanSeparation = 0;
    uint8_t pitchPanCentre = 60;
    uint8_t globalVolume = 128, defaultPan = 0x80, randomVolume = 0, randomPanning = 0;
    uint8_t filterCutoff = 0, filterResonance = 0;
    // (note, sample) for each of the 120 keys; default: key k plays note k with sample 1.
    std::vector<std::pair<uint8_t, uint8_t>> keyboard;
    std::array<ItEnvelopeFixture, 3> envelopes{};
};

// The format before 2.00 (read when the header's compatible version is below 0x200).
struct ItOldInstrumentFixture {
    std::string name = "old instrument";
    uint8_t flags = 0, loopStart = 0, loopEnd = 0, sustainStart = 0, sustainEnd = 0;
    uint16_t fadeout = 0;
    uint8_t newNoteAction = 0, duplicateNoteCheck = 0;
    std::vector<std::pair<uint8_t, uint8_t>> keyboard;
    std::vector<std::pair<uint8_t, uint8_t>> nodes;  // (tick, value); 0xFF tick ends them
};

struct ItSampleFixture {
    std::string name = "sample";
    uint8_t globalVolume = 64, flags = 0x01, volume = 64, convert = 0x01, defaultPan = 0;
    uint32_t length = 0, loopBegin = 0, loopEnd = 0, c5Speed = 8363, sustainBegin = 0, sustainEnd = 0;
    std::array<uint8_t, 4> vibrato{};  // speed, depth, rate, waveform
    std::vector<uint8_t> data;         // the stored bytes
    std::optional<uint32_t> pointer;   // the data pointer, if not where the data lies
};

struct ItPatternFixture {
    uint16_t rows = 64;
    std::vector<uint8_t> packed;
    std::optional<uint16_t> length;  // the length word, if not packed.size()
};

struct ItFixture {
    std::string title = "it fixture";
    uint16_t createdWith = 0x0214, compatibleWith = 0x0214;
    uint16_t flags = 0x09;  // stereo, linear slides
    uint16_t special = 0;
    uint8_t globalVolume = 128, mixingVolume = 48, speed = 6, tempo = 125, separation = 128;
    std::array<uint8_t, 64> channelPan{};     // default 32 each
    std::array<uint8_t, 64> channelVolume{};  // default 64 each
    std::vector<uint8_t> orders = {0, 255};
    std::vector<std::vector<uint8_t>> instruments;  // whole records
    std::vector<ItSampleFixture> samples;
    std::vector<std::optional<ItPatternFixture>> patterns;
    std::string message;
    uint16_t editHistoryEntries = 0;
    std::vector<uint8_t> midiConfiguration;

    ItFixture() {
        channelPan.fill(32);
        channelVolume.fill(64);
    }
};

std::vector<uint8_t> itInstrumentRecord(const ItInstrumentFixture& ins);
std::vector<uint8_t> itOldInstrumentRecord(const ItOldInstrumentFixture& ins);
std::vector<uint8_t> buildIt(const ItFixture& desc);

// A small song in instrument mode: one instrument, an 8-bit and a compressed 16-bit sample,
// two patterns.
ItFixture basicIt();

// Packs bits least significant first, as compressed sample blocks store them.
class BitWriter {
public:
    BitWriter& put(uint32_t value, unsigned bits);
    // The block: its 16-bit byte count, then the bytes.
    std::vector<uint8_t> block() const;
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    unsigned used_ = 0;  // bits used in the last byte
};

// Encodes frames into a compressed block chain with the simplest valid stream: every delta at
// the widest width. 8-bit frames when sixteenBit is false.
std::vector<uint8_t> encodeItCompressed(const std::vector<int>& frames, bool sixteenBit, bool secondOrder);

}  // namespace quorvia::test
