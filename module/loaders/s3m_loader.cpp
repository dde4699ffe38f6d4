// Screamtracker 3 modules.
//
// Instrument headers and packed patterns are found through parapointers (file offsets in
// units of 16 bytes), sample data through a 24-bit paragraph pointer in each instrument
// header. Every instrument becomes one instrument with exactly one sample of the same index.
// A file cut short: headers read 0 past its end (so a file without its type byte is
// refused), instruments and cells it lacks are empty, and each sample keeps the data the
// file still holds.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "module/byte_reader.h"
#include "module/loaders/loader_util.h"
#include "module/loaders/loaders.h"
#include "module/loaders/pattern_grid.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"

namespace quorvia {
namespace {

constexpr uint8_t kS3mFileType = 16;
constexpr uint8_t kS3mEndOfOrders = 255;
constexpr uint8_t kS3mNoChannel = 255;
constexpr uint8_t kS3mChannelOff = 0x80;  // in a channel setting: switched off (255 too)
constexpr uint8_t kS3mPanTablePresent = 252;
constexpr uint8_t kS3mSampledInstrument = 1;
constexpr unsigned kS3mRows = 64;
constexpr unsigned kS3mChannelSettings = 32;
constexpr unsigned kS3mEffectSlots = 2;
constexpr uint8_t kS3mEmptyNote = 255;
constexpr uint8_t kS3mNoteCut = 254;
constexpr uint8_t kS3mEmptyVolume = 255;
constexpr uint8_t kS3mEmptyCommand = 255;
constexpr uint16_t kS3mFlagFastVolumeSlides = 0x40;
constexpr uint16_t kS3mVersionWithFastSlides = 0x1300;  // Scream Tracker 3.00 slides fast whatever the flag says
constexpr uint16_t kS3mSignedSamples = 1;

// A grid entry no packed field has filled.
constexpr UnpackedEntry kS3mEmptyEntry = {kS3mEmptyNote, 0, kS3mEmptyVolume, kS3mEmptyCommand, 0};

uint8_t convertNote(uint8_t n) {
    if (n == kS3mEmptyNote) return kNoteNone;
    if (n == kS3mNoteCut) return kNoteCut;
    unsigned note = (n >> 4) * 12u + (n & 15u) + 1u;
    return note <= kNoteLast ? static_cast<uint8_t>(note) : kNoteNone;
}

// Command letter (1 = A .. 22 = V) and info byte -> internal effect and operand.
void convertCommand(uint8_t c, uint8_t p, uint8_t& effect, uint8_t& operand) {
    effect = fx::kNone;
    operand = p;
    unsigned x = p >> 4, y = p & 15u;
    switch (c) {
        case 1: effect = fx::kSetSpeed; break;
        case 2: effect = fx::kPositionJump; break;
        case 3: effect = fx::kPatternBreak; break;
        case 4: effect = fx::kCombinedVolumeSlide; break;
        case 5: effect = fx::kPortaDownFine; break;
        case 6: effect = fx::kPortaUpFine; break;
        case 7: effect = fx::kTonePorta; break;
        case 8: effect = fx::kVibrato; break;
        case 9: effect = fx::kTremor; break;
        case 10: effect = fx::kArpeggio; break;
        case 11: effect = fx::kVibratoVolSlide; break;
        case 12: effect = fx::kTonePortaVolSlide; break;
        case 15: effect = fx::kSampleOffset; break;
        case 17: effect = fx::kMultiRetrigger; break;
        case 18: effect = fx::kTremolo; break;
        case 19:
            operand = static_cast<uint8_t>(y);
            switch (x) {
                case 1: effect = fx::kGlissandoControl; break;
                case 2: effect = fx::kSetFinetune; break;
                case 3: effect = fx::kVibratoWaveform; break;
                case 4: effect = fx::kTremoloWaveform; break;
                case 6: effect = fx::kFinePatternDelay; break;
                case 8: effect = fx::kSetPanning; operand = scalePanning4(y); break;
                case 11: effect = fx::kPatternLoop; break;
                case 12: effect = fx::kNoteCut; break;
                case 13: effect = fx::kNoteDelay; break;
                case 14: effect = fx::kPatternDelay; break;
                default: break;
            }
            break;
        case 20: effect = fx::kSetTempo; break;
        case 21: effect = fx::kFineVibrato; break;
        case 22: effect = fx::kSetGlobalVolume; operand = scaleVolume64(p); break;
        default: break;
    }
    if (effect == fx::kNone) operand = 0;
}

// The file header, up to the channel settings.
struct S3mFileHeader {
    static constexpr size_t kSize = 96;
    char title[28];
    uint8_t endOfText;  // 0x1A
    uint8_t fileType;
    uint16_t numOrders;
    uint16_t numInstruments;
    uint16_t numPatterns;
    uint16_t flags;          // kS3mFlag...
    uint16_t trackerVersion;  // 0x1300: Scream Tracker 3.00
    uint16_t sampleFormat;    // kS3mSignedSamples or 2 (unsigned)
    char signature[4];  // "SCRM"
    uint8_t globalVolume;
    uint8_t speed;
    uint8_t tempo;
    uint8_t masterVolume;  // bit 7: stereo
    uint8_t panningFlag;   // kS3mPanTablePresent: a pan table follows the pointer lists
    uint8_t channelSettings[kS3mChannelSettings];  // 255: no channel

    void read(ByteReader& in) {
        in.read(title, sizeof title);
        endOfText = in.u8();
        fileType = in.u8();
        in.skip(2);
        numOrders = in.le16();
        numInstruments = in.le16();
        numPatterns = in.le16();
        flags = in.le16();
        trackerVersion = in.le16();
        sampleFormat = in.le16();
        in.read(signature, sizeof signature);
        globalVolume = in.u8();
        speed = in.u8();
        tempo = in.u8();
        masterVolume = in.u8();
        in.skip(1);  // click removal
        panningFlag = in.u8();
        in.skip(8 + 2);  // reserved, special
        in.read(channelSettings, sizeof channelSettings);
    }
};

// One instrument header. A header past the end of the file reads as empty.
struct S3mInstrumentHeader {
    static constexpr size_t kSize = 80;
    uint8_t type;  // 1: sampled
    char fileName[12];
    uint8_t dataParagraphHigh;  // the sample data's paragraph, a 24-bit number
    uint16_t dataParagraphLow;
    uint32_t length;  // frames, for 16-bit samples too (the data then holds twice as many bytes)
    uint32_t loopBegin;
    uint32_t loopEnd;
    uint8_t volume;
    uint8_t flags;  // 1: loops, 4: 16-bit
    uint32_t c4Speed;
    char name[28];

    void read(ByteReader& in) {
        type = in.u8();
        in.read(fileName, sizeof fileName);
        dataParagraphHigh = in.u8();
        dataParagraphLow = in.le16();
        length = in.le32();
        loopBegin = in.le32();
        loopEnd = in.le32();
        volume = in.u8();
        in.skip(2);  // reserved, packing
        flags = in.u8();
        c4Speed = in.le32();
        in.skip(12);  // reserved
        in.read(name, sizeof name);
        in.skip(4);  // "SCRS"
    }

    uint64_t dataOffset() const {
        return (static_cast<uint64_t>(dataParagraphHigh) * 65536 + dataParagraphLow) * 16;
    }
};

class S3mReader {
public:
    S3mReader(Module& module, std::span<const uint8_t> bytes, LoadReason& why)
        : m_(module), in_(bytes), why_(why) {}

    ErrorCode load() {
        if (ErrorCode r = needBytes(in_, S3mFileHeader::kSize, "the header", why_); r != kOk) return r;
        S3mFileHeader header;
        readHeader(header, in_);
        std::memcpy(m_.title, header.title, sizeof header.title);
        m_.title[32] = static_cast<char>(header.endOfText);  // kept as read
        if (header.fileType != kS3mFileType)
            return why_.refuse("file type " + std::to_string(header.fileType) + " is not a song (16 is)");
        std::memcpy(m_.signature, header.signature, sizeof header.signature);
        m_.initialGlobalVolume = scaleVolume64(header.globalVolume);
        m_.initialSpeed = header.speed;
        m_.initialTempo = header.tempo;
        // The channels up to the last one in use; one left unused before it (255) or switched
        // off (bit 7) is kept silent by the rules that read kChannelMuted.
        unsigned channels = kS3mChannelSettings;
        while (channels > 0 && header.channelSettings[channels - 1] == kS3mNoChannel) --channels;
        if (channels == 0) return why_.refuse("no channel is in use");
        m_.numChannels = static_cast<uint16_t>(channels);
        for (unsigned c = 0; c < channels; ++c)
            if (header.channelSettings[c] & kS3mChannelOff) m_.channelSettings[c].flags |= kChannelMuted;

        const uint64_t lists = header.numOrders + 2u * (uint64_t{header.numInstruments} + header.numPatterns);
        if (ErrorCode r = needBytes(in_, lists, "the order and pointer table", why_); r != kOk)
            return r;

        readOrders(in_, header.numOrders);
        std::vector<uint16_t> instrumentPointers(header.numInstruments);
        std::vector<uint16_t> patternPointers(header.numPatterns);
        for (uint16_t& pointer : instrumentPointers) pointer = in_.le16();
        for (uint16_t& pointer : patternPointers) pointer = in_.le16();
        readTrackerPanning(header);
        // The model holds 256 instruments and 256 patterns; records beyond are not read.
        m_.numInstruments = std::min<uint16_t>(header.numInstruments, kMaxInstruments);
        m_.numPatterns = std::min<uint16_t>(header.numPatterns, kMaxPatterns);

        std::vector<uint64_t> dataOffsets(m_.numInstruments, 0);
        for (unsigned k = 0; k < m_.numInstruments; ++k)
            if (instrumentPointers[k]) {
                if (ErrorCode r = readInstrument(k, instrumentPointers[k] * 16u, dataOffsets[k]); r != kOk) return r;
            }

        PatternGrid grid(kS3mRows, kS3mEmptyEntry);
        for (unsigned p = 0; p < m_.numPatterns; ++p) {
            if (!patternPointers[p]) continue;
            if (ErrorCode r = readPattern(p, patternPointers[p] * 16u, grid); r != kOk) return r;
        }

        signedSamples_ = header.sampleFormat == kS3mSignedSamples;
        for (unsigned k = 0; k < m_.numInstruments; ++k)
            if (dataOffsets[k]) {
                if (ErrorCode r = readSampleData(k, dataOffsets[k]); r != kOk) return r;
            }

        m_.numSamples = m_.numInstruments;
        m_.setTrackerName("Screamtracker 3");
        m_.setDefaultPanning();
        // The classic rules slide fast in every S3M (bit 0); bit 1 says whether the song
        // itself asks for it, as the tracker rules read it.
        m_.fastVolumeSlides = 1;
        if ((header.flags & kS3mFlagFastVolumeSlides) || header.trackerVersion == kS3mVersionWithFastSlides)
            m_.fastVolumeSlides |= kFastVolumeSlidesByFile;
        return m_.finishLoading();
    }

private:
    // The song is the orders up to the first 255; the orders behind it stay in the list
    // as further songs. At most as many as the model's order list holds; orders past the
    // end of the file read as 0. The skip marker 254 is kept in place.
    void readOrders(ByteReader& in, uint16_t numOrders) {
        ByteReader orders = in.sub(numOrders);
        m_.songLength = 0;
        unsigned n = 0;
        bool ended = false;
        for (; n < numOrders && n < kMaxOrders; ++n) {
            const uint8_t order = orders.u8();
            if (order == kS3mEndOfOrders && !ended) {
                m_.songLength = static_cast<uint16_t>(n);
                ended = true;
            }
            m_.orders[n] = order;
        }
        if (!ended) m_.songLength = static_cast<uint16_t>(n);
        m_.orderListLength = static_cast<uint16_t>(n);
    }

    // Sets `dataOffset` to the file offset of the instrument's sample data, 0 when it has none.
    ErrorCode readInstrument(unsigned k, uint64_t offset, uint64_t& dataOffset) {
        ByteReader in = in_;
        in.seek(offset);
        if (ErrorCode r = needBytes(in, S3mInstrumentHeader::kSize, "instrument " + std::to_string(k + 1) + "'s header", why_);
            r != kOk)
            return r;
        S3mInstrumentHeader header;
        readHeader(header, in);
        dataOffset = 0;
        if (header.type != kS3mSampledInstrument) return kOk;

        Instrument& ins = m_.instruments[k];
        Sample& s = m_.samples[k];
        std::memcpy(s.name, header.fileName, sizeof header.fileName);
        s.length = header.length;
        s.loopStart = header.loopBegin;
        s.loopLength = loopLengthFromEnd(header.loopBegin, header.loopEnd);
        s.volume = scaleVolume64(header.volume);
        if (header.flags & 0x01) s.type = kSampleLoopForward;
        if (header.flags & 0x04) s.type |= kSample16Bit;
        setSampleC4Speed(s, header.c4Speed);
        std::memcpy(ins.name, header.name, sizeof header.name);
        s.defaultFlags = kSampleSetsVolume;
        s.panning = 128;
        mapInstrumentToSample(ins, k);
        dataOffset = header.dataOffset();
        return kOk;
    }

    // The pannings Scream Tracker 3 starts each channel with: in mono the centre, in stereo
    // 3 for a left and 12 for a right channel (its settings 0..7 and 8..15), the centre for
    // an Adlib channel; a pan table entry with bit 5 set gives its own (0..15).
    void readTrackerPanning(const S3mFileHeader& header) {
        uint8_t table[kS3mChannelSettings] = {};
        const bool hasTable = header.panningFlag == kS3mPanTablePresent && in_.remaining() >= sizeof table;
        if (hasTable) in_.read(table, sizeof table);
        const bool stereo = (header.masterVolume & 0x80) != 0;
        for (unsigned c = 0; c < m_.numChannels && c < kS3mChannelSettings; ++c) {
            const unsigned type = header.channelSettings[c] & 0x7F;
            unsigned pan = 7;
            if (stereo && type < 8) pan = 3;
            else if (stereo && type < 16) pan = 12;
            if (hasTable && (table[c] & 0x20)) pan = table[c] & 15;
            m_.trackerChannelPanning[c] = scalePanning4(pan);
        }
        m_.hasTrackerChannelPanning = true;
    }

    ErrorCode readPattern(unsigned index, uint64_t offset, PatternGrid& grid) {
        grid.clear();
        ByteReader in = in_;
        in.seek(offset);
        const std::string name = "pattern " + std::to_string(index);
        if (ErrorCode r = needBytes(in, 2, name + "'s length", why_); r != kOk) return r;
        const uint16_t length = in.le16();  // counts its own two bytes
        const size_t stored = length > 2 ? length - 2u : 0u;
        if (stored > in.remaining())
            return why_.refuse(name + " says " + std::to_string(stored) + " bytes, " + std::to_string(in.remaining()) +
                               " are left");
        // Everything to the end of the file: a length word that ends inside an entry is read
        // on past (below).
        const std::span<const uint8_t> packed = in.block(in.remaining());
        size_t have = stored;

        // Entries go into the 64-row grid; entries after the 64th row end are dropped. Some
        // trackers wrote a length word that ends inside the pattern's last entry: that entry
        // and the rows after it are read on from the bytes that follow, up to the 64th row's
        // end or the end of the file, as other players read such songs. An entry the file
        // itself cuts short is dropped.
        unsigned row = 0, highest = 0;
        size_t pos = 0;
        while (pos < have && row < kS3mRows) {
            uint8_t b = packed[pos++];
            if (b == 0) {
                ++row;
                continue;
            }
            size_t need = ((b & 0x20) ? 2 : 0) + ((b & 0x40) ? 1 : 0) + ((b & 0x80) ? 2 : 0);
            if (have - pos < need) have = packed.size();
            if (have - pos < need) break;
            unsigned channel = b & 31u;
            UnpackedEntry& cell = grid.at(row, channel);
            if (b & 0x20) {
                cell.note = packed[pos++];
                cell.instrument = packed[pos++];
            }
            if (b & 0x40) cell.volume = packed[pos++];
            if (b & 0x80) {
                cell.effect = packed[pos++];
                cell.operand = packed[pos++];
            }
            highest = std::max(highest, channel);
        }

        unsigned channels = std::min<unsigned>(highest + 1, m_.numChannels);
        if (!m_.allocPatternData(index, kS3mRows, channels, kS3mEffectSlots)) return kErrOutOfMemory;
        Pattern& pat = m_.patterns[index];
        for (unsigned r = 0; r < kS3mRows; ++r) {
            for (unsigned c = 0; c < channels; ++c) {
                const UnpackedEntry& g = grid.at(r, c);
                uint8_t* cell = pat.cell(r, c);
                cell[kCellNote] = convertNote(g.note);
                cell[kCellInstrument] = g.instrument;
                convertVolumeColumn(g.volume, cell[cellEffectOffset(0)], cell[cellOperandOffset(0)]);
                convertCommand(g.effect, g.operand, cell[cellEffectOffset(1)], cell[cellOperandOffset(1)]);
            }
        }
        return kOk;
    }

    // 8- or 16-bit data at `offset`, unsigned unless the header says the file's samples are
    // signed; a length beyond the end of the file is cut to the frames the file holds there.
    ErrorCode readSampleData(unsigned k, uint64_t offset) {
        Sample& s = m_.samples[k];
        ByteReader in = in_;
        in.seek(offset);
        unsigned mode = (signedSamples_ ? 0u : kDecodeUnsigned) | (s.is16Bit() ? kDecode16Bit : 0);
        if (ErrorCode r = quorvia::readSampleData(m_, in, s, mode); r != kOk) return r;
        clampLoopToSample(s);
        return kOk;
    }

    Module& m_;
    ByteReader in_;
    LoadReason& why_;
    bool signedSamples_ = false;
};

}  // namespace

LoadResult loadS3m(Module& module, std::span<const uint8_t> bytes) {
    return runLoader(module, [&](LoadReason& why) {
        S3mReader reader(module, bytes, why);
        return reader.load();
    });
}


}  // namespace quorvia
