// Digisound Interface Kit modules ("DSM" and 0x10): tables of positions in 16-byte units,
// tagged sample headers, masked packed patterns of 64 rows and signed 8-bit sample data.
// A file cut short: headers read 0 past its end (so a file without its channel count is
// refused), a table position past its end is refused, cells it lacks are empty, and sample
// frames it lacks are silent.
#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "module/byte_reader.h"
#include "module/loaders/loader_util.h"
#include "module/loaders/loaders.h"
#include "module/loaders/pattern_grid.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"

namespace quorvia {
namespace {

constexpr unsigned kRows = 64;
constexpr unsigned kParagraph = 16;
constexpr unsigned kNoteOffset = 24;  // the format's note 1 is the model's note 25

enum class Position { Reached, NotStored, Behind, PastEnd };

// Everything in the file is read front to back: a table entry may only point at or after
// the current position. Position 0 means "not stored". A position behind the current one,
// or past the end, is a damaged file (-8), not a lack of memory.
Position moveTo(ByteReader& in, uint64_t position) {
    if (position < in.position()) return position == 0 ? Position::NotStored : Position::Behind;
    if (position > in.size()) return Position::PastEnd;
    in.seek(position);
    return Position::Reached;
}

// The reason of a table entry that cannot be reached.
ErrorCode refuseUnreached(Position where, uint64_t position, const std::string& what, const ByteReader& in,
                          LoadReason& why) {
    if (where == Position::Behind)
        return why.refuse(what + " at byte " + std::to_string(position) + " lies inside the parts before it");
    return why.refuse("cut short: " + what + " lies at byte " + std::to_string(position) + ", the file has " +
                      std::to_string(in.size()));
}

void convertCell(const UnpackedEntry& e, uint8_t* cell) {
    cell[kCellNote] = shiftedNote(e.note, kNoteOffset);
    cell[kCellInstrument] = e.instrument;
    convertVolumeColumn(e.volume, cell[cellEffectOffset(0)], cell[cellOperandOffset(0)]);
    if (e.effect <= 15) {
        convertProtrackerEffect(e.effect, e.operand, cell[cellEffectOffset(1)], cell[cellOperandOffset(1)]);
    } else {
        cell[cellEffectOffset(1)] = e.effect;
        cell[cellOperandOffset(1)] = e.operand;
    }
}

// Unpacks one pattern's data into the grid and returns the highest channel stored.
// Every byte of the data is counted by a mask that starts at 3; command bytes are stored
// combined with it. Fields for rows past the grid and a last command whose fields
// the data does not hold are dropped.
unsigned unpackPattern(std::span<const uint8_t> packed, PatternGrid& grid) {
    const size_t size = packed.size();
    unsigned row = 0;
    unsigned highest = 0;
    size_t i = 0;
    while (i < size) {
        auto command = static_cast<uint8_t>(packed[i] ^ static_cast<uint8_t>(3 + i));
        ++i;
        if (command == 0) {
            ++row;
            continue;
        }
        unsigned channel = command & 15u;
        size_t fields = ((command >> 7) & 1u) + ((command >> 6) & 1u) + ((command >> 5) & 1u) +
                        2u * ((command >> 4) & 1u);
        if (size - i < fields) break;
        UnpackedEntry& e = grid.at(row, channel);
        if (command & 0x80) e.note = packed[i++];
        if (command & 0x40) e.instrument = packed[i++];
        if (command & 0x20) e.volume = packed[i++];
        if (command & 0x10) {
            e.effect = packed[i++];
            e.operand = packed[i++];
        }
        if (grid.contains(row, channel)) highest = std::max(highest, channel);
    }
    return highest;
}

// The file header.
struct DsmFileHeader {
    static constexpr size_t kSize = 176;
    char magic[4];  // "DSM" and the version 0x10
    char title[28];
    uint8_t reserved1[5];
    uint8_t channels;
    uint8_t songLength;
    uint8_t numSamples;
    uint8_t numPatterns;
    uint8_t speed;
    uint8_t tempo;
    uint8_t globalVolume;  // 0..64
    uint8_t reserved2[4];
    uint8_t orders[128];

    void read(ByteReader& in) {
        in.read(magic, sizeof magic);
        in.read(title, sizeof title);
        in.read(reserved1, sizeof reserved1);
        channels = in.u8();
        songLength = in.u8();
        numSamples = in.u8();
        numPatterns = in.u8();
        speed = in.u8();
        tempo = in.u8();
        globalVolume = in.u8();
        in.read(reserved2, sizeof reserved2);
        in.read(orders, sizeof orders);
    }
};

// A sample header, after its "DSI" tag; lengths and loop points count bytes.
struct DsmSampleHeader {
    static constexpr size_t kSize = 43;
    char name[30];
    uint8_t reserved;
    // Where the sample data lies, in 16-byte units: a high byte and a low word.
    uint8_t dataParagraphHigh;
    uint16_t dataParagraphLow;
    uint16_t length;
    uint16_t loopStart;
    uint16_t loopEnd;
    uint16_t c4Speed;
    uint8_t volume;  // 0..64

    void read(ByteReader& in) {
        in.read(name, sizeof name);
        reserved = in.u8();
        dataParagraphHigh = in.u8();
        dataParagraphLow = in.le16();
        length = in.le16();
        loopStart = in.le16();
        loopEnd = in.le16();
        c4Speed = in.le16();
        volume = in.u8();
    }
};

ErrorCode readDsm(Module& module, std::span<const uint8_t> bytes, LoadReason& why) {
    ByteReader in(bytes);
    if (ErrorCode r = needBytes(in, DsmFileHeader::kSize, "the header", why); r != kOk) return r;
    DsmFileHeader header;
    readHeader(header, in);
    std::memcpy(module.signature, header.magic, 3);
    std::memcpy(module.title, header.title, sizeof header.title);
    unsigned channels = header.channels;
    // The model, the default panning and the replay engine hold at most 32 channels.
    if (channels < 1 || channels > kMaxClassicChannels)
        return why.refuse(std::to_string(channels) + " channels: 1 to 32 can be played");
    module.numChannels = static_cast<uint16_t>(channels);
    module.songLength = header.songLength;
    const unsigned numSamples = header.numSamples;
    const unsigned numPatterns = header.numPatterns;
    module.numInstruments = static_cast<uint16_t>(numSamples);
    module.numSamples = static_cast<uint16_t>(numSamples);
    module.numPatterns = static_cast<uint16_t>(numPatterns);
    module.initialSpeed = header.speed;
    module.initialTempo = header.tempo;
    module.initialGlobalVolume = scaleVolume64(header.globalVolume);
    std::memcpy(module.orders, header.orders, sizeof header.orders);

    // Positions of the sample headers and the patterns, in 16-byte units.
    std::vector<uint16_t> samplePositions(numSamples);
    std::vector<uint16_t> patternPositions(numPatterns);
    std::vector<uint64_t> dataPositions(numSamples, 0);
    if (ErrorCode r = needBytes(in, 2 * (uint64_t{numSamples} + numPatterns), "the table of sample and pattern positions", why);
        r != kOk)
        return r;
    for (uint16_t& position : samplePositions) position = in.le16();
    for (uint16_t& position : patternPositions) position = in.le16();

    for (unsigned i = 0; i < numSamples; ++i) {
        const std::string name = "sample " + std::to_string(i + 1) + "'s header";
        Position where = moveTo(in, uint64_t{samplePositions[i]} * kParagraph);
        if (where == Position::NotStored) continue;
        if (where != Position::Reached)
            return refuseUnreached(where, uint64_t{samplePositions[i]} * kParagraph, name, in, why);
        if (ErrorCode r = needBytes(in, 4 + DsmSampleHeader::kSize, name, why); r != kOk) return r;
        uint8_t tag[4];
        in.read(tag, sizeof tag);
        if (std::memcmp(tag, "DSI\x10", 4) != 0) continue;  // not a sample header: instrument stays empty
        DsmSampleHeader h;
        readHeader(h, in);
        Instrument& ins = module.instruments[i];
        Sample& s = module.samples[i];
        std::memcpy(ins.name, h.name, sizeof h.name);
        std::memcpy(s.name, h.name, sizeof h.name);
        dataPositions[i] = (uint64_t{h.dataParagraphHigh} * 65536 + h.dataParagraphLow) * kParagraph;
        s.defaultFlags = kSampleSetsVolume;
        s.panning = 128;
        s.length = h.length;
        s.loopStart = h.loopStart;
        s.loopLength = loopLengthFromEnd(s.loopStart, h.loopEnd);
        setSampleC4Speed(s, h.c4Speed);
        s.volume = scaleVolume64(h.volume);
        if (s.loopLength > 0) {
            s.type = kSampleLoopForward;
            clampLoopToSample(s);
        }
        if (s.length != 0) mapInstrumentToSample(ins, i);
    }

    PatternGrid grid(kRows, UnpackedEntry{0, 0, 255, 0, 0});
    for (unsigned j = 0; j < numPatterns; ++j) {
        const std::string name = "pattern " + std::to_string(j);
        Position where = moveTo(in, uint64_t{patternPositions[j]} * kParagraph);
        if (where == Position::NotStored) continue;  // the pattern stays without rows
        if (where != Position::Reached)
            return refuseUnreached(where, uint64_t{patternPositions[j]} * kParagraph, name, in, why);
        if (ErrorCode r = needBytes(in, 2, name + "'s size", why); r != kOk) return r;
        unsigned size = in.le16();
        // The size counts its own two bytes.
        if (size < 2) return why.refuse(name + " says " + std::to_string(size) + " bytes, fewer than its size field");
        if (size - 2 > in.remaining())
            return why.refuse(name + " says " + std::to_string(size - 2) + " bytes, " + std::to_string(in.remaining()) +
                              " are left");
        std::span<const uint8_t> packed = in.block(size - 2);
        grid.clear();
        unsigned highest = unpackPattern(packed, grid);
        unsigned patternChannels = std::min<unsigned>(module.numChannels, highest + 1);
        if (!module.allocPatternData(j, kRows, patternChannels, 2)) return kErrOutOfMemory;
        const Pattern& pattern = module.patterns[j];
        for (unsigned row = 0; row < kRows; ++row)
            for (unsigned c = 0; c < patternChannels; ++c) convertCell(grid.at(row, c), pattern.cell(row, c));
    }

    for (unsigned k = 0; k < numSamples; ++k) {
        Sample& s = module.samples[k];
        Position where = moveTo(in, dataPositions[k]);
        if (where == Position::NotStored) continue;
        if (where == Position::Behind)
            return refuseUnreached(where, dataPositions[k], "sample " + std::to_string(k + 1) + "'s data", in, why);
        if (where == Position::PastEnd) {
            // The file ends before the data: the sample stays silent.
            if (s.length > 0) warnSampleCut(module, s, 0, s.length);
            s.length = s.loopStart = s.loopLength = 0;
            s.type = 0;
            module.instruments[k].numSamples = 0;
            continue;
        }
        s.data = module.allocSampleData(s.length + 8);
        if (!s.data) return kErrOutOfMemory;
        // Frames past the end of a cut file stay silent.
        if (s.length > in.remaining()) warnSampleCut(module, s, in.remaining(), s.length);
        if (!loadSampleData(in, s.data, s.length, s.length, 0)) return kErrOutOfMemory;
    }

    module.setTrackerName("Digisound Interface Kit");
    module.setDefaultPanning();
    return module.finishLoading();
}

}  // namespace

LoadResult loadDsm(Module& module, std::span<const uint8_t> bytes) {
    return runLoader(module, [&](LoadReason& why) { return readDsm(module, bytes, why); });
}


}  // namespace quorvia
