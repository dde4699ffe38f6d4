// Fasttracker II extended modules, format versions 0x0102 and 0x0104.
//
// The file is read in sequence. Every header (module, pattern, instrument, sample) stores
// its size, and the size decides: the fields it holds come from the file, the fields past
// it read as 0, and the next structure starts at its stored end. Trackers write both
// larger headers (every instrument at its full 263 bytes even without samples) and smaller
// ones (a module header with only the orders the song uses, instruments without the
// reserved bytes at their end). Only a module header too small for its counts (below 20
// bytes) marks a damaged file. Version 0x0104 stores the patterns first and then each
// instrument with its sample headers and sample data; version 0x0102 stores all
// instruments with their sample headers, then the patterns, then the data of every sample.
// A file cut short: headers read 0 past its end, cells it lacks stay empty, and each sample
// keeps the data the file still holds.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <span>

#include "module/byte_reader.h"
#include "module/loaders/loader_util.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"

namespace quorvia {
namespace {

constexpr uint16_t kXmVersion0102 = 0x0102;
constexpr uint16_t kXmVersion0104 = 0x0104;
constexpr uint32_t kXmHeaderStart = 60;           // the fixed fields before the stored header size
constexpr uint32_t kXmSizeField = 4;              // a stored header size counts its own 4 bytes
constexpr uint32_t kXmFileHeaderCounts = 20;    // the size field and the counts, before the orders
constexpr uint32_t kXmInstrumentSampleHeaderSizeEnd = 33;  // the instrument fields up to the sample header size
constexpr unsigned kXmNoteMapEntries = 96;
constexpr unsigned kXmEnvelopePoints = 12;
constexpr unsigned kXmMaxRows = 256;
constexpr unsigned kXmEmptyPatternRows = 64;
constexpr unsigned kXmSampleLimit = 256;  // loading a 256th sample fails
constexpr uint8_t kXmKeyOff = 97;
constexpr unsigned kXmEffectSlots = 2;

// Volume column byte -> slot 0 of the cell.
void convertXmVolumeColumn(uint8_t v, uint8_t& effect, uint8_t& operand) {
    unsigned y = v & 0x0F;
    effect = fx::kNone;
    operand = 0;
    if (v >= 0x10 && v <= 0x50) {
        effect = fx::kSetVolume;
        operand = static_cast<uint8_t>(((v - 16u) * 255u) >> 6);
        return;
    }
    if (v < 0x60) return;
    const unsigned command = v >> 4;
    if (y == 0) {
        // Kept apart: what a command of 0 does is the rules' to say.
        effect = fx::kVolumeColumnZeroOperand;
        operand = static_cast<uint8_t>(command);
        return;
    }
    effect = xmVolumeColumnEffect(command);
    switch (command) {
        case 0x7:
        case 0xA:
        case 0xE: operand = static_cast<uint8_t>(y << 4); break;
        case 0xC: operand = scalePanning4(y); break;
        default: operand = static_cast<uint8_t>(y); break;
    }
}

// XM effect types, numbered as the file stores them (0..9, then A = 10 .. Z = 35), that
// need more than a change of code.
constexpr uint8_t kXmArpeggio = 0;
constexpr uint8_t kXmSetVolume = 12;        // C
constexpr uint8_t kXmExtended = 14;         // E: the sub-command is the high nibble
constexpr uint8_t kXmSetGlobalVolume = 16;  // G
constexpr uint8_t kXmExtraFine = 33;        // X: the sub-command is the high nibble
// X1 and X2 become extra fine portamento up and down; the other sub-commands keep the
// codes next to them.
constexpr uint8_t kXmExtraFineBase = fx::kExtraFinePortaUp - 1;

// The internal effect of each XM effect type; types without one (I, J, M, N, O, Q, S, U,
// V, W and those past X) are dropped.
constexpr uint8_t kXmEffectCodes[] = {
    fx::kArpeggio,            // 0
    fx::kPortaUp,             // 1
    fx::kPortaDown,           // 2
    fx::kTonePorta,           // 3
    fx::kVibrato,             // 4
    fx::kTonePortaVolSlide,   // 5
    fx::kVibratoVolSlide,     // 6
    fx::kTremolo,             // 7
    fx::kSetPanning,          // 8
    fx::kSampleOffset,        // 9
    fx::kVolumeSlide,         // A
    fx::kPositionJump,        // B
    fx::kSetVolume,           // C
    fx::kPatternBreak,        // D
    fx::kExtendedBase,        // E
    fx::kSetSpeedTempo,       // F
    fx::kSetGlobalVolume,     // G
    fx::kGlobalVolumeSlide,   // H
    fx::kNone,                // I
    fx::kNone,                // J
    fx::kKeyOffStored,        // K
    fx::kSetEnvelopePosition, // L
    fx::kNone,                // M
    fx::kNone,                // N
    fx::kNone,                // O
    fx::kPanningSlide,        // P
    fx::kNone,                // Q
    fx::kMultiRetrigger,      // R
    fx::kNone,                // S
    fx::kTremor,              // T
    fx::kNone,                // U
    fx::kNone,                // V
    fx::kNone,                // W
    kXmExtraFineBase,         // X
};

// Effect column (type, parameter) -> slot 1 of the cell.
void convertEffectColumn(uint8_t type, uint8_t p, uint8_t& effect, uint8_t& operand) {
    effect = fx::kNone;
    operand = 0;
    if (type >= std::size(kXmEffectCodes) || (type != kXmArpeggio && kXmEffectCodes[type] == fx::kNone)) return;
    effect = kXmEffectCodes[type];
    operand = p;
    switch (type) {
        case kXmArpeggio:
            if (p == 0) effect = fx::kNone;
            break;
        case kXmSetVolume:
        case kXmSetGlobalVolume:
            operand = scaleVolume64(p);
            break;
        case kXmExtended:
        case kXmExtraFine:
            effect = static_cast<uint8_t>(effect + (p >> 4));
            operand = p & 0x0F;
            break;
        default:
            break;
    }
}

// The module header, from the signature to the order list.
struct XmFileHeader {
    char signature[17] = {};
    char title[20] = {};
    uint8_t marker = 0;  // the byte 0x1A
    char trackerName[20] = {};
    uint16_t version = 0;
    uint32_t headerSize = 0;  // counted from offset 60, where it is stored
    uint16_t songLength = 0;
    uint16_t restartPosition = 0;
    uint16_t numChannels = 0;
    uint16_t numPatterns = 0;
    uint16_t numInstruments = 0;
    uint16_t flags = 0;
    uint16_t speed = 0;
    uint16_t tempo = 0;
    uint8_t orders[kMaxOrders] = {};

    // The fields before the stored size, and the size.
    void readStart(ByteReader& in) {
        in.read(signature, sizeof signature);
        in.read(title, sizeof title);
        marker = in.u8();
        in.read(trackerName, sizeof trackerName);
        version = in.le16();
        headerSize = in.le32();
    }
    // The fields behind the size, from the bytes the size holds; orders it does not hold
    // are 0.
    void readFields(ByteReader& in) {
        songLength = in.le16();
        restartPosition = in.le16();
        numChannels = in.le16();
        numPatterns = in.le16();
        numInstruments = in.le16();
        flags = in.le16();
        speed = in.le16();
        tempo = in.le16();
        in.read(orders, sizeof orders);
    }
};

// A pattern header; version 0x0102 stores the row count less one in a byte.
struct XmPatternHeader {
    uint32_t headerSize = 0;
    uint8_t packing = 0;
    unsigned rows = 0;
    uint16_t packedSize = 0;

    // `fields` holds the bytes behind the stored size.
    void readFields(ByteReader& fields, uint16_t version) {
        packing = fields.u8();
        rows = version == kXmVersion0104 ? fields.le16() : fields.u8() + 1u;
        packedSize = fields.le16();
    }
};

// The start of an instrument header, present in every instrument. A header may end after
// the sample count (29 bytes); then nothing else belongs to the instrument. Otherwise the
// sample header size follows.
struct XmInstrumentHeader {
    uint32_t headerSize = 0;
    char name[22] = {};
    uint8_t type = 0;
    uint16_t numSamples = 0;
    uint32_t sampleHeaderSize = 0;

    // `fields` holds the bytes behind the stored size.
    void readStart(ByteReader& fields) {
        fields.read(name, sizeof name);
        type = fields.u8();
        numSamples = fields.le16();
        sampleHeaderSize = fields.le32();
    }
};

// One envelope as an instrument stores it. Its fields are spread over the instrument
// header, interleaved with the other envelope's; see XmInstrumentVoice::read.
struct XmEnvelope {
    uint16_t x[kXmEnvelopePoints] = {};
    uint16_t y[kXmEnvelopePoints] = {};  // 0..64
    uint8_t numPoints = 0;
    uint8_t sustainPoint = 0;
    uint8_t loopStart = 0;
    uint8_t loopEnd = 0;
    uint8_t type = 0;

    void readPoints(ByteReader& in) {
        for (unsigned i = 0; i < kXmEnvelopePoints; ++i) {
            x[i] = in.le16();
            y[i] = in.le16();
        }
    }
    void readLoop(ByteReader& in) {
        sustainPoint = in.u8();
        loopStart = in.u8();
        loopEnd = in.u8();
    }

    // An envelope the replay engine can follow: at most the 12 points the file holds, on
    // only with two points or more, and a loop only between points that exist. Values
    // above 64 are taken as 64 so every point stays in 0..256.
    Envelope toModel() const {
        Envelope e{};
        for (unsigned i = 0; i < kXmEnvelopePoints; ++i) {
            e.points[i].x = x[i];
            e.points[i].y = static_cast<int16_t>(std::min<unsigned>(y[i], 64) * 4);
        }
        e.numPoints = static_cast<uint8_t>(std::min<unsigned>(numPoints, kXmEnvelopePoints));
        e.sustainPoint = sustainPoint;
        e.loopStart = loopStart;
        e.loopEnd = loopEnd;
        e.type = type;
        if (e.numPoints < 2) e.type &= static_cast<uint8_t>(~kEnvelopeOn);
        if (e.loopStart > e.loopEnd || e.loopEnd >= e.numPoints) e.type &= static_cast<uint8_t>(~kEnvelopeLoop);
        return e;
    }
};

// The rest of an instrument header that has samples: the note map, the envelopes and
// what every sample of the instrument shares.
struct XmInstrumentVoice {
    uint8_t noteMap[kXmNoteMapEntries] = {};
    XmEnvelope volume;
    XmEnvelope panning;
    uint8_t vibratoType = 0;
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
    uint16_t fadeout = 0;
    uint16_t reserved = 0;
    uint8_t extra[20] = {};  // version 0x0104 only

    void read(ByteReader& in, uint16_t version) {
        in.read(noteMap, sizeof noteMap);
        volume.readPoints(in);
        panning.readPoints(in);
        volume.numPoints = in.u8();
        panning.numPoints = in.u8();
        volume.readLoop(in);
        panning.readLoop(in);
        volume.type = in.u8();
        panning.type = in.u8();
        vibratoType = in.u8();
        vibratoSweep = in.u8();
        vibratoDepth = in.u8();
        vibratoRate = in.u8();
        fadeout = in.le16();
        reserved = in.le16();
        if (version == kXmVersion0104) in.read(extra, sizeof extra);
    }
};

// A sample header. Lengths and loop points count bytes.
struct XmSampleHeader {
    static constexpr size_t kSize = 40;
    uint32_t length = 0;
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;
    uint8_t volume = 0;  // 0..64
    int8_t finetune = 0;
    uint8_t type = 0;
    uint8_t panning = 0;
    int8_t relativeNote = 0;
    uint8_t reserved = 0;
    char name[22] = {};

    void read(ByteReader& in) {
        length = in.le32();
        loopStart = in.le32();
        loopLength = in.le32();
        volume = in.u8();
        finetune = in.s8();
        type = in.u8();
        panning = in.u8();
        relativeNote = in.s8();
        reserved = in.u8();
        in.read(name, sizeof name);
    }
};

// What the samples of one instrument take from its header.
struct SampleDefaults {
    uint8_t vibratoType = 0;
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
    uint16_t fadeout = 0;
    uint16_t envelope = 0;  // 1-based index of the instrument's envelopes
};

class XmReader {
public:
    XmReader(Module& module, std::span<const uint8_t> bytes, LoadReason& why)
        : m_(module), in_(bytes), why_(why) {}

    ErrorCode load() {
        XmFileHeader header;
        header.readStart(in_);
        if (in_.ranShort())
            return why_.refuse(cutShortText("the header", kXmHeaderStart + kXmSizeField, 0, in_.size()));
        if (header.headerSize < kXmFileHeaderCounts)
            return why_.refuse("the header says it has " + std::to_string(header.headerSize) +
                               " bytes, fewer than its own fields");
        if (uint64_t need = uint64_t{kXmHeaderStart} + header.headerSize; need > in_.size())
            return why_.refuse(cutShortText("the header", need, 0, in_.size()));
        ByteReader fields = in_.sub(header.headerSize - kXmSizeField);  // on at the stored end
        header.readFields(fields);
        // The order list holds what the header stores, and the song no more than that.
        const unsigned storedOrders = std::min<unsigned>(header.headerSize - kXmFileHeaderCounts, kMaxOrders);
        std::memcpy(m_.signature, header.signature, sizeof header.signature);
        std::memcpy(m_.title, header.title, sizeof header.title);  // the spare bytes behind it stay 0
        std::memcpy(m_.trackerName, header.trackerName, sizeof header.trackerName);
        m_.version = header.version;
        m_.songLength = std::min<uint16_t>(header.songLength, static_cast<uint16_t>(storedOrders));
        m_.restartPosition = header.restartPosition;
        m_.numChannels = header.numChannels;
        m_.numPatterns = header.numPatterns;
        m_.numInstruments = header.numInstruments;
        m_.flags = header.flags;
        m_.initialSpeed = header.speed;
        m_.initialTempo = header.tempo;
        std::memcpy(m_.orders, header.orders, sizeof header.orders);
        m_.initialGlobalVolume = 255;
        std::fill(std::begin(m_.channelPanning), std::end(m_.channelPanning), uint8_t{128});

        if (m_.version != kXmVersion0102 && m_.version != kXmVersion0104) {
            char version[8];
            std::snprintf(version, sizeof version, "%X.%02X", m_.version >> 8, m_.version & 0xFF);
            return why_.refuse(std::string("version ") + version + " cannot be read (1.02 and 1.04 can)");
        }
        if (m_.numChannels < 1 || m_.numChannels > kMaxClassicChannels)
            return why_.refuse(std::to_string(m_.numChannels) + " channels: 1 to 32 can be played");
        if (m_.numPatterns > kMaxPatterns)
            return why_.refuse(std::to_string(m_.numPatterns) + " patterns: at most 256 can be kept");
        if (m_.numInstruments > kMaxInstruments)
            return why_.refuse(std::to_string(m_.numInstruments) + " instruments: at most 256 can be kept");

        bool old = m_.version == kXmVersion0102;
        if (old) {
            for (unsigned i = 0; i < m_.numInstruments; ++i)
                if (ErrorCode r = readInstrument(i, false); r != kOk) return r;
        }
        for (unsigned p = 0; p < m_.numPatterns; ++p)
            if (ErrorCode r = readPattern(p); r != kOk) return r;
        if (old) {
            for (unsigned s = 0; s < sampleHeaders_; ++s)
                if (ErrorCode r = readSampleData(s); r != kOk) return r;
        } else {
            for (unsigned i = 0; i < m_.numInstruments; ++i) {
                // Sample data follows each instrument's headers; once the file ended inside
                // it, the instruments behind it are missing as sample data is.
                if (dataCut_) {
                    m_.loadWarnings.push_back("instruments " + std::to_string(i + 1) + " to " +
                                              std::to_string(m_.numInstruments) +
                                              " are missing: the file ends inside the sample data before them");
                    break;
                }
                if (ErrorCode r = readInstrument(i, true); r != kOk) return r;
            }
        }

        m_.numSamples = static_cast<uint16_t>(sampleHeaders_);
        m_.numVolumeEnvelopes = static_cast<uint16_t>(m_.volumeEnvelopes.size());
        m_.numPanningEnvelopes = static_cast<uint16_t>(m_.panningEnvelopes.size());
        if (m_.songLength > kMaxOrders) m_.songLength = kMaxOrders;
        // A restart position outside the order list restarts the song from its beginning.
        if (m_.restartPosition >= m_.songLength) m_.restartPosition = 0;
        return m_.finishLoading(Module::MissingPatterns::PlayEmpty);
    }

private:
    // Reads a header's stored size and returns the bytes behind it that the size holds
    // (fewer at the end of the file), as a reader that gives 0 for every field past them.
    // The reader moves on to the stored end; a size too small for its own 4 bytes counts
    // as 4, so the reader never goes back.
    ByteReader headerFields(uint32_t& size) {
        size = in_.le32();
        return in_.sub(std::max(size, kXmSizeField) - kXmSizeField);
    }

    // Refuses the file unless `size` bytes are left for the part (a header's size counts
    // the 4 bytes of the size field already read).
    ErrorCode need(uint64_t size, const std::string& what) {
        return needBytes(in_, size, what, why_);
    }

    ErrorCode readPattern(unsigned index) {
        const std::string name = "pattern " + std::to_string(index);
        if (ErrorCode r = need(kXmSizeField, name + "'s header"); r != kOk) return r;
        XmPatternHeader header;
        const uint64_t start = in_.position();
        ByteReader fields = headerFields(header.headerSize);
        if (in_.position() > in_.size())
            return why_.refuse(cutShortText(name + "'s header", header.headerSize, start, in_.size()));
        header.readFields(fields, m_.version);
        if (header.packedSize > in_.remaining())
            return why_.refuse(name + " says " + std::to_string(header.packedSize) + " bytes, " +
                               std::to_string(in_.remaining()) + " are left");

        std::span<const uint8_t> packed = in_.block(header.packedSize);
        // No pattern has fewer than one or more than 256 rows: a row count of 0 gives an
        // empty pattern of the usual 64 rows, a larger count keeps the first 256.
        unsigned rows = header.rows;
        if (rows == 0) {
            rows = kXmEmptyPatternRows;
            packed = {};
        }
        rows = std::min(rows, kXmMaxRows);
        unsigned channels = m_.numChannels;
        if (!m_.allocPatternData(index, rows, channels, kXmEffectSlots)) return kErrOutOfMemory;
        const Pattern& pat = m_.patterns[index];

        // Cells the packed data does not reach stay empty; bytes it lacks read as 0.
        ByteReader cells(packed);
        for (unsigned row = 0; row < rows && !cells.atEnd(); ++row) {
            for (unsigned c = 0; c < channels && !cells.atEnd(); ++c) {
                uint8_t note = 0, instrument = 0, volume = 0, type = 0, param = 0;
                uint8_t first = cells.u8();
                if (first & 0x80) {
                    if (first & 0x01) note = cells.u8();
                    if (first & 0x02) instrument = cells.u8();
                    if (first & 0x04) volume = cells.u8();
                    if (first & 0x08) type = cells.u8();
                    if (first & 0x10) param = cells.u8();
                } else {
                    note = first;
                    instrument = cells.u8();
                    volume = cells.u8();
                    type = cells.u8();
                    param = cells.u8();
                }
                uint8_t* cell = pat.cell(row, c);
                cell[kCellNote] = note == kXmKeyOff ? kNoteKeyOff : note;
                cell[kCellInstrument] = instrument;
                convertXmVolumeColumn(volume, cell[cellEffectOffset(0)], cell[cellOperandOffset(0)]);
                convertEffectColumn(type, param, cell[cellEffectOffset(1)], cell[cellOperandOffset(1)]);
            }
        }
        return kOk;
    }

    // Reads instrument `index` with its sample headers and, when `withData`, the data of its
    // samples that follows them.
    ErrorCode readInstrument(unsigned index, bool withData) {
        Instrument& ins = m_.instruments[index];
        const std::string name = "instrument " + std::to_string(index + 1);
        if (ErrorCode r = need(kXmSizeField, name + "'s header"); r != kOk) return r;
        XmInstrumentHeader header;
        const uint64_t start = in_.position();
        ByteReader fields = headerFields(header.headerSize);
        if (in_.position() > in_.size())
            return why_.refuse(cutShortText(name + "'s header", header.headerSize, start, in_.size()));
        header.readStart(fields);
        std::memcpy(ins.name, header.name, sizeof header.name);
        ins.numSamples = header.numSamples;
        // A header that ends before the sample header size has nothing else: no sample
        // headers, no data, whatever the sample count says.
        if (header.headerSize < kXmInstrumentSampleHeaderSizeEnd) ins.numSamples = 0;
        if (ins.numSamples == 0) return kOk;

        XmInstrumentVoice voice;
        voice.read(fields, m_.version);

        unsigned base = sampleHeaders_;
        for (unsigned n = 0; n < kXmNoteMapEntries; ++n)
            ins.noteToSample[n] = static_cast<uint8_t>((voice.noteMap[n] + base) & 0xFF);

        const Envelope volume = voice.volume.toModel();
        if (!m_.appendVolumeEnvelope(volume) || !m_.appendPanningEnvelope(voice.panning.toModel()))
            return kErrOutOfMemory;

        SampleDefaults defaults;
        defaults.vibratoType = voice.vibratoType;
        defaults.vibratoSweep = voice.vibratoSweep;
        defaults.vibratoDepth = static_cast<uint8_t>(voice.vibratoDepth * 2);
        defaults.vibratoRate = voice.vibratoRate;
        // Kept without a volume envelope too: Fasttracker 2 fades such notes after a key off.
        defaults.fadeout = static_cast<uint16_t>(voice.fadeout * 2);
        defaults.envelope = static_cast<uint16_t>(m_.volumeEnvelopes.size());

        for (unsigned k = 0; k < ins.numSamples; ++k) {
            if (ErrorCode r = need(header.sampleHeaderSize, name + "'s sample header " + std::to_string(k + 1)); r != kOk)
                return r;
            if (ErrorCode r = readSampleHeader(defaults, header.sampleHeaderSize); r != kOk) return r;
        }
        if (withData) {
            for (unsigned s = base; s < sampleHeaders_; ++s)
                if (ErrorCode r = readSampleData(s); r != kOk) return r;
        }
        return kOk;
    }

    ErrorCode readSampleHeader(const SampleDefaults& defaults, uint32_t headerSize) {
        // The data of a 256th sample could not be loaded; its header has no record either.
        if (sampleHeaders_ >= kMaxSamples) return why_.refuse("more than 255 samples: at most 255 can be kept");
        Sample& s = m_.samples[sampleHeaders_++];
        XmSampleHeader header;
        ByteReader fields = in_.sub(headerSize);
        readHeader(header, fields);
        s.length = header.length;
        s.loopStart = header.loopStart;
        s.loopLength = header.loopLength;
        s.volume = scaleVolume64(header.volume);
        s.finetune = header.finetune;
        s.type = header.type;
        s.panning = header.panning;
        s.relativeNote = header.relativeNote;
        std::memcpy(s.name, header.name, sizeof header.name);
        s.defaultFlags = kSampleSetsVolume | kSampleSetsPanning;
        s.volumeEnvelope = s.panningEnvelope = defaults.envelope;
        s.vibratoType = defaults.vibratoType;
        s.vibratoSweep = defaults.vibratoSweep;
        s.vibratoDepth = defaults.vibratoDepth;
        s.vibratoRate = defaults.vibratoRate;
        s.fadeout = defaults.fadeout;
        return kOk;
    }

    // Delta-coded data of one sample. Lengths and loop points count bytes in the file and
    // frames in the model; a length beyond the end of the file is cut to the frames there.
    ErrorCode readSampleData(unsigned index) {
        Sample& s = m_.samples[index];
        unsigned mode = kDecodeDelta;
        uint32_t oddByte = 0;
        if (s.is16Bit()) {
            mode |= kDecode16Bit;
            oddByte = s.length & 1;
            s.length /= 2;
            s.loopStart /= 2;
            s.loopLength /= 2;
        }
        if (uint64_t{s.length} * (s.is16Bit() ? 2 : 1) + oddByte > in_.remaining()) dataCut_ = true;
        if (ErrorCode r = quorvia::readSampleData(m_, in_, s, mode); r != kOk) return r;
        in_.skip(oddByte);  // the stored length is a byte count
        clampLoopToSample(s);
        // A song of more samples is refused: not a lack of memory, a limit of the model.
        if (++samplesLoaded_ >= kXmSampleLimit)
            return why_.refuse("more than " + std::to_string(kXmSampleLimit - 1) + " samples with data: more cannot be kept");
        return kOk;
    }

    Module& m_;
    ByteReader in_;
    LoadReason& why_;
    bool dataCut_ = false;        // the file ended inside sample data
    unsigned sampleHeaders_ = 0;  // sample records filled so far
    unsigned samplesLoaded_ = 0;
};

}  // namespace

LoadResult loadXm(Module& module, std::span<const uint8_t> bytes) {
    return runLoader(module, [&](LoadReason& why) {
        XmReader reader(module, bytes, why);
        return reader.load();
    });
}


}  // namespace quorvia
