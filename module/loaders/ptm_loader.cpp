// Polytracker modules: packed patterns at positions given in 16-byte units, delta-coded
// samples at absolute positions.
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

constexpr uint16_t kPtmVersion = 0x0203;
constexpr unsigned kPtmHeaderSize = 608;
constexpr unsigned kPtmSampleHeaderSize = 80;
constexpr unsigned kPtmPatternSlots = 128;
constexpr unsigned kPtmRows = 64;
constexpr unsigned kPtmWorkChannels = 32;
constexpr uint8_t kPtmNoVolume = 255;
constexpr uint8_t kPtmKeyOff = 254;

struct WorkCell {
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = kPtmNoVolume;
    uint8_t effect = 0;
    uint8_t operand = 0;
};

void convertPtmEffect(unsigned e, unsigned x, uint8_t& code, uint8_t& operand) {
    static constexpr uint8_t kCodes[19] = {
        fx::Arpeggio,     fx::PortaUpFine,     fx::PortaDownFine,       fx::TonePorta,
        fx::Vibrato,      fx::TonePortaVolSlide, fx::VibratoVolSlide,   fx::Tremolo,
        fx::None,         fx::SampleOffset,    fx::CombinedVolumeSlide, fx::PositionJump,
        fx::SetVolume,    fx::PatternBreak,    fx::ExtendedBase,        fx::SetSpeedTempo,
        fx::SetGlobalVolume, fx::MultiRetrigger, fx::FineVibrato};
    code = e < 19 ? kCodes[e] : fx::None;
    operand = static_cast<uint8_t>(x);
    if (e == 0 && x == 0) code = fx::None;
    if (e == 12 || e == 16) operand = scaleVolume64(x);
    if (e == 14) {
        code = static_cast<uint8_t>(fx::ExtendedBase + (x >> 4));
        operand = static_cast<uint8_t>(x & 15);
    }
    if (code == fx::None) operand = 0;
}

void convertPtmCell(const WorkCell& w, uint8_t* cell) {
    cell[kCellNote] = w.note == kPtmKeyOff ? kNoteKeyOff : w.note;
    cell[kCellInstrument] = w.instrument;
    convertVolumeColumn(w.volume, cell[cellEffectOffset(0)], cell[cellOperandOffset(0)]);
    convertPtmEffect(w.effect, w.operand, cell[cellEffectOffset(1)], cell[cellOperandOffset(1)]);
}

// Unpacks one pattern's bytes into the work area; returns the number of channels in use
// (highest channel seen + 1, at least 1). Fields announced past the end read as 0.
unsigned unpackPtmPattern(const std::vector<uint8_t>& packed, WorkCell* work) {
    std::fill(work, work + kPtmRows * kPtmWorkChannels, WorkCell{});
    size_t pos = 0;
    auto next = [&]() -> uint8_t {
        if (pos >= packed.size()) return 0;
        return packed[pos++];
    };
    unsigned row = 0;
    unsigned highest = 0;
    while (pos < packed.size()) {
        uint8_t d = next();
        if (d == 0) {
            ++row;
            continue;
        }
        unsigned channel = d & 31u;
        highest = std::max(highest, channel);
        WorkCell dropped;
        WorkCell& w = row < kPtmRows ? work[row * kPtmWorkChannels + channel] : dropped;
        if (d & 0x20) {
            w.note = next();
            w.instrument = next();
        }
        if (d & 0x40) {
            w.effect = next();
            w.operand = next();
        }
        if (d & 0x80) w.volume = next();
    }
    return highest + 1;
}

}  // namespace

namespace {

ErrorCode readPtm(Module& module, const std::filesystem::path& path) {
    FileStream stream(path);

    uint8_t header[kPtmHeaderSize];
    stream.readPadded(header, sizeof header);
    if (readLE16(header + 29) != kPtmVersion) return kErrLoaderFailed;
    std::memcpy(module.title, header, 28);
    std::memcpy(module.signature, header + 44, 4);
    const unsigned songLength = readLE16(header + 32);
    const unsigned numHeaders = readLE16(header + 34);
    const unsigned numPatterns = readLE16(header + 36);
    const unsigned channels = readLE16(header + 38);
    // Counts past the file's own tables (256 orders, 128 pattern positions) or the model's
    // limits (256 instruments, 32 channels) mark a damaged file.
    if (songLength > kMaxOrders || numHeaders > kMaxInstruments || numPatterns > kPtmPatternSlots ||
        channels < 1 || channels > kMaxChannels)
        return kErrLoaderFailed;
    module.songLength = static_cast<uint16_t>(songLength);
    module.numInstruments = static_cast<uint16_t>(numHeaders);
    module.numPatterns = static_cast<uint16_t>(numPatterns);
    module.numChannels = static_cast<uint16_t>(channels);
    module.initialSpeed = 6;
    module.initialTempo = 125;
    module.initialGlobalVolume = 255;
    std::memcpy(module.orders, header + 96, songLength);
    // Pattern positions in 16-byte units; the entry after the last pattern is where its
    // data ends.
    uint32_t patternPosition[kPtmPatternSlots + 1] = {};
    for (unsigned p = 0; p < kPtmPatternSlots; ++p) patternPosition[p] = readLE16(header + 352 + 2 * p);

    uint32_t dataPosition[kMaxSamples] = {};
    bool haveEnd = false;
    unsigned s = 0;
    for (unsigned j = 0; j < numHeaders; ++j) {
        uint8_t h[kPtmSampleHeaderSize];
        stream.readPadded(h, sizeof h);
        const uint8_t kind = h[0];
        Sample& smp = module.samples[s];
        std::memcpy(smp.name, h + 1, 12);
        smp.volume = scaleVolume64(h[13]);
        setSampleC4Speed(smp, readLE16(h + 14));
        const uint32_t position = readLE32(h + 18);
        smp.length = readLE32(h + 22);
        smp.loopStart = readLE32(h + 26);
        int64_t loopLength = static_cast<int64_t>(readLE32(h + 30)) - smp.loopStart - 1;
        if (kind & 0x10) --loopLength;
        smp.loopLength = loopLength < 0 ? 0 : static_cast<uint32_t>(loopLength);
        smp.defaultFlags = kSampleSetsVolume;
        smp.panning = 128;
        dataPosition[s] = position;
        if (position != 0 && !haveEnd) {
            patternPosition[numPatterns] = position / 16;
            haveEnd = true;
        }
        std::memcpy(module.instruments[j].name, h + 48, 28);
        if (kind & 0x04) smp.type = (kind & 0x08) ? kSampleLoopPingPong : kSampleLoopForward;
        if (kind & 0x10) {
            smp.type |= kSample16Bit;
            smp.length >>= 1;
            smp.loopStart >>= 1;
            smp.loopLength >>= 1;
        }
        if ((kind & 3) != 0 && smp.length != 0) {
            // A loop past the sample end is cut back to the end.
            if (smp.loopMode() != kSampleLoopNone) clampLoopToSample(smp);
            mapInstrumentToSample(module.instruments[j], s);
            ++s;
        } else {
            smp = Sample{};
            dataPosition[s] = 0;
        }
    }
    module.numSamples = static_cast<uint16_t>(s);
    // Without any sample data the last pattern runs to the end of the file.
    if (!haveEnd) patternPosition[numPatterns] = static_cast<uint32_t>((stream.fileSize() + 15) / 16);

    // Every pattern must end where or after it starts.
    for (unsigned p = 0; p < numPatterns; ++p)
        if (patternPosition[p + 1] < patternPosition[p]) return kErrLoaderFailed;

    std::vector<WorkCell> work;
    std::vector<uint8_t> packed;
    try {
        work.resize(kPtmRows * kPtmWorkChannels);
    } catch (const std::bad_alloc&) {
        return kErrOutOfMemory;
    }
    for (unsigned p = 0; p < numPatterns; ++p) {
        // A pattern inside the headers or behind its predecessor is a damaged file.
        if (!skipForwardTo(stream, uint64_t{patternPosition[p]} * 16)) return kErrLoaderFailed;
        uint64_t size = uint64_t{patternPosition[p + 1] - patternPosition[p]} * 16;
        // Bytes past the end of the file read as row ends, which change nothing.
        uint64_t held = std::min(size, stream.remaining());
        try {
            packed.resize(static_cast<size_t>(held));
        } catch (const std::bad_alloc&) {
            return kErrOutOfMemory;
        }
        stream.readPadded(packed.data(), packed.size());
        stream.seek(uint64_t{patternPosition[p]} * 16 + size);
        unsigned used = unpackPtmPattern(packed, work.data());
        unsigned patternChannels = std::min(used, channels);
        if (!module.allocPatternData(p, kPtmRows, patternChannels, 2)) return kErrOutOfMemory;
        const Pattern& pat = module.patterns[p];
        for (unsigned r = 0; r < kPtmRows; ++r)
            for (unsigned c = 0; c < patternChannels; ++c)
                convertPtmCell(work[r * kPtmWorkChannels + c], pat.cell(r, c));
    }

    for (unsigned i = 0; i < s; ++i) {
        Sample& smp = module.samples[i];
        unsigned mode = smp.is16Bit() ? SAMPLE_16BIT | SAMPLE_BYTE_DELTA : SAMPLE_DELTA;
        if (ErrorCode e = readSampleDataAt(module, stream, smp, dataPosition[i], mode); e != kOk) return e;
    }

    module.setTrackerName("Polytracker");
    module.setDefaultPanning();
    return module.finishLoading();
}

}  // namespace

ErrorCode loadPtm(Module& module, const std::filesystem::path& path) {
    return runLoader(module, [&] { return readPtm(module, path); });
}

}  // namespace quorvia
