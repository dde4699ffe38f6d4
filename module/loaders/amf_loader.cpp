// Asylum Music Format: a fixed-layout, MOD-like song of 8 channels and 64-row patterns,
// with samples that carry a Protracker finetune index.
// A file cut short: headers read 0 past its end, cells it lacks are empty, and each sample
// keeps the data the file still holds.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "module/byte_reader.h"
#include "module/loaders/loader_util.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"

namespace quorvia {
namespace {

// The header area holds 64 sample headers whatever the count says; more headers push the
// patterns further back.
constexpr unsigned kSampleHeaderSlots = 64;
constexpr unsigned kChannels = 8;
constexpr unsigned kRows = 64;
constexpr unsigned kPatternBytes = kRows * kChannels * 4;

void convertCell(const uint8_t* in, uint8_t* cell) {
    // Notes are stored one below the model's numbering; one that would leave the note
    // range is dropped.
    cell[kCellNote] = shiftedNote(in[0], 1);
    cell[kCellInstrument] = in[1];
    uint8_t& code = cell[cellEffectOffset(0)];
    uint8_t& operand = cell[cellOperandOffset(0)];
    if (in[2] <= 15) {
        convertProtrackerEffect(in[2], in[3], code, operand);
    } else {
        code = in[2];
        operand = in[3];
    }
}

}  // namespace

namespace {

// The file header.
struct AmfFileHeader {
    static constexpr size_t kSize = 294;
    char magic[32];  // "ASYLUM Music Format V1.0", zero-padded
    uint8_t speed;
    uint8_t tempo;
    uint8_t numSamples;
    uint8_t numPatterns;
    uint8_t songLength;
    uint8_t reserved;  // not used
    uint8_t orders[kMaxOrders];

    void read(ByteReader& in) {
        in.read(magic, sizeof magic);
        speed = in.u8();
        tempo = in.u8();
        numSamples = in.u8();
        numPatterns = in.u8();
        songLength = in.u8();
        reserved = in.u8();
        in.read(orders, sizeof orders);
    }
};

// One sample header; lengths and loop points count bytes of signed 8-bit data.
struct AmfSampleHeader {
    static constexpr size_t kSize = 37;
    char name[22];
    uint8_t finetune;  // index into the Protracker finetune steps
    uint8_t volume;    // 0..64
    uint8_t reserved;  // not used
    uint32_t length;
    uint32_t loopStart;
    uint32_t loopLength;

    void read(ByteReader& in) {
        in.read(name, sizeof name);
        finetune = in.u8();
        volume = in.u8();
        reserved = in.u8();
        length = in.le32();
        loopStart = in.le32();
        loopLength = in.le32();
    }
};

ErrorCode readAmf(Module& module, std::span<const uint8_t> bytes, LoadReason& why) {
    ByteReader in(bytes);

    if (ErrorCode r = needBytes(in, AmfFileHeader::kSize, "the header", why); r != kOk) return r;
    AmfFileHeader header;
    readHeader(header, in);
    std::memcpy(module.signature, header.magic, 6);
    module.initialSpeed = header.speed;
    module.initialTempo = header.tempo;
    unsigned sampleCount = header.numSamples;
    module.numInstruments = static_cast<uint16_t>(sampleCount);
    module.numSamples = static_cast<uint16_t>(sampleCount);
    module.numPatterns = header.numPatterns;
    module.songLength = header.songLength;
    std::memcpy(module.orders, header.orders, kMaxOrders);
    module.numChannels = kChannels;
    module.initialGlobalVolume = 255;

    // The sample header table has room for at least 64 headers, used or not.
    const uint64_t headerTable = uint64_t{std::max(sampleCount, kSampleHeaderSlots)} * AmfSampleHeader::kSize;
    if (ErrorCode r = needBytes(in, headerTable, "the sample headers", why); r != kOk) return r;
    for (unsigned i = 0; i < sampleCount; ++i) {
        AmfSampleHeader h;
        readHeader(h, in);
        Instrument& ins = module.instruments[i];
        Sample& s = module.samples[i];
        std::memcpy(ins.name, h.name, sizeof h.name);
        std::memcpy(s.name, h.name, sizeof h.name);
        // An index outside the table is taken as no finetune.
        unsigned finetune = h.finetune < 16 ? h.finetune : 0;
        setSampleC4Speed(s, kModFinetuneC4Speeds[finetune]);
        s.defaultFlags = kSampleSetsVolume;
        s.volume = scaleVolume64(h.volume);
        s.length = h.length;
        s.loopStart = h.loopStart;
        s.loopLength = h.loopLength;
        if (s.length < 3)
            s.length = 0;  // too short to play: the instrument stays empty
        else
            mapInstrumentToSample(ins, i);
        normalizeModLoop(s);
    }

    in.seek(AmfFileHeader::kSize + std::max(sampleCount, kSampleHeaderSlots) * AmfSampleHeader::kSize);
    // Each cell is 4 bytes: note, instrument, effect and operand.
    std::vector<uint8_t> raw(kPatternBytes);
    for (unsigned p = 0; p < module.numPatterns; ++p) {
        if (ErrorCode r = needBytes(in, raw.size(), "pattern " + std::to_string(p), why); r != kOk) return r;
        in.read(raw.data(), raw.size());
        if (!module.allocPatternData(p, kRows, kChannels, 1)) return kErrOutOfMemory;
        const Pattern& pat = module.patterns[p];
        for (unsigned row = 0; row < kRows; ++row)
            for (unsigned c = 0; c < kChannels; ++c) convertCell(&raw[(row * kChannels + c) * 4], pat.cell(row, c));
    }

    for (unsigned i = 0; i < sampleCount; ++i) {
        if (module.instruments[i].numSamples == 0) continue;
        if (ErrorCode e = readSampleData(module, in, module.samples[i], 0); e != kOk) return e;
    }

    module.setTrackerName("..converted..");
    module.setDefaultPanning();
    return module.finishLoading();
}

}  // namespace

LoadResult loadAmf(Module& module, std::span<const uint8_t> bytes) {
    return runLoader(module, [&](LoadReason& why) { return readAmf(module, bytes, why); });
}


}  // namespace quorvia
