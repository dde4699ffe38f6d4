// Multitracker modules: patterns are tables of 32 track numbers, each track one channel's
// column of rows, shared between patterns.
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

constexpr uint8_t kMtmVersion = 0x10;
constexpr unsigned kMtmOrderBytes = 128;
constexpr unsigned kMtmTrackSlots = 32;
constexpr unsigned kMtmSampleHeaderSize = 37;

// One track row (3 bytes) into a 4-byte cell.
void convertMtmCell(const uint8_t* in, uint8_t* cell) {
    unsigned n = in[0] >> 2;
    cell[kCellNote] = static_cast<uint8_t>(n ? n + 25 : 0);
    cell[kCellInstrument] = static_cast<uint8_t>(((in[0] & 3u) << 4) | (in[1] >> 4));
    convertProtrackerEffect(in[1] & 0x0F, in[2], cell[cellEffectOffset(0)], cell[cellOperandOffset(0)]);
}

}  // namespace

namespace {

ErrorCode readMtm(Module& module, const std::filesystem::path& path) {
    FileStream stream(path);

    uint8_t header[66];
    stream.readPadded(header, sizeof header);
    std::memcpy(module.signature, header, 3);
    if (header[3] != kMtmVersion) return kErrLoaderFailed;
    std::memcpy(module.title, header + 4, 20);
    const unsigned numTracks = readLE16(header + 24);
    module.numPatterns = static_cast<uint16_t>(header[26] + 1);
    // The order list holds 128 entries; a larger count would play entries never stored.
    module.songLength = static_cast<uint16_t>(std::min<unsigned>(header[27] + 1u, kMtmOrderBytes));
    const unsigned commentLength = readLE16(header + 28);
    const unsigned numHeaders = header[30];
    const unsigned rows = header[32];
    // Only 32 track slots exist per pattern, so channels past 32 could never hold notes.
    const unsigned channels = std::min<unsigned>(header[33], kMaxChannels);
    if (rows == 0 || channels == 0) return kErrLoaderFailed;
    module.numChannels = static_cast<uint16_t>(channels);
    module.numInstruments = static_cast<uint16_t>(numHeaders);
    module.initialSpeed = 6;
    module.initialTempo = 125;
    module.initialGlobalVolume = 255;

    unsigned s = 0;
    for (unsigned j = 0; j < numHeaders; ++j) {
        uint8_t h[kMtmSampleHeaderSize];
        stream.readPadded(h, sizeof h);
        Instrument& ins = module.instruments[j];
        std::memcpy(ins.name, h, 22);
        uint32_t length = readLE32(h + 22);
        if (length == 0) continue;
        mapInstrumentToSample(ins, s);
        Sample& smp = module.samples[s];
        std::memcpy(smp.name, h, 22);
        smp.defaultFlags = kSampleSetsVolume;
        smp.length = length;
        smp.loopStart = readLE32(h + 26);
        // A loop end before the loop start is no loop.
        smp.loopLength = loopLengthFromEnd(smp.loopStart, readLE32(h + 30));
        smp.finetune = static_cast<int8_t>(static_cast<uint8_t>(h[34] << 4));
        smp.volume = scaleVolume64(h[35]);
        normalizeModLoop(smp);
        ++s;
    }
    module.numSamples = static_cast<uint16_t>(s);

    uint8_t orders[kMtmOrderBytes];
    stream.readPadded(orders, sizeof orders);
    std::memcpy(module.orders, orders, module.songLength);

    // Tracks the file cannot hold read as empty; the buffer never grows past the file.
    const size_t trackBytes = rows * 3u;
    const uint64_t trackStart = stream.position();
    const uint64_t heldTracks = (stream.remaining() + trackBytes - 1) / trackBytes;
    const size_t storedTracks = static_cast<size_t>(std::min<uint64_t>(numTracks, heldTracks));
    std::vector<uint8_t> tracks;
    std::vector<uint16_t> sequence;
    try {
        tracks.resize(storedTracks * trackBytes);
        sequence.resize(static_cast<size_t>(module.numPatterns) * kMtmTrackSlots);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    stream.readPadded(tracks.data(), tracks.size());
    stream.seek(trackStart + static_cast<uint64_t>(numTracks) * trackBytes);
    stream.readWords(sequence.data(), sequence.size());

    for (unsigned p = 0; p < module.numPatterns; ++p) {
        if (!module.allocPatternData(p, rows, channels, 1)) return kErrOutOfMemory;
        const Pattern& pat = module.patterns[p];
        for (unsigned c = 0; c < channels; ++c) {
            unsigned t = sequence[p * kMtmTrackSlots + c];
            if (t == 0 || t > storedTracks) continue;
            const uint8_t* in = tracks.data() + (t - 1) * trackBytes;
            for (unsigned r = 0; r < rows; ++r, in += 3) convertMtmCell(in, pat.cell(r, c));
        }
    }

    stream.skip(commentLength);
    for (unsigned i = 0; i < s; ++i) {
        if (ErrorCode e = readSampleData(module, stream, module.samples[i], SAMPLE_UNSIGNED); e != kOk)
            return e;
    }

    module.setTrackerName("Multitracker");
    module.setDefaultPanning();
    return module.finishLoading();
}

}  // namespace

ErrorCode loadMtm(Module& module, const std::filesystem::path& path) {
    return runLoader(module, [&] { return readMtm(module, path); });
}

}  // namespace quorvia
