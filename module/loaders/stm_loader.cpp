// Screamtracker 2 modules: 31 sample slots, 4 channels, 64-row patterns with a volume
// column and one effect per cell.
#include <algorithm>
#include <cstring>

#include "module/file_stream.h"
#include "module/loaders/loader_util.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"

namespace quorvia {
namespace {

constexpr unsigned kStmSlots = 31;
constexpr unsigned kStmChannels = 4;
constexpr unsigned kStmRows = 64;
constexpr unsigned kStmOrders = 128;
constexpr uint8_t kStmEndOfSong = 99;
constexpr unsigned kStmPatternBytes = kStmRows * kStmChannels * 4;
constexpr uint32_t kStmMinSampleLength = 32;
// A file cell with no note, no instrument, no volume and no effect.
constexpr uint8_t kStmEmptyCell[4] = {0xFF, 0x01, 0x80, 0x00};

// Effect letters A..O (1..15) and the arpeggio-like 0 into internal codes.
void convertStmEffect(unsigned e, unsigned p, uint8_t& code, uint8_t& operand) {
    static constexpr uint8_t kCodes[16] = {
        fx::Arpeggio,           fx::SetSpeed,       fx::PatternBreak, fx::PatternBreak,
        fx::CombinedVolumeSlide, fx::PortaDownFine, fx::PortaUpFine,  fx::TonePorta,
        fx::Vibrato,            fx::None,           fx::Arpeggio,     fx::VibratoVolSlide,
        fx::TonePortaVolSlide,  fx::Tremolo,        fx::SampleOffset, fx::SampleOffset};
    code = kCodes[e & 15];
    operand = static_cast<uint8_t>(p);
    if (e == 0 && p == 0) code = fx::None;
    if (code == fx::None) operand = 0;
    if (e == 1) operand = static_cast<uint8_t>(p >> 4);
}

void convertStmCell(const uint8_t* in, uint8_t* cell) {
    cell[kCellNote] = in[0] == 0xFF ? kNoteNone
                                    : static_cast<uint8_t>((in[0] >> 4) * 12 + (in[0] & 15) + 25);
    cell[kCellInstrument] = static_cast<uint8_t>(in[1] >> 3);
    unsigned volume = (in[1] & 7u) | ((in[2] & 0xF0u) >> 1);
    convertVolumeColumn(volume, cell[cellEffectOffset(0)], cell[cellOperandOffset(0)]);
    convertStmEffect(in[2] & 15u, in[3], cell[cellEffectOffset(1)], cell[cellOperandOffset(1)]);
}

}  // namespace

namespace {

ErrorCode readStm(Module& module, const std::filesystem::path& path) {
    FileStream stream(path);

    uint8_t header[48];
    stream.readPadded(header, sizeof header);
    std::memcpy(module.title, header, 20);
    std::memcpy(module.signature, header + 20, 8);
    module.initialSpeed = static_cast<uint16_t>(header[32] >> 4);
    module.numPatterns = header[33];
    module.initialGlobalVolume = scaleVolume64(header[34]);
    module.initialTempo = 124;
    module.numInstruments = kStmSlots;
    module.numChannels = kStmChannels;

    uint32_t dataPosition[kStmSlots] = {};
    unsigned s = 0;
    for (unsigned j = 0; j < kStmSlots; ++j) {
        uint8_t h[32];
        stream.readPadded(h, sizeof h);
        Instrument& ins = module.instruments[j];
        std::memcpy(ins.name, h, 12);
        uint32_t length = readLE16(h + 16);
        if (length < kStmMinSampleLength) continue;
        Sample& smp = module.samples[s];
        std::memcpy(smp.name, h, 12);
        dataPosition[s] = readLE16(h + 14) * 16u;
        setSampleC4Speed(smp, readLE16(h + 24));
        smp.defaultFlags = kSampleSetsVolume;
        smp.length = length;
        smp.loopStart = readLE16(h + 18);
        smp.volume = scaleVolume64(h[22]);
        uint32_t loopEnd = readLE16(h + 20);
        if (loopEnd != 0 && loopEnd != 0xFFFF) {
            // A loop end at or before the loop start, or a loop starting past the sample
            // end, leaves no loop.
            smp.loopLength = std::min(loopLengthFromEnd(smp.loopStart, loopEnd), length);
            smp.type = kSampleLoopForward;
            clampLoopToSample(smp);
        }
        mapInstrumentToSample(ins, s);
        ++s;
    }
    module.numSamples = static_cast<uint16_t>(s);

    uint8_t orders[kStmOrders];
    stream.readPadded(orders, sizeof orders);
    unsigned songLength = 0;
    while (songLength < kStmOrders && orders[songLength] != kStmEndOfSong) ++songLength;
    std::memcpy(module.orders, orders, songLength);
    module.songLength = static_cast<uint16_t>(songLength);

    uint8_t raw[kStmPatternBytes];
    for (unsigned p = 0; p < module.numPatterns; ++p) {
        // Cells the file does not hold read as empty cells.
        size_t got = stream.readPadded(raw, sizeof raw);
        for (size_t i = got; i < sizeof raw; ++i) raw[i] = kStmEmptyCell[i % 4];
        if (!module.allocPatternData(p, kStmRows, kStmChannels, 2)) return kErrOutOfMemory;
        const Pattern& pat = module.patterns[p];
        const uint8_t* in = raw;
        for (unsigned r = 0; r < kStmRows; ++r)
            for (unsigned c = 0; c < kStmChannels; ++c, in += 4) convertStmCell(in, pat.cell(r, c));
    }

    for (unsigned i = 0; i < s; ++i) {
        if (ErrorCode e = readSampleDataAt(module, stream, module.samples[i], dataPosition[i], 0); e != kOk)
            return e;
    }

    module.setTrackerName("Screamtracker 2");
    module.setDefaultPanning();
    return module.finishLoading();
}

}  // namespace

ErrorCode loadStm(Module& module, const std::filesystem::path& path) {
    return runLoader(module, [&] { return readStm(module, path); });
}

}  // namespace quorvia
