// Multitracker modules: patterns are tables of 32 track numbers, each track one channel's
// column of rows, shared between patterns.
// A file cut short inside its headers, order list, tracks or track table is refused; one cut
// in its comment or sample data loads, each sample keeping the data the file still holds.
#include <algorithm>
#include <cstring>
#include <new>
#include <span>
#include <vector>

#include "module/byte_reader.h"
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

// One track row (3 bytes) into a 4-byte cell.
void convertMtmCell(const uint8_t* in, uint8_t* cell) {
    unsigned n = in[0] >> 2;
    cell[kCellNote] = static_cast<uint8_t>(n ? n + 25 : 0);
    cell[kCellInstrument] = static_cast<uint8_t>(((in[0] & 3u) << 4) | (in[1] >> 4));
    convertProtrackerEffect(in[1] & 0x0F, in[2], cell[cellEffectOffset(0)], cell[cellOperandOffset(0)]);
}

}  // namespace

namespace {

// The file header.
struct MtmFileHeader {
    static constexpr size_t kSize = 66;
    char magic[3];  // "MTM"
    uint8_t version;
    char title[20];
    uint16_t numTracks;
    uint8_t lastPattern;
    uint8_t lastOrder;
    uint16_t commentLength;
    uint8_t numSamples;
    uint8_t attributes;
    uint8_t rows;      // rows of every track
    uint8_t channels;  // tracks played per pattern
    uint8_t panning[32];

    void read(ByteReader& in) {
        in.read(magic, sizeof magic);
        version = in.u8();
        in.read(title, sizeof title);
        numTracks = in.le16();
        lastPattern = in.u8();
        lastOrder = in.u8();
        commentLength = in.le16();
        numSamples = in.u8();
        attributes = in.u8();
        rows = in.u8();
        channels = in.u8();
        in.read(panning, sizeof panning);
    }
};

// One sample header; lengths and loop points count bytes of unsigned 8-bit data.
struct MtmSampleHeader {
    static constexpr size_t kSize = 37;
    char name[22];
    uint32_t length;
    uint32_t loopStart;
    uint32_t loopEnd;
    uint8_t finetune;  // low nibble, signed
    uint8_t volume;    // 0..64
    uint8_t attributes;

    void read(ByteReader& in) {
        in.read(name, sizeof name);
        length = in.le32();
        loopStart = in.le32();
        loopEnd = in.le32();
        finetune = in.u8();
        volume = in.u8();
        attributes = in.u8();
    }
};

ErrorCode readMtm(Module& module, std::span<const uint8_t> bytes, LoadReason& why) {
    ByteReader in(bytes);

    if (ErrorCode r = needBytes(in, MtmFileHeader::kSize, "the header", why); r != kOk) return r;
    MtmFileHeader header;
    readHeader(header, in);
    std::memcpy(module.signature, header.magic, sizeof header.magic);
    if (header.version != kMtmVersion)
        return why.refuse("version " + std::to_string(header.version >> 4) + "." + std::to_string(header.version & 15) +
                          " cannot be read (1.0 can)");
    std::memcpy(module.title, header.title, sizeof header.title);
    const unsigned numTracks = header.numTracks;
    module.numPatterns = static_cast<uint16_t>(header.lastPattern + 1);
    // The order list holds 128 entries; a larger count would play entries never stored.
    module.songLength = static_cast<uint16_t>(std::min<unsigned>(header.lastOrder + 1u, kMtmOrderBytes));
    const unsigned numHeaders = header.numSamples;
    const unsigned rows = header.rows;
    // Only 32 track slots exist per pattern, so channels past 32 could never hold notes.
    const unsigned channels = std::min<unsigned>(header.channels, kMaxClassicChannels);
    if (rows == 0) return why.refuse("its tracks have no rows");
    if (channels == 0) return why.refuse("no channel is in use");
    module.numChannels = static_cast<uint16_t>(channels);
    module.numInstruments = static_cast<uint16_t>(numHeaders);
    module.initialSpeed = 6;
    module.initialTempo = 125;
    module.initialGlobalVolume = 255;

    if (ErrorCode r = needBytes(in, uint64_t{numHeaders} * MtmSampleHeader::kSize, "the sample headers", why); r != kOk)
        return r;
    unsigned s = 0;
    for (unsigned j = 0; j < numHeaders; ++j) {
        MtmSampleHeader h;
        readHeader(h, in);
        Instrument& ins = module.instruments[j];
        std::memcpy(ins.name, h.name, sizeof h.name);
        if (h.length == 0) continue;
        mapInstrumentToSample(ins, s);
        Sample& smp = module.samples[s];
        std::memcpy(smp.name, h.name, sizeof h.name);
        smp.defaultFlags = kSampleSetsVolume;
        smp.length = h.length;
        smp.loopStart = h.loopStart;
        // A loop end before the loop start is no loop.
        smp.loopLength = loopLengthFromEnd(smp.loopStart, h.loopEnd);
        smp.finetune = static_cast<int8_t>(static_cast<uint8_t>(h.finetune << 4));
        smp.volume = scaleVolume64(h.volume);
        normalizeModLoop(smp);
        ++s;
    }
    module.numSamples = static_cast<uint16_t>(s);

    if (ErrorCode r = needBytes(in, kMtmOrderBytes, "the order list", why); r != kOk) return r;
    uint8_t orders[kMtmOrderBytes];
    in.read(orders, sizeof orders);
    std::memcpy(module.orders, orders, module.songLength);

    // The tracks and the table of each pattern's tracks must all be there; checked before
    // the buffer is sized, so it never grows past the file.
    const size_t trackBytes = rows * 3u;
    const uint64_t trackStart = in.position();
    if (ErrorCode r = needBytes(in, uint64_t{numTracks} * trackBytes, "the " + std::to_string(numTracks) + " tracks", why);
        r != kOk)
        return r;
    const uint64_t tableBytes = uint64_t{module.numPatterns} * kMtmTrackSlots * 2;
    if (in.remaining() - uint64_t{numTracks} * trackBytes < tableBytes)
        return why.refuse(cutShortText("the track table", tableBytes, trackStart + uint64_t{numTracks} * trackBytes,
                                       in.size()));
    const size_t storedTracks = numTracks;
    std::vector<uint8_t> tracks;
    std::vector<uint16_t> sequence;
    try {
        tracks.resize(storedTracks * trackBytes);
        sequence.resize(static_cast<size_t>(module.numPatterns) * kMtmTrackSlots);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    in.read(tracks.data(), tracks.size());
    in.seek(trackStart + static_cast<uint64_t>(numTracks) * trackBytes);
    // Each pattern: 32 track numbers, 0 for an empty track.
    for (uint16_t& track : sequence) track = in.le16();

    for (unsigned p = 0; p < module.numPatterns; ++p) {
        if (!module.allocPatternData(p, rows, channels, 1)) return kErrOutOfMemory;
        const Pattern& pat = module.patterns[p];
        for (unsigned c = 0; c < channels; ++c) {
            unsigned t = sequence[p * kMtmTrackSlots + c];
            if (t == 0 || t > storedTracks) continue;
            const uint8_t* row = tracks.data() + (t - 1) * trackBytes;
            for (unsigned r = 0; r < rows; ++r, row += 3) convertMtmCell(row, pat.cell(r, c));
        }
    }

    // The comment: lines of 40 characters, each padded with NULs.
    module.message = fixedLineMessageText(in.block(header.commentLength), 40);
    for (unsigned i = 0; i < s; ++i) {
        if (ErrorCode e = readSampleData(module, in, module.samples[i], kDecodeUnsigned); e != kOk)
            return e;
    }

    module.setTrackerName("Multitracker");
    module.setDefaultPanning();
    return module.finishLoading();
}

}  // namespace

LoadResult loadMtm(Module& module, std::span<const uint8_t> bytes) {
    return runLoader(module, [&](LoadReason& why) { return readMtm(module, bytes, why); });
}


}  // namespace quorvia
