// Digisound Interface Kit modules ("DSM" and 0x10): tables of positions in 16-byte units,
// tagged sample headers, masked packed patterns of 64 rows and signed 8-bit sample data.
#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "module/file_stream.h"
#include "module/loaders/loader_util.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"

namespace quorvia {
namespace {

constexpr unsigned kHeaderSize = 176;
constexpr unsigned kSampleHeaderSize = 43;  // after the 4-byte tag
constexpr unsigned kRows = 64;
constexpr unsigned kParagraph = 16;
constexpr unsigned kNoteOffset = 24;  // the format's note 1 is the model's note 25

enum class Position { Reached, NotStored, Behind, PastEnd };

// Everything in the file is read front to back: a table entry may only point at or after
// the current position. Position 0 means "not stored". A position behind the current one,
// or past the end, is a damaged file (-8), not a lack of memory.
Position moveTo(FileStream& stream, uint64_t position) {
    if (position < stream.position()) return position == 0 ? Position::NotStored : Position::Behind;
    if (position > stream.fileSize()) return Position::PastEnd;
    stream.seek(position);
    return Position::Reached;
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

// Unpacks one pattern's data into the work area and returns the highest channel stored.
// Every byte of the data is counted by a mask that starts at 3; command bytes are stored
// combined with it. Fields for rows past the work area and a last command whose fields
// the data does not hold are dropped.
unsigned unpackPattern(const uint8_t* packed, size_t size, UnpackWorkArea& work) {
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
        UnpackedEntry ignored;
        bool stored = work.contains(row, channel);
        UnpackedEntry& e = stored ? work.at(row, channel) : ignored;
        if (command & 0x80) e.note = packed[i++];
        if (command & 0x40) e.instrument = packed[i++];
        if (command & 0x20) e.volume = packed[i++];
        if (command & 0x10) {
            e.effect = packed[i++];
            e.operand = packed[i++];
        }
        if (stored) highest = std::max(highest, channel);
    }
    return highest;
}

ErrorCode load(Module& module, const std::filesystem::path& path) {
    FileStream stream(path);
    uint8_t header[kHeaderSize];
    stream.readPadded(header, sizeof header);
    std::memcpy(module.signature, header, 3);
    std::memcpy(module.title, header + 4, 28);
    unsigned channels = header[37];
    // The model, the default panning and the replay engine hold at most 32 channels.
    if (channels < 1 || channels > kMaxChannels) return kErrLoaderFailed;
    module.numChannels = static_cast<uint16_t>(channels);
    module.songLength = header[38];
    const unsigned numSamples = header[39];
    const unsigned numPatterns = header[40];
    module.numInstruments = static_cast<uint16_t>(numSamples);
    module.numSamples = static_cast<uint16_t>(numSamples);
    module.numPatterns = static_cast<uint16_t>(numPatterns);
    module.initialSpeed = header[41];
    module.initialTempo = header[42];
    module.initialGlobalVolume = scaleVolume64(header[43]);
    std::memcpy(module.orders, header + 48, 128);

    std::vector<uint16_t> samplePositions(numSamples);
    std::vector<uint16_t> patternPositions(numPatterns);
    std::vector<uint64_t> dataPositions(numSamples, 0);
    stream.readWords(samplePositions.data(), numSamples);
    stream.readWords(patternPositions.data(), numPatterns);

    for (unsigned i = 0; i < numSamples; ++i) {
        Position where = moveTo(stream, uint64_t{samplePositions[i]} * kParagraph);
        if (where == Position::NotStored) continue;
        if (where != Position::Reached) return kErrLoaderFailed;
        uint8_t tag[4];
        stream.readPadded(tag, 4);
        if (std::memcmp(tag, "DSI\x10", 4) != 0) continue;  // not a sample header: instrument stays empty
        uint8_t h[kSampleHeaderSize];
        stream.readPadded(h, sizeof h);
        Instrument& ins = module.instruments[i];
        Sample& s = module.samples[i];
        std::memcpy(ins.name, h, 30);
        std::memcpy(s.name, h, 30);
        dataPositions[i] = (uint64_t{h[31]} * 65536 + readLE16(h + 32)) * kParagraph;
        s.defaultFlags = kSampleSetsVolume;
        s.panning = 128;
        s.length = readLE16(h + 34);
        s.loopStart = readLE16(h + 36);
        unsigned loopEnd = readLE16(h + 38);
        s.loopLength = loopLengthFromEnd(s.loopStart, loopEnd);
        setSampleC4Speed(s, readLE16(h + 40));
        s.volume = scaleVolume64(h[42]);
        if (s.loopLength > 0) {
            s.type = kSampleLoopForward;
            clampLoopToSample(s);
        }
        if (s.length != 0) mapInstrumentToSample(ins, i);
    }

    UnpackWorkArea work(kRows);
    std::vector<uint8_t> packed;
    for (unsigned j = 0; j < numPatterns; ++j) {
        Position where = moveTo(stream, uint64_t{patternPositions[j]} * kParagraph);
        if (where == Position::NotStored) continue;  // the pattern stays without rows
        if (where != Position::Reached) return kErrLoaderFailed;
        unsigned size = stream.readWord();
        if (size < 2) return kErrLoaderFailed;  // the size counts its own two bytes
        packed.resize(size - 2);
        // Only what the file holds is unpacked: a cut pattern ends where the file ends.
        size_t held = stream.readPadded(packed.data(), packed.size());
        work.reset(UnpackedEntry{0, 0, 255, 0, 0});
        unsigned highest = unpackPattern(packed.data(), held, work);
        unsigned patternChannels = std::min<unsigned>(module.numChannels, highest + 1);
        if (!module.allocPatternData(j, kRows, patternChannels, 2)) return kErrOutOfMemory;
        const Pattern& pattern = module.patterns[j];
        for (unsigned row = 0; row < kRows; ++row)
            for (unsigned c = 0; c < patternChannels; ++c) convertCell(work.at(row, c), pattern.cell(row, c));
    }

    for (unsigned k = 0; k < numSamples; ++k) {
        Position where = moveTo(stream, dataPositions[k]);
        if (where == Position::NotStored) continue;
        if (where != Position::Reached) return kErrLoaderFailed;
        Sample& s = module.samples[k];
        s.data = module.allocSampleData(s.length + 8);
        if (!s.data) return kErrOutOfMemory;
        // Frames past the end of a cut file stay silent.
        if (!loadSampleData(stream, s.data, s.length, s.length, 0)) return kErrOutOfMemory;
    }

    module.setTrackerName("Digisound Interface Kit");
    module.setDefaultPanning();
    return module.finishLoading();
}

}  // namespace

ErrorCode loadDsm(Module& module, const std::filesystem::path& path) {
    return runLoader(module, [&] { return load(module, path); });
}

}  // namespace quorvia
