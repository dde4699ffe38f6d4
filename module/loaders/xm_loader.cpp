// Fasttracker II extended modules, format versions 0x0102 and 0x0104.
//
// The file is read in sequence. Each header (module, pattern, instrument, sample) is read
// as far as the fields we know; then the stream moves on to the end that the header's
// stored size gives, because trackers write larger headers than these fields (every
// instrument at its full 263 bytes even without samples, for one). A pattern, instrument
// or sample header whose stored size is smaller than the fields the loader needs marks a
// damaged file. Version 0x0104 stores the patterns first and then each instrument with
// its sample headers and sample data; version 0x0102 stores all instruments with their
// sample headers, then the patterns, then the data of every sample.
#include <algorithm>
#include <cstring>
#include <vector>

#include "module/file_stream.h"
#include "module/loaders/loader_util.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"

namespace quorvia {
namespace {

constexpr uint16_t kXmVersion0102 = 0x0102;
constexpr uint16_t kXmVersion0104 = 0x0104;
constexpr uint32_t kXmShortInstrumentHeader = 29;  // size, name, type and sample count only
constexpr uint32_t kXmModuleHeaderStart = 60;      // the module header size counts from here
constexpr uint32_t kXmPatternHeaderFields0104 = 9;
constexpr uint32_t kXmPatternHeaderFields0102 = 8;
constexpr uint32_t kXmInstrumentFieldsNoSamples = 33;  // up to the sample header size
constexpr uint32_t kXmInstrumentFields0104 = 263;
constexpr uint32_t kXmInstrumentFields0102 = 243;      // without the 20 reserved bytes
constexpr uint32_t kXmSampleHeaderFields = 40;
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
    effect = fx::None;
    operand = 0;
    if (v >= 0x10 && v <= 0x50) {
        effect = fx::SetVolume;
        operand = static_cast<uint8_t>(((v - 16u) * 255u) >> 6);
        return;
    }
    if (v < 0x60 || y == 0) return;
    switch (v >> 4) {
        case 0x6: effect = fx::VolumeSlide; operand = static_cast<uint8_t>(y); break;
        case 0x7: effect = fx::VolumeSlide; operand = static_cast<uint8_t>(y << 4); break;
        case 0x8: effect = fx::FineVolumeDown; operand = static_cast<uint8_t>(y); break;
        case 0x9: effect = fx::FineVolumeUp; operand = static_cast<uint8_t>(y); break;
        case 0xA: effect = fx::Vibrato; operand = static_cast<uint8_t>(y << 4); break;
        case 0xB: effect = fx::Vibrato; operand = static_cast<uint8_t>(y); break;
        case 0xC: effect = fx::SetPanning; operand = scalePanning4(y); break;
        case 0xD: effect = fx::PanningSlide; operand = static_cast<uint8_t>(y); break;
        case 0xE: effect = fx::PanningSlide; operand = static_cast<uint8_t>(y << 4); break;
        case 0xF: effect = fx::TonePorta; operand = static_cast<uint8_t>(y); break;
        default: break;
    }
}

// Effect column (type, parameter) -> slot 1 of the cell.
void convertEffectColumn(uint8_t type, uint8_t p, uint8_t& effect, uint8_t& operand) {
    effect = fx::None;
    operand = 0;
    bool accepted = type <= 17 || type == 20 || type == 21 || type == 25 || type == 27 ||
                    type == 29 || type == 33;
    if (!accepted) return;
    effect = type;
    operand = p;
    if (type == 12 || type == 16) operand = scaleVolume64(p);
    if (type == 0) effect = p ? fx::Arpeggio : fx::None;
    if (type == 14) {
        effect = static_cast<uint8_t>(fx::ExtendedBase + (p >> 4));
        operand = p & 0x0F;
    } else if (type == 33) {
        effect = static_cast<uint8_t>(0x40 + (p >> 4));
        operand = p & 0x0F;
    }
}

// One instrument's header fields after the sample header size, as far as the loader keeps
// them for the instrument's samples.
struct InstrumentVoice {
    uint8_t vibratoType = 0;
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
    uint16_t fadeout = 0;
    uint16_t envelope = 0;  // 1-based index of the instrument's envelopes
};

void readEnvelopePoints(FileStream& stream, Envelope& e) {
    for (unsigned i = 0; i < kXmEnvelopePoints; ++i) {
        e.points[i].x = stream.readWord();
        // Values are 0..64; a larger value is taken as 64 so the point stays in 0..256.
        e.points[i].y = static_cast<int16_t>(std::min<unsigned>(stream.readWord(), 64) * 4);
    }
}

// An envelope the replay engine can follow: at most the 12 points the file holds, on only
// with two points or more, and a loop only between points that exist.
void mendEnvelope(Envelope& e) {
    if (e.numPoints > kXmEnvelopePoints) e.numPoints = kXmEnvelopePoints;
    if (e.numPoints < 2) e.type &= static_cast<uint8_t>(~kEnvelopeOn);
    if (e.loopStart > e.loopEnd || e.loopEnd >= e.numPoints)
        e.type &= static_cast<uint8_t>(~kEnvelopeLoop);
}

class XmReader {
public:
    XmReader(Module& module, const std::filesystem::path& path) : m_(module), stream_(path) {}

    ErrorCode load() {
        readHeader();
        skipToEndOfHeader(kXmModuleHeaderStart, m_.headerSize);
        if (m_.version != kXmVersion0102 && m_.version != kXmVersion0104) return kErrLoaderFailed;
        if (m_.numChannels < 1 || m_.numChannels > kMaxChannels) return kErrLoaderFailed;
        if (m_.numPatterns > kMaxPatterns || m_.numInstruments > kMaxInstruments)
            return kErrLoaderFailed;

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
            for (unsigned i = 0; i < m_.numInstruments; ++i)
                if (ErrorCode r = readInstrument(i, true); r != kOk) return r;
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
    void readHeader() {
        stream_.readPadded(m_.signature, 17);
        stream_.readPadded(m_.title, 20);
        stream_.readByte();  // the byte 0x1A; the spare byte behind the title stays 0
        stream_.readPadded(m_.trackerName, 20);
        m_.version = stream_.readWord();
        m_.headerSize = stream_.readDword();
        m_.songLength = stream_.readWord();
        m_.restartPosition = stream_.readWord();
        m_.numChannels = stream_.readWord();
        m_.numPatterns = stream_.readWord();
        m_.numInstruments = stream_.readWord();
        m_.flags = stream_.readWord();
        m_.initialSpeed = stream_.readWord();
        m_.initialTempo = stream_.readWord();
        stream_.readPadded(m_.orders, kMaxOrders);
        m_.initialGlobalVolume = 255;
        std::fill(std::begin(m_.channelPanning), std::end(m_.channelPanning), uint8_t{128});
    }

    // Moves the stream to the end of a header that started at `start` and stores its size
    // as `size`: forwards only, and no further than the end of the file.
    void skipToEndOfHeader(uint64_t start, uint32_t size) {
        uint64_t end = std::min<uint64_t>(start + size, stream_.fileSize());
        if (end > stream_.position()) stream_.seek(end);
    }

    ErrorCode readPattern(unsigned index) {
        Pattern& pat = m_.patterns[index];
        const uint64_t start = stream_.position();
        uint32_t headerSize = stream_.readDword();
        uint8_t packing = stream_.readByte();
        unsigned rows = m_.version == kXmVersion0104 ? stream_.readWord() : stream_.readByte() + 1u;
        uint16_t packedSize = stream_.readWord();
        uint32_t fields = m_.version == kXmVersion0104 ? kXmPatternHeaderFields0104 : kXmPatternHeaderFields0102;
        if (headerSize < fields) return kErrLoaderFailed;
        skipToEndOfHeader(start, headerSize);

        std::vector<uint8_t> packed(packedSize);
        size_t have = stream_.readPadded(packed.data(), packed.size());
        // No pattern has fewer than one or more than 256 rows: a row count of 0 gives an
        // empty pattern of the usual 64 rows, a larger count keeps the first 256.
        if (rows == 0) {
            rows = kXmEmptyPatternRows;
            have = 0;
        }
        rows = std::min(rows, kXmMaxRows);
        unsigned channels = m_.numChannels;
        if (!m_.allocPatternData(index, rows, channels, kXmEffectSlots)) return kErrOutOfMemory;
        pat.headerSize = headerSize;
        pat.packing = packing;
        pat.packedSize = packedSize;

        // Cells the packed data does not reach stay empty; bytes it lacks read as 0.
        size_t pos = 0;
        auto next = [&]() -> uint8_t {
            uint8_t b = pos < have ? packed[pos] : 0;
            ++pos;
            return b;
        };
        for (unsigned row = 0; row < rows && pos < have; ++row) {
            for (unsigned c = 0; c < channels && pos < have; ++c) {
                uint8_t note = 0, instrument = 0, volume = 0, type = 0, param = 0;
                uint8_t first = next();
                if (first & 0x80) {
                    if (first & 0x01) note = next();
                    if (first & 0x02) instrument = next();
                    if (first & 0x04) volume = next();
                    if (first & 0x08) type = next();
                    if (first & 0x10) param = next();
                } else {
                    note = first;
                    instrument = next();
                    volume = next();
                    type = next();
                    param = next();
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
        const uint64_t start = stream_.position();
        ins.headerSize = stream_.readDword();
        stream_.readPadded(ins.name, 22);
        ins.type = stream_.readByte();
        ins.numSamples = stream_.readWord();
        if (m_.version == kXmVersion0104 && ins.headerSize == kXmShortInstrumentHeader) {
            // Nothing else belongs to the instrument, so it has no sample to play.
            ins.numSamples = 0;
            return kOk;
        }
        ins.sampleHeaderSize = stream_.readDword();
        if (ins.numSamples == 0) {
            if (ins.headerSize < kXmInstrumentFieldsNoSamples) return kErrLoaderFailed;
            skipToEndOfHeader(start, ins.headerSize);
            return kOk;
        }
        uint32_t fields = m_.version == kXmVersion0104 ? kXmInstrumentFields0104 : kXmInstrumentFields0102;
        if (ins.headerSize < fields || ins.sampleHeaderSize < kXmSampleHeaderFields) return kErrLoaderFailed;

        unsigned base = sampleHeaders_;
        uint8_t map[kXmNoteMapEntries];
        stream_.readPadded(map, sizeof map);
        for (unsigned n = 0; n < kXmNoteMapEntries; ++n)
            ins.noteToSample[n] = static_cast<uint8_t>((map[n] + base) & 0xFF);

        Envelope volume{};
        Envelope panning{};
        readEnvelopePoints(stream_, volume);
        readEnvelopePoints(stream_, panning);
        volume.numPoints = stream_.readByte();
        panning.numPoints = stream_.readByte();
        volume.sustainPoint = stream_.readByte();
        volume.loopStart = stream_.readByte();
        volume.loopEnd = stream_.readByte();
        panning.sustainPoint = stream_.readByte();
        panning.loopStart = stream_.readByte();
        panning.loopEnd = stream_.readByte();
        volume.type = stream_.readByte();
        panning.type = stream_.readByte();
        mendEnvelope(volume);
        mendEnvelope(panning);

        InstrumentVoice voice;
        voice.vibratoType = stream_.readByte();
        voice.vibratoSweep = stream_.readByte();
        voice.vibratoDepth = static_cast<uint8_t>(stream_.readByte() * 2);
        voice.vibratoRate = stream_.readByte();
        uint16_t fadeout = stream_.readWord();
        voice.fadeout = (volume.type & kEnvelopeOn) ? static_cast<uint16_t>(fadeout * 2) : 0;
        ins.reserved = stream_.readWord();
        if (m_.version == kXmVersion0104) stream_.readPadded(ins.extra, sizeof ins.extra);
        skipToEndOfHeader(start, ins.headerSize);

        if (!m_.appendVolumeEnvelope(volume) || !m_.appendPanningEnvelope(panning))
            return kErrOutOfMemory;
        voice.envelope = static_cast<uint16_t>(m_.volumeEnvelopes.size());

        for (unsigned k = 0; k < ins.numSamples; ++k)
            if (ErrorCode r = readSampleHeader(voice, ins.sampleHeaderSize); r != kOk) return r;
        if (withData) {
            for (unsigned s = base; s < sampleHeaders_; ++s)
                if (ErrorCode r = readSampleData(s); r != kOk) return r;
        }
        return kOk;
    }

    ErrorCode readSampleHeader(const InstrumentVoice& voice, uint32_t headerSize) {
        // The data of a 256th sample could not be loaded; its header has no record either.
        if (sampleHeaders_ >= kMaxSamples) return kErrLoaderFailed;
        Sample& s = m_.samples[sampleHeaders_++];
        const uint64_t start = stream_.position();
        s.length = stream_.readDword();
        s.loopStart = stream_.readDword();
        s.loopLength = stream_.readDword();
        s.volume = scaleVolume64(stream_.readByte());
        s.finetune = static_cast<int8_t>(stream_.readByte());
        s.type = stream_.readByte();
        s.panning = stream_.readByte();
        s.relativeNote = static_cast<int8_t>(stream_.readByte());
        s.reserved = stream_.readByte();
        stream_.readPadded(s.name, 22);
        skipToEndOfHeader(start, headerSize);
        s.defaultFlags = kSampleSetsVolume | kSampleSetsPanning;
        s.volumeEnvelope = s.panningEnvelope = voice.envelope;
        s.vibratoType = voice.vibratoType;
        s.vibratoSweep = voice.vibratoSweep;
        s.vibratoDepth = voice.vibratoDepth;
        s.vibratoRate = voice.vibratoRate;
        s.fadeout = voice.fadeout;
        return kOk;
    }

    // Delta-coded data of one sample. Lengths and loop points count bytes in the file and
    // frames in the model; a length beyond the end of the file is cut to the frames there.
    ErrorCode readSampleData(unsigned index) {
        Sample& s = m_.samples[index];
        unsigned mode = SAMPLE_DELTA;
        uint32_t oddByte = 0;
        if (s.is16Bit()) {
            mode |= SAMPLE_16BIT;
            oddByte = s.length & 1;
            s.length /= 2;
            s.loopStart /= 2;
            s.loopLength /= 2;
        }
        if (ErrorCode r = quorvia::readSampleData(m_, stream_, s, mode); r != kOk) return r;
        stream_.skip(oddByte);  // the stored length is a byte count
        clampLoopToSample(s);
        // A song of more samples is refused: not a lack of memory, a limit of the model.
        if (++samplesLoaded_ >= kXmSampleLimit) return kErrLoaderFailed;
        return kOk;
    }

    Module& m_;
    FileStream stream_;
    unsigned sampleHeaders_ = 0;  // sample records filled so far
    unsigned samplesLoaded_ = 0;
};

}  // namespace

ErrorCode loadXm(Module& module, const std::filesystem::path& path) {
    return runLoader(module, [&] {
        XmReader reader(module, path);
        return reader.load();
    });
}

}  // namespace quorvia
