// Asylum Music Format: a fixed-layout, MOD-like song of 8 channels and 64-row patterns,
// with samples that carry a Protracker finetune index.
#include <algorithm>
#include <cstring>
#include <vector>

#include "module/file_stream.h"
#include "module/loaders/loader_util.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"

namespace quorvia {
namespace {

constexpr unsigned kHeaderBytes = 294;
constexpr unsigned kSampleHeaderBytes = 37;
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

ErrorCode readAmf(Module& module, const std::filesystem::path& path) {
    FileStream stream(path);

    uint8_t h[kHeaderBytes];
    stream.readPadded(h, sizeof h);
    std::memcpy(module.signature, h, 6);
    module.initialSpeed = h[32];
    module.initialTempo = h[33];
    unsigned sampleCount = h[34];
    module.numInstruments = static_cast<uint16_t>(sampleCount);
    module.numSamples = static_cast<uint16_t>(sampleCount);
    module.numPatterns = h[35];
    module.songLength = h[36];
    std::memcpy(module.orders, h + 38, kMaxOrders);
    module.numChannels = kChannels;
    module.initialGlobalVolume = 255;

    for (unsigned i = 0; i < sampleCount; ++i) {
        uint8_t r[kSampleHeaderBytes];
        stream.readPadded(r, sizeof r);
        Instrument& ins = module.instruments[i];
        Sample& s = module.samples[i];
        std::memcpy(ins.name, r, 22);
        std::memcpy(s.name, r, 22);
        // An index outside the table is taken as no finetune.
        unsigned finetune = r[22] < 16 ? r[22] : 0;
        setSampleC4Speed(s, kModFinetuneC4Speeds[finetune]);
        s.defaultFlags = kSampleSetsVolume;
        s.volume = scaleVolume64(r[23]);
        s.length = readLE32(r + 25);
        s.loopStart = readLE32(r + 29);
        s.loopLength = readLE32(r + 33);
        if (s.length < 3)
            s.length = 0;  // too short to play: the instrument stays empty
        else
            mapInstrumentToSample(ins, i);
        normalizeModLoop(s);
    }

    stream.seek(kHeaderBytes + std::max(sampleCount, kSampleHeaderSlots) * kSampleHeaderBytes);
    std::vector<uint8_t> raw(kPatternBytes);
    for (unsigned p = 0; p < module.numPatterns; ++p) {
        stream.readPadded(raw.data(), raw.size());
        if (!module.allocPatternData(p, kRows, kChannels, 1)) return kErrOutOfMemory;
        const Pattern& pat = module.patterns[p];
        for (unsigned row = 0; row < kRows; ++row)
            for (unsigned c = 0; c < kChannels; ++c) convertCell(&raw[(row * kChannels + c) * 4], pat.cell(row, c));
    }

    for (unsigned i = 0; i < sampleCount; ++i) {
        if (module.instruments[i].numSamples == 0) continue;
        if (ErrorCode e = readSampleData(module, stream, module.samples[i], 0); e != kOk) return e;
    }

    module.setTrackerName("..converted..");
    module.setDefaultPanning();
    return module.finishLoading();
}

}  // namespace

ErrorCode loadAmf(Module& module, const std::filesystem::path& path) {
    return runLoader(module, [&] { return readAmf(module, path); });
}

}  // namespace quorvia
