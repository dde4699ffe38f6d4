// Screamtracker 3 modules.
//
// Instrument records and packed patterns are found through parapointers (file offsets in
// units of 16 bytes), sample data through a 24-bit paragraph pointer in each instrument
// record. Every instrument becomes one instrument with exactly one sample of the same index.
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

#include "module/file_stream.h"
#include "module/loaders/loader_util.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"

namespace quorvia {
namespace {

constexpr uint8_t kS3mFileType = 16;
constexpr uint8_t kS3mEndOfOrders = 255;
constexpr uint8_t kS3mNoChannel = 255;
constexpr uint8_t kS3mSampledInstrument = 1;
constexpr unsigned kS3mRows = 64;
constexpr unsigned kS3mGridChannels = 32;
constexpr unsigned kS3mInstrumentRecord = 80;
constexpr unsigned kS3mEffectSlots = 2;
constexpr uint8_t kS3mEmptyNote = 255;
constexpr uint8_t kS3mNoteCut = 254;
constexpr uint8_t kS3mEmptyVolume = 255;
constexpr uint8_t kS3mEmptyCommand = 255;

struct GridCell {
    uint8_t note = kS3mEmptyNote;
    uint8_t instrument = 0;
    uint8_t volume = kS3mEmptyVolume;
    uint8_t command = kS3mEmptyCommand;
    uint8_t info = 0;
};

using Grid = std::array<std::array<GridCell, kS3mGridChannels>, kS3mRows>;

uint8_t convertNote(uint8_t n) {
    if (n == kS3mEmptyNote) return kNoteNone;
    if (n == kS3mNoteCut) return kNoteCut;
    unsigned note = (n >> 4) * 12u + (n & 15u) + 1u;
    return note <= kNoteLast ? static_cast<uint8_t>(note) : kNoteNone;
}

// Command letter (1 = A .. 22 = V) and info byte -> internal effect and operand.
void convertCommand(uint8_t c, uint8_t p, uint8_t& effect, uint8_t& operand) {
    effect = fx::None;
    operand = p;
    unsigned x = p >> 4, y = p & 15u;
    switch (c) {
        case 1: effect = fx::SetSpeed; break;
        case 2: effect = fx::PositionJump; break;
        case 3: effect = fx::PatternBreak; break;
        case 4: effect = fx::CombinedVolumeSlide; break;
        case 5: effect = fx::PortaDownFine; break;
        case 6: effect = fx::PortaUpFine; break;
        case 7: effect = fx::TonePorta; break;
        case 8: effect = fx::Vibrato; break;
        case 10: effect = fx::Arpeggio; break;
        case 11: effect = fx::VibratoVolSlide; break;
        case 12: effect = fx::TonePortaVolSlide; break;
        case 15: effect = fx::SampleOffset; break;
        case 17: effect = fx::MultiRetrigger; break;
        case 18: effect = fx::Tremolo; break;
        case 19:
            operand = static_cast<uint8_t>(y);
            switch (x) {
                case 8: effect = fx::SetPanning; operand = scalePanning4(y); break;
                case 11: effect = fx::PatternLoop; break;
                case 12: effect = fx::NoteCut; break;
                case 13: effect = fx::NoteDelay; break;
                case 14: effect = fx::PatternDelay; break;
                default: break;
            }
            break;
        case 20: effect = fx::SetTempo; break;
        case 21: effect = fx::FineVibrato; break;
        case 22: effect = fx::SetGlobalVolume; operand = scaleVolume64(p); break;
        default: break;
    }
    if (effect == fx::None) operand = 0;
}

class S3mReader {
public:
    S3mReader(Module& module, const std::filesystem::path& path) : m_(module), stream_(path) {}

    ErrorCode load() {
        uint16_t numOrders = 0, numInstruments = 0, numPatterns = 0;
        if (ErrorCode r = readHeader(numOrders, numInstruments, numPatterns); r != kOk) return r;
        readOrders(numOrders);

        std::vector<uint16_t> instrumentPointers(numInstruments);
        std::vector<uint16_t> patternPointers(numPatterns);
        stream_.readWords(instrumentPointers.data(), instrumentPointers.size());
        stream_.readWords(patternPointers.data(), patternPointers.size());
        // The model holds 256 instruments and 256 patterns; records beyond are not read.
        m_.numInstruments = std::min<uint16_t>(numInstruments, kMaxInstruments);
        m_.numPatterns = std::min<uint16_t>(numPatterns, kMaxPatterns);

        std::vector<uint64_t> dataOffsets(m_.numInstruments, 0);
        for (unsigned k = 0; k < m_.numInstruments; ++k)
            if (instrumentPointers[k]) dataOffsets[k] = readInstrument(k, instrumentPointers[k] * 16u);

        auto grid = std::make_unique<Grid>();
        for (unsigned p = 0; p < m_.numPatterns; ++p) {
            if (!patternPointers[p]) continue;
            if (ErrorCode r = readPattern(p, patternPointers[p] * 16u, *grid); r != kOk) return r;
        }

        for (unsigned k = 0; k < m_.numInstruments; ++k)
            if (dataOffsets[k]) {
                if (ErrorCode r = readSampleData(k, dataOffsets[k]); r != kOk) return r;
            }

        m_.numSamples = m_.numInstruments;
        m_.setTrackerName("Screamtracker 3");
        m_.setDefaultPanning();
        m_.fastVolumeSlides = 1;
        return m_.finishLoading();
    }

private:
    ErrorCode readHeader(uint16_t& numOrders, uint16_t& numInstruments, uint16_t& numPatterns) {
        stream_.readPadded(m_.title, 28);
        m_.title[32] = static_cast<char>(stream_.readByte());  // the byte 0x1A, kept as read
        if (stream_.readByte() != kS3mFileType) return kErrLoaderFailed;
        stream_.skip(2);
        numOrders = stream_.readWord();
        numInstruments = stream_.readWord();
        numPatterns = stream_.readWord();
        stream_.skip(6);  // flags, tracker version, sample format
        stream_.readPadded(m_.signature, 4);
        m_.initialGlobalVolume = scaleVolume64(stream_.readByte());
        m_.initialSpeed = stream_.readByte();
        m_.initialTempo = stream_.readByte();
        stream_.skip(3 + 8 + 2);  // master volume, click removal, panning flag, reserved, special
        uint8_t settings[kS3mGridChannels];
        stream_.readPadded(settings, sizeof settings);
        unsigned channels = 0;
        while (channels < kS3mGridChannels && settings[channels] != kS3mNoChannel) ++channels;
        if (channels == 0) return kErrLoaderFailed;  // a song without a channel
        m_.numChannels = static_cast<uint16_t>(channels);
        return kOk;
    }

    // Orders up to the first 255, at most as many as the model's order list holds. The skip
    // marker 254 is kept in place.
    void readOrders(uint16_t numOrders) {
        std::vector<uint8_t> orders(numOrders);
        stream_.readPadded(orders.data(), orders.size());
        unsigned n = 0;
        while (n < orders.size() && n < kMaxOrders && orders[n] != kS3mEndOfOrders) {
            m_.orders[n] = orders[n];
            ++n;
        }
        m_.songLength = static_cast<uint16_t>(n);
    }

    // Returns the file offset of the instrument's sample data, 0 when it has none.
    uint64_t readInstrument(unsigned k, uint64_t offset) {
        uint8_t r[kS3mInstrumentRecord];
        stream_.seek(offset);
        stream_.readPadded(r, sizeof r);  // a record past the end of the file reads as empty
        if (r[0] != kS3mSampledInstrument) return 0;

        Instrument& ins = m_.instruments[k];
        Sample& s = m_.samples[k];
        std::memcpy(s.name, r + 1, 12);
        uint64_t dataOffset = (static_cast<uint64_t>(r[13]) * 65536 + readLE16(r + 14)) * 16;
        s.length = readLE32(r + 16);
        uint32_t loopBegin = readLE32(r + 20);
        uint32_t loopEnd = readLE32(r + 24);
        s.loopStart = loopBegin;
        s.loopLength = loopLengthFromEnd(loopBegin, loopEnd);
        s.volume = scaleVolume64(r[28]);
        uint8_t flags = r[31];
        if (flags & 0x01) s.type = kSampleLoopForward;
        if (flags & 0x04) {
            s.type |= kSample16Bit;
            s.length /= 2;
            s.loopStart /= 2;
            s.loopLength /= 2;
        }
        setSampleC4Speed(s, readLE32(r + 32));
        std::memcpy(ins.name, r + 48, 28);
        s.defaultFlags = kSampleSetsVolume;
        s.panning = 128;
        mapInstrumentToSample(ins, k);
        return dataOffset;
    }

    ErrorCode readPattern(unsigned index, uint64_t offset, Grid& grid) {
        for (auto& row : grid) row.fill(GridCell{});
        stream_.seek(offset);
        uint16_t length = stream_.readWord();  // counts its own two bytes
        std::vector<uint8_t> packed(length > 2 ? length - 2u : 0u);
        size_t have = stream_.readPadded(packed.data(), packed.size());

        // Entries go into the 64-row grid; entries after the 64th row end, and an entry whose
        // bytes the packed data does not hold completely, are dropped.
        unsigned row = 0, highest = 0;
        size_t pos = 0;
        while (pos < have && row < kS3mRows) {
            uint8_t b = packed[pos++];
            if (b == 0) {
                ++row;
                continue;
            }
            size_t need = ((b & 0x20) ? 2 : 0) + ((b & 0x40) ? 1 : 0) + ((b & 0x80) ? 2 : 0);
            if (have - pos < need) break;
            unsigned channel = b & 31u;
            GridCell& cell = grid[row][channel];
            if (b & 0x20) {
                cell.note = packed[pos++];
                cell.instrument = packed[pos++];
            }
            if (b & 0x40) cell.volume = packed[pos++];
            if (b & 0x80) {
                cell.command = packed[pos++];
                cell.info = packed[pos++];
            }
            highest = std::max(highest, channel);
        }

        unsigned channels = std::min<unsigned>(highest + 1, m_.numChannels);
        if (!m_.allocPatternData(index, kS3mRows, channels, kS3mEffectSlots)) return kErrOutOfMemory;
        Pattern& pat = m_.patterns[index];
        for (unsigned r = 0; r < kS3mRows; ++r) {
            for (unsigned c = 0; c < channels; ++c) {
                const GridCell& g = grid[r][c];
                uint8_t* cell = pat.cell(r, c);
                cell[kCellNote] = convertNote(g.note);
                cell[kCellInstrument] = g.instrument;
                convertVolumeColumn(g.volume, cell[cellEffectOffset(0)], cell[cellOperandOffset(0)]);
                convertCommand(g.command, g.info, cell[cellEffectOffset(1)], cell[cellOperandOffset(1)]);
            }
        }
        return kOk;
    }

    // Unsigned 8- or 16-bit data at `offset`; a length beyond the end of the file is cut to
    // the frames the file holds there.
    ErrorCode readSampleData(unsigned k, uint64_t offset) {
        Sample& s = m_.samples[k];
        stream_.seek(offset);
        unsigned mode = SAMPLE_UNSIGNED | (s.is16Bit() ? SAMPLE_16BIT : 0);
        if (ErrorCode r = quorvia::readSampleData(m_, stream_, s, mode); r != kOk) return r;
        clampLoopToSample(s);
        return kOk;
    }

    Module& m_;
    FileStream stream_;
};

}  // namespace

ErrorCode loadS3m(Module& module, const std::filesystem::path& path) {
    return runLoader(module, [&] {
        S3mReader reader(module, path);
        return reader.load();
    });
}

}  // namespace quorvia
