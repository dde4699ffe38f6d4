// Polytracker modules: packed patterns at positions given in 16-byte units, delta-coded
// samples at absolute positions.
// A file cut short: headers read 0 past its end (so a file without its version is refused),
// cells it lacks are empty, and each sample keeps the data the file still holds.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>

#include "module/byte_reader.h"
#include "module/loaders/loader_util.h"
#include "module/loaders/loaders.h"
#include "module/loaders/pattern_grid.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"

namespace quorvia {
namespace {

constexpr uint16_t kPtmVersion = 0x0203;
constexpr unsigned kPtmPatternSlots = 128;
constexpr unsigned kPtmRows = 64;
constexpr uint8_t kPtmNoVolume = 255;
constexpr uint8_t kPtmKeyOff = 254;

// A grid entry no packed field has filled.
constexpr UnpackedEntry kPtmEmptyEntry = {0, 0, kPtmNoVolume, 0, 0};

void convertPtmEffect(unsigned e, unsigned x, uint8_t& code, uint8_t& operand) {
    static constexpr uint8_t kCodes[19] = {
        fx::kArpeggio,     fx::kPortaUpFine,     fx::kPortaDownFine,       fx::kTonePorta,
        fx::kVibrato,      fx::kTonePortaVolSlide, fx::kVibratoVolSlide,   fx::kTremolo,
        fx::kNone,         fx::kSampleOffset,    fx::kCombinedVolumeSlide, fx::kPositionJump,
        fx::kSetVolume,    fx::kPatternBreak,    fx::kExtendedBase,        fx::kSetSpeedTempo,
        fx::kSetGlobalVolume, fx::kMultiRetrigger, fx::kFineVibrato};
    code = e < 19 ? kCodes[e] : fx::kNone;
    operand = static_cast<uint8_t>(x);
    if (e == 0 && x == 0) code = fx::kNone;
    if (e == 12 || e == 16) operand = scaleVolume64(x);
    if (e == 14) {
        code = static_cast<uint8_t>(fx::kExtendedBase + (x >> 4));
        operand = static_cast<uint8_t>(x & 15);
    }
    if (code == fx::kNone) operand = 0;
}

void convertPtmCell(const UnpackedEntry& w, uint8_t* cell) {
    cell[kCellNote] = w.note == kPtmKeyOff ? kNoteKeyOff : w.note;
    cell[kCellInstrument] = w.instrument;
    convertVolumeColumn(w.volume, cell[cellEffectOffset(0)], cell[cellOperandOffset(0)]);
    convertPtmEffect(w.effect, w.operand, cell[cellEffectOffset(1)], cell[cellOperandOffset(1)]);
}

// Unpacks one pattern's bytes into the grid; returns the number of channels in use
// (highest channel seen + 1, at least 1), rows past the grid included, though their
// fields are dropped. Fields announced past the end read as 0.
unsigned unpackPtmPattern(std::span<const uint8_t> packed, PatternGrid& grid) {
    grid.clear();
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
        UnpackedEntry& w = grid.at(row, channel);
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

// The file header.
struct PtmFileHeader {
    static constexpr size_t kSize = 608;
    char title[28];
    uint8_t endOfText;
    uint16_t version;
    uint8_t reserved1;
    uint16_t songLength;
    uint16_t numSamples;
    uint16_t numPatterns;
    uint16_t channels;
    uint16_t flags;
    uint16_t reserved2;
    char magic[4];  // "PTMF"
    uint8_t reserved3[16];
    uint8_t channelSettings[32];
    uint8_t orders[256];
    // Where each pattern starts, in 16-byte units.
    uint16_t patternParagraphs[kPtmPatternSlots];

    void read(ByteReader& in) {
        in.read(title, sizeof title);
        endOfText = in.u8();
        version = in.le16();
        reserved1 = in.u8();
        songLength = in.le16();
        numSamples = in.le16();
        numPatterns = in.le16();
        channels = in.le16();
        flags = in.le16();
        reserved2 = in.le16();
        in.read(magic, sizeof magic);
        in.read(reserved3, sizeof reserved3);
        in.read(channelSettings, sizeof channelSettings);
        in.read(orders, sizeof orders);
        for (uint16_t& paragraph : patternParagraphs) paragraph = in.le16();
    }
};

// One sample header; lengths and loop points count bytes.
struct PtmSampleHeader {
    static constexpr size_t kSize = 80;
    uint8_t kind;  // bits 0-1: type (0 = none), 2: loop, 3: ping-pong, 4: 16-bit
    char fileName[12];
    uint8_t volume;  // 0..64
    uint16_t c4Speed;
    uint16_t segment;
    uint32_t dataPosition;  // absolute, 0 when the sample has no data
    uint32_t length;
    uint32_t loopStart;
    uint32_t loopEnd;  // one past the loop's last byte
    uint8_t playerData[14];
    char name[28];
    char magic[4];  // "PTMS"

    void read(ByteReader& in) {
        kind = in.u8();
        in.read(fileName, sizeof fileName);
        volume = in.u8();
        c4Speed = in.le16();
        segment = in.le16();
        dataPosition = in.le32();
        length = in.le32();
        loopStart = in.le32();
        loopEnd = in.le32();
        in.read(playerData, sizeof playerData);
        in.read(name, sizeof name);
        in.read(magic, sizeof magic);
    }
};

ErrorCode readPtm(Module& module, std::span<const uint8_t> bytes, LoadReason& why) {
    ByteReader in(bytes);

    if (ErrorCode r = needBytes(in, PtmFileHeader::kSize, "the header", why); r != kOk) return r;
    PtmFileHeader header;
    readHeader(header, in);
    if (header.version != kPtmVersion) {
        char version[8];
        std::snprintf(version, sizeof version, "%X.%02X", header.version >> 8, header.version & 0xFF);
        return why.refuse(std::string("version ") + version + " cannot be read (2.03 can)");
    }
    std::memcpy(module.title, header.title, sizeof header.title);
    std::memcpy(module.signature, header.magic, sizeof header.magic);
    const unsigned songLength = header.songLength;
    const unsigned numHeaders = header.numSamples;
    const unsigned numPatterns = header.numPatterns;
    const unsigned channels = header.channels;
    // Counts past the file's own tables (256 orders, 128 pattern positions) or the model's
    // limits (256 instruments, 32 channels) mark a damaged file.
    if (songLength > kMaxOrders) return why.refuse(std::to_string(songLength) + " orders: the order list holds 256");
    if (numHeaders > kMaxInstruments)
        return why.refuse(std::to_string(numHeaders) + " samples: at most 256 can be kept");
    if (numPatterns > kPtmPatternSlots)
        return why.refuse(std::to_string(numPatterns) + " patterns: the file's table holds 128");
    if (channels < 1 || channels > kMaxClassicChannels)
        return why.refuse(std::to_string(channels) + " channels: 1 to 32 can be played");
    module.songLength = static_cast<uint16_t>(songLength);
    module.numInstruments = static_cast<uint16_t>(numHeaders);
    module.numPatterns = static_cast<uint16_t>(numPatterns);
    module.numChannels = static_cast<uint16_t>(channels);
    module.initialSpeed = 6;
    module.initialTempo = 125;
    module.initialGlobalVolume = 255;
    std::memcpy(module.orders, header.orders, songLength);
    // Pattern positions in 16-byte units; the entry after the last pattern is where its
    // data ends.
    uint32_t patternPosition[kPtmPatternSlots + 1] = {};
    std::copy(std::begin(header.patternParagraphs), std::end(header.patternParagraphs), patternPosition);

    uint32_t dataPosition[kMaxSamples] = {};
    bool haveEnd = false;
    if (ErrorCode r = needBytes(in, uint64_t{numHeaders} * PtmSampleHeader::kSize, "the sample headers", why); r != kOk)
        return r;
    unsigned s = 0;
    for (unsigned j = 0; j < numHeaders; ++j) {
        PtmSampleHeader h;
        readHeader(h, in);
        Sample& smp = module.samples[s];
        std::memcpy(smp.name, h.fileName, sizeof h.fileName);
        smp.volume = scaleVolume64(h.volume);
        setSampleC4Speed(smp, h.c4Speed);
        smp.length = h.length;
        smp.loopStart = h.loopStart;
        int64_t loopLength = static_cast<int64_t>(h.loopEnd) - smp.loopStart - 1;
        if (h.kind & 0x10) --loopLength;
        smp.loopLength = loopLength < 0 ? 0 : static_cast<uint32_t>(loopLength);
        smp.defaultFlags = kSampleSetsVolume;
        smp.panning = 128;
        dataPosition[s] = h.dataPosition;
        if (h.dataPosition != 0 && !haveEnd) {
            patternPosition[numPatterns] = h.dataPosition / 16;
            haveEnd = true;
        }
        std::memcpy(module.instruments[j].name, h.name, sizeof h.name);
        if (h.kind & 0x04) smp.type = (h.kind & 0x08) ? kSampleLoopPingPong : kSampleLoopForward;
        if (h.kind & 0x10) {
            smp.type |= kSample16Bit;
            smp.length >>= 1;
            smp.loopStart >>= 1;
            smp.loopLength >>= 1;
        }
        if ((h.kind & 3) != 0 && smp.length != 0) {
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
    if (!haveEnd) patternPosition[numPatterns] = static_cast<uint32_t>((in.size() + 15) / 16);

    // Every pattern must end where or after it starts.
    for (unsigned p = 0; p < numPatterns; ++p)
        if (patternPosition[p + 1] < patternPosition[p])
            return why.refuse("pattern " + std::to_string(p) + " ends at byte " + std::to_string(patternPosition[p + 1] * 16) +
                              ", before it starts at byte " + std::to_string(patternPosition[p] * 16));

    PatternGrid grid(kPtmRows, kPtmEmptyEntry);
    for (unsigned p = 0; p < numPatterns; ++p) {
        // A pattern inside the headers or behind its predecessor is a damaged file.
        if (!skipForwardTo(in, uint64_t{patternPosition[p]} * 16))
            return why.refuse("pattern " + std::to_string(p) + " at byte " + std::to_string(patternPosition[p] * 16) +
                              " lies inside the parts before it");
        uint64_t size = uint64_t{patternPosition[p + 1] - patternPosition[p]} * 16;
        // The last pattern runs to the first sample's data, or to the end of the file, which
        // a file without sample data may end up to 15 bytes before.
        const uint64_t slack = haveEnd ? 0 : 15;
        if (size > in.remaining() + slack)
            return why.refuse("pattern " + std::to_string(p) + " says " + std::to_string(size) + " bytes, " +
                              std::to_string(in.remaining()) + " are left");
        std::span<const uint8_t> packed = in.block(static_cast<size_t>(std::min(size, uint64_t{in.remaining()})));
        in.seek(uint64_t{patternPosition[p]} * 16 + size);
        unsigned used = unpackPtmPattern(packed, grid);
        unsigned patternChannels = std::min(used, channels);
        if (!module.allocPatternData(p, kPtmRows, patternChannels, 2)) return kErrOutOfMemory;
        const Pattern& pat = module.patterns[p];
        for (unsigned r = 0; r < kPtmRows; ++r)
            for (unsigned c = 0; c < patternChannels; ++c)
                convertPtmCell(grid.at(r, c), pat.cell(r, c));
    }

    for (unsigned i = 0; i < s; ++i) {
        Sample& smp = module.samples[i];
        unsigned mode = smp.is16Bit() ? kDecode16Bit | kDecodeByteDelta : kDecodeDelta;
        if (ErrorCode e = readSampleDataAt(module, in, smp, dataPosition[i], mode, why); e != kOk) return e;
    }

    module.setTrackerName("Polytracker");
    module.setDefaultPanning();
    return module.finishLoading();
}

}  // namespace

LoadResult loadPtm(Module& module, std::span<const uint8_t> bytes) {
    return runLoader(module, [&](LoadReason& why) { return readPtm(module, bytes, why); });
}


}  // namespace quorvia
