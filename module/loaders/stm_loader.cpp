// Screamtracker 2 modules: 31 sample slots, 4 channels, 64-row patterns with a volume
// column and one effect per cell.
// A file cut short: headers read 0 past its end, cells it lacks are empty, and each sample
// keeps the data the file still holds.
#include <algorithm>
#include <cstring>
#include <span>

#include "module/byte_reader.h"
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

// Effect letters A..O (1..15) and the arpeggio-like 0 into internal codes.
void convertStmEffect(unsigned e, unsigned p, uint8_t& code, uint8_t& operand) {
    static constexpr uint8_t kCodes[16] = {
        fx::kArpeggio,           fx::kSetSpeed,       fx::kPatternBreak, fx::kPatternBreak,
        fx::kCombinedVolumeSlide, fx::kPortaDownFine, fx::kPortaUpFine,  fx::kTonePorta,
        fx::kVibrato,            fx::kNone,           fx::kArpeggio,     fx::kVibratoVolSlide,
        fx::kTonePortaVolSlide,  fx::kTremolo,        fx::kSampleOffset, fx::kSampleOffset};
    code = kCodes[e & 15];
    operand = static_cast<uint8_t>(p);
    if (e == 0 && p == 0) code = fx::kNone;
    if (code == fx::kNone) operand = 0;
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

// The file header.
struct StmFileHeader {
    static constexpr size_t kSize = 48;
    char title[20];
    char tracker[8];  // "!Scream!" or the name of the program that wrote the file
    uint8_t endOfText;
    uint8_t fileType;
    uint8_t versionMajor;
    uint8_t versionMinor;
    uint8_t speed;  // high nibble: ticks per row
    uint8_t numPatterns;
    uint8_t globalVolume;  // 0..64
    uint8_t reserved[13];

    void read(ByteReader& in) {
        in.read(title, sizeof title);
        in.read(tracker, sizeof tracker);
        endOfText = in.u8();
        fileType = in.u8();
        versionMajor = in.u8();
        versionMinor = in.u8();
        speed = in.u8();
        numPatterns = in.u8();
        globalVolume = in.u8();
        in.read(reserved, sizeof reserved);
    }
};

// One of the 31 sample headers after the file header.
struct StmSampleHeader {
    static constexpr size_t kSize = 32;
    char name[12];
    uint8_t zero;
    uint8_t disk;
    uint16_t dataParagraph;  // position of the sample data in 16-byte units
    uint16_t length;
    uint16_t loopStart;
    uint16_t loopEnd;  // 0 or 0xFFFF: no loop
    uint8_t volume;    // 0..64
    uint8_t reserved;
    uint16_t c4Speed;
    uint8_t unused[6];

    void read(ByteReader& in) {
        in.read(name, sizeof name);
        zero = in.u8();
        disk = in.u8();
        dataParagraph = in.le16();
        length = in.le16();
        loopStart = in.le16();
        loopEnd = in.le16();
        volume = in.u8();
        reserved = in.u8();
        c4Speed = in.le16();
        in.read(unused, sizeof unused);
    }
};

ErrorCode readStm(Module& module, std::span<const uint8_t> bytes, LoadReason& why) {
    ByteReader in(bytes);

    constexpr size_t kHeaderBytes = StmFileHeader::kSize + kStmSlots * StmSampleHeader::kSize + kStmOrders;
    if (ErrorCode r = needBytes(in, kHeaderBytes, "the header", why); r != kOk) return r;
    StmFileHeader header;
    readHeader(header, in);
    std::memcpy(module.title, header.title, sizeof header.title);
    std::memcpy(module.signature, header.tracker, sizeof header.tracker);
    module.initialSpeed = static_cast<uint16_t>(header.speed >> 4);
    module.numPatterns = header.numPatterns;
    module.initialGlobalVolume = scaleVolume64(header.globalVolume);
    module.initialTempo = 124;
    // Scream Tracker 2 ticks at tempo 125's rate (the other players' lengths agree within
    // 0.1 %); the classic rules keep the 124 they have always played these songs at.
    module.trackerInitialTempo = 125;
    module.numInstruments = kStmSlots;
    module.numChannels = kStmChannels;

    uint32_t dataPosition[kStmSlots] = {};
    unsigned s = 0;
    for (unsigned j = 0; j < kStmSlots; ++j) {
        StmSampleHeader h;
        readHeader(h, in);
        Instrument& ins = module.instruments[j];
        std::memcpy(ins.name, h.name, sizeof h.name);
        uint32_t length = h.length;
        if (length < kStmMinSampleLength) continue;
        Sample& smp = module.samples[s];
        std::memcpy(smp.name, h.name, sizeof h.name);
        dataPosition[s] = h.dataParagraph * 16u;
        setSampleC4Speed(smp, h.c4Speed);
        smp.defaultFlags = kSampleSetsVolume;
        smp.length = length;
        smp.loopStart = h.loopStart;
        smp.volume = scaleVolume64(h.volume);
        if (h.loopEnd != 0 && h.loopEnd != 0xFFFF) {
            // A loop end at or before the loop start, or a loop starting past the sample
            // end, leaves no loop.
            smp.loopLength = std::min(loopLengthFromEnd(smp.loopStart, h.loopEnd), length);
            smp.type = kSampleLoopForward;
            clampLoopToSample(smp);
        }
        mapInstrumentToSample(ins, s);
        ++s;
    }
    module.numSamples = static_cast<uint16_t>(s);

    uint8_t orders[kStmOrders];
    in.read(orders, sizeof orders);
    unsigned songLength = 0;
    while (songLength < kStmOrders && orders[songLength] != kStmEndOfSong) ++songLength;
    std::memcpy(module.orders, orders, songLength);
    module.songLength = static_cast<uint16_t>(songLength);

    // Each cell is 4 bytes: note (octave and semitone nibbles), instrument with the low
    // volume bits, high volume bits with the effect letter, then the effect's operand.
    uint8_t raw[kStmPatternBytes];
    for (unsigned p = 0; p < module.numPatterns; ++p) {
        if (ErrorCode r = needBytes(in, sizeof raw, "pattern " + std::to_string(p), why); r != kOk) return r;
        in.read(raw, sizeof raw);
        if (!module.allocPatternData(p, kStmRows, kStmChannels, 2)) return kErrOutOfMemory;
        const Pattern& pat = module.patterns[p];
        const uint8_t* cellBytes = raw;
        for (unsigned r = 0; r < kStmRows; ++r)
            for (unsigned c = 0; c < kStmChannels; ++c, cellBytes += 4) convertStmCell(cellBytes, pat.cell(r, c));
    }

    for (unsigned i = 0; i < s; ++i) {
        if (ErrorCode e = readSampleDataAt(module, in, module.samples[i], dataPosition[i], 0, why); e != kOk)
            return e;
    }

    module.setTrackerName("Screamtracker 2");
    module.setDefaultPanning();
    return module.finishLoading();
}

}  // namespace

LoadResult loadStm(Module& module, std::span<const uint8_t> bytes) {
    return runLoader(module, [&](LoadReason& why) { return readStm(module, bytes, why); });
}


}  // namespace quorvia
