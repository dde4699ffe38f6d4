// Digitracker 3 modules ("DMDL"): a chunked file of song information, patterns made of
// references to packed tracks, instruments made of sample ranges, sample descriptions,
// plain or packed sample data, and volume, panning and pitch envelopes. The chunks are
// read into temporary tables first; the samples and pattern cells are built at the end.
//
// Every chunk is read through a reader of its own that ends where the chunk header says,
// so a chunk's tables can never run into the next chunk. A damaged file is rejected with
// -8 when a chunk ends inside its tables or a table would overflow; sample data that the
// file cuts short is cut to what the chunk holds.
// A file cut short: a chunk header it cuts is ignored, a chunk it cuts inside its tables
// is refused, and each sample keeps the data the file still holds.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <vector>

#include "module/byte_reader.h"
#include "module/loaders/loader_util.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"

namespace quorvia {
namespace {

constexpr unsigned kRangesPerInstrument = 16;
constexpr unsigned kTrackRows = 256;
constexpr unsigned kTracksPerPattern = 32;
constexpr unsigned kEnvelopePairs = 15;
constexpr unsigned kLastRangeNote = kNotesPerInstrument - 1;

// The start of the file: the magic "DMDL" and the format version, major in the high nibble.
struct MdlFileHeader {
    static constexpr size_t kSize = 5;
    char magic[4] = {};
    uint8_t version = 0;

    void read(ByteReader& in) {
        in.read(magic, sizeof magic);
        version = in.u8();
    }
};

// Every chunk starts with a two-letter tag and the length of what follows.
struct MdlChunkHeader {
    static constexpr size_t kSize = 6;
    char tag[2] = {};
    uint32_t length = 0;

    void read(ByteReader& in) {
        in.read(tag, sizeof tag);
        length = in.le32();
    }
    bool is(const char* name) const { return tag[0] == name[0] && tag[1] == name[1]; }
};

// The fixed part of the song information ("IN"); the orders and the channel names follow.
struct MdlSongHeader {
    static constexpr size_t kSize = 91;
    char title[32] = {};
    char composer[20] = {};
    uint16_t songLength = 0;
    uint16_t restartPosition = 0;
    uint8_t globalVolume = 0;
    uint8_t speed = 0;
    uint8_t tempo = 0;
    uint8_t channels[kMaxClassicChannels] = {};  // bit 7: off; bits 6..0: panning 0..127

    void read(ByteReader& in) {
        in.read(title, sizeof title);
        in.read(composer, sizeof composer);
        songLength = in.le16();
        restartPosition = in.le16();
        globalVolume = in.u8();
        speed = in.u8();
        tempo = in.u8();
        in.read(channels, sizeof channels);
    }
};

// One pattern of the pattern chunk ("PA"); `storedTracks` track numbers follow.
struct MdlPatternHeader {
    static constexpr size_t kSize = 18;
    int8_t storedTracks = 0;
    uint8_t lastRow = 0;
    char name[16] = {};

    void read(ByteReader& in) {
        storedTracks = in.s8();
        lastRow = in.u8();
        in.read(name, sizeof name);
    }
};

// One instrument of the instrument chunk ("II"); `rangeCount` ranges follow.
struct MdlInstrumentHeader {
    static constexpr size_t kSize = 34;
    uint8_t number = 0;  // 1-based
    uint8_t rangeCount = 0;
    char name[32] = {};

    void read(ByteReader& in) {
        number = in.u8();
        rangeCount = in.u8();
        in.read(name, sizeof name);
    }
};

// The notes of an instrument up to `lastNote` play one sample with these settings.
struct MdlRangeRecord {
    static constexpr size_t kSize = 14;
    uint8_t sample = 0;
    uint8_t lastNote = 0;
    uint8_t volume = 0;
    uint8_t volumeEnvelope = 0;
    uint8_t panning = 0;
    uint8_t panningEnvelope = 0;
    uint16_t fadeout = 0;
    uint8_t vibratoSpeed = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoSweep = 0;
    uint8_t vibratoType = 0;
    uint8_t reserved = 0;
    uint8_t pitchEnvelope = 0;

    void read(ByteReader& in) {
        sample = in.u8();
        lastNote = in.u8();
        volume = in.u8();
        volumeEnvelope = in.u8();
        panning = in.u8();
        panningEnvelope = in.u8();
        fadeout = in.le16();
        vibratoSpeed = in.u8();
        vibratoDepth = in.u8();
        vibratoSweep = in.u8();
        vibratoType = in.u8();
        reserved = in.u8();
        pitchEnvelope = in.u8();
    }
};

// A sample description of the description chunk ("IS").
struct MdlSampleHeader {
    static constexpr size_t kSize = 59;
    uint8_t number = 0;
    char name[32] = {};
    char fileName[8] = {};
    uint32_t c4Speed = 0;
    uint32_t length = 0;  // bytes
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;
    uint8_t volume = 0;
    uint8_t flags = 0;
    void* data = nullptr;  // filled by the sample data chunk

    void read(ByteReader& in) {
        number = in.u8();
        in.read(name, sizeof name);
        in.read(fileName, sizeof fileName);
        c4Speed = in.le32();
        length = in.le32();
        loopStart = in.le32();
        loopLength = in.le32();
        volume = in.u8();
        flags = in.u8();
    }
};

// Sample header flag bits.
constexpr uint8_t kDescription16Bit = 0x01;
constexpr uint8_t kDescriptionPingPong = 0x02;
unsigned packingOf(const MdlSampleHeader& d) { return (d.flags >> 2) & 3u; }

// Envelope reference bits of a range.
constexpr uint8_t kEnvelopeNumberMask = 0x3F;
constexpr uint8_t kRangeApplies = 0x40;
constexpr uint8_t kRangeEnvelopeOn = 0x80;

// One envelope of an envelope chunk ("VE", "PE", "FE"): up to 15 points, each stored as
// its distance from the point before and its value; a distance of 0 ends the list.
struct MdlEnvelopeRecord {
    static constexpr size_t kSize = 33;
    uint8_t number = 0;  // 0-based record the entry fills
    uint8_t distance[kEnvelopePairs] = {};
    uint8_t value[kEnvelopePairs] = {};  // 0..63
    uint8_t flags = 0;  // sustain point in bits 3..0, sustain on bit 4, loop on bit 5
    uint8_t loop = 0;   // loop start in bits 3..0, loop end in bits 7..4

    void read(ByteReader& in) {
        number = in.u8();
        for (unsigned k = 0; k < kEnvelopePairs; ++k) {
            distance[k] = in.u8();
            value[k] = in.u8();
        }
        flags = in.u8();
        loop = in.u8();
    }
};

struct TrackRow {
    uint8_t note = 0;
    uint8_t instrument = 0;
    uint8_t volume = 0;
    uint8_t effect = 0;
    uint8_t operand1 = 0;
    uint8_t operand2 = 0;
};
using TrackRows = std::array<TrackRow, kTrackRows>;

// Expands one packed track into its rows. Rows past the 256th are dropped. With
// `wholeTrack` every command is run and the result tells whether the commands end exactly
// at the track's last byte; without it expansion stops once the rows are full.
bool expandTrack(std::span<const uint8_t> track, TrackRows& rows, bool wholeTrack) {
    const uint8_t* data = track.data();
    const size_t size = track.size();
    rows.fill(TrackRow{});
    size_t pos = 0;
    unsigned row = 0;
    auto put = [&](const TrackRow& r) {
        if (row < kTrackRows) rows[row] = r;
        ++row;
    };
    while (pos < size && (wholeTrack || row < kTrackRows)) {
        uint8_t f = data[pos++];
        unsigned x = f >> 2u;
        switch (f & 3u) {
            case 0:  // x + 1 empty rows
                row += x + 1;
                break;
            case 1: {  // x + 1 copies of the previous row; before the first row it is empty
                TrackRow previous = (row > 0 && row <= kTrackRows) ? rows[row - 1] : TrackRow{};
                for (unsigned k = 0; k <= x; ++k) put(previous);
                break;
            }
            case 2:  // a copy of row x
                put(rows[x]);
                break;
            default: {  // a row whose fields follow, each present if its bit is set
                uint8_t fields[6] = {};
                for (unsigned i = 0; i < 6; ++i) {
                    if (!(f & (4u << i))) continue;
                    if (pos >= size) return false;  // the row runs past the track
                    fields[i] = data[pos++];
                }
                put({fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]});
                break;
            }
        }
    }
    return true;
}

void setSlot(uint8_t* cell, unsigned slot, uint8_t code, uint8_t operand) {
    cell[cellEffectOffset(slot)] = code;
    cell[cellOperandOffset(slot)] = operand;
}

// 1..255 onto 0..255; 0 lies below the scale and is taken as its bottom.
uint8_t scaleOneBasedOrZero(unsigned v) { return v ? scaleOneBased(v) : 0; }
// 0..127 onto 0..255; values above 127 are taken as 127 (fully right).
uint8_t scalePanning7(unsigned v) { return scale7Bit(std::min(v, 127u)); }

// One effect column: the low nibble of the effect byte with operand 1 goes to slot 1, the
// high nibble with operand 2 to slot 2. `other` is the other column's operand.
void convertColumn(unsigned nibble, uint8_t v, uint8_t other, bool second, uint8_t* cell) {
    unsigned slot = second ? 2 : 1;
    switch (nibble) {
        case 1: setSlot(cell, slot, second ? fx::kVolumeSlideUpFine : fx::kPortaUpHalfFine, v); break;
        case 2: setSlot(cell, slot, second ? fx::kVolumeSlideDownFine : fx::kPortaDownHalfFine, v); break;
        case 3: setSlot(cell, slot, second ? fx::kMultiRetrigger : fx::kTonePorta, v); break;
        case 4: setSlot(cell, slot, second ? fx::kTremolo : fx::kVibrato, v); break;
        case 5:
            if (!second) setSlot(cell, slot, fx::kArpeggio, v);
            break;
        case 7: setSlot(cell, slot, fx::kSetTempo, v); break;
        case 8: setSlot(cell, slot, fx::kSetPanning, scalePanning7(v)); break;
        case 11: setSlot(cell, slot, fx::kPositionJump, v); break;
        case 12: setSlot(cell, slot, fx::kSetGlobalVolume, scaleOneBasedOrZero(v)); break;
        case 13: setSlot(cell, slot, fx::kPatternBreak, v); break;
        case 15: setSlot(cell, slot, fx::kSetSpeed, v); break;
        case 14: {
            uint8_t low = v & 15;
            switch (v >> 4) {
                case 1: case 2: case 10: case 11: setSlot(cell, slot, fx::kExtendedSlide, v); break;
                case 6: setSlot(cell, slot, fx::kPatternLoop, low); break;
                case 7: setSlot(cell, slot, fx::kTremoloWaveform, low); break;
                case 9: setSlot(cell, slot, fx::kRetriggerNote, low); break;
                case 12: setSlot(cell, slot, fx::kNoteCut, low); break;
                case 13: setSlot(cell, slot, fx::kNoteDelay, low); break;
                case 14: setSlot(cell, slot, fx::kPatternDelay, low); break;
                case 15:
                    // Long sample offset: the low part is the other column's operand, the
                    // high part sits in slot 2 for the effect to read.
                    setSlot(cell, 1, fx::kLongSampleOffset, other);
                    setSlot(cell, 2, fx::kNone, low);
                    break;
                default: break;
            }
            break;
        }
        default: break;
    }
}

void convertCell(const TrackRow& r, uint8_t* cell) {
    uint8_t note = r.note > kNoteLast ? kNoteKeyOff : r.note;
    cell[kCellNote] = note;
    cell[kCellInstrument] = r.instrument;
    if (r.volume != 0 && note != kNoteKeyOff) setSlot(cell, 0, fx::kSetVolume, scaleOneBased(r.volume));
    convertColumn(r.effect & 15u, r.operand1, r.operand2, false, cell);
    convertColumn(r.effect >> 4u, r.operand2, r.operand1, true, cell);
}

class MdlReader {
public:
    MdlReader(Module& module, std::span<const uint8_t> bytes, LoadReason& why)
        : m_(module), in_(bytes), why_(why) {}

    ErrorCode load();

private:
    ErrorCode readChunk(const MdlChunkHeader& header, ByteReader& in);
    ErrorCode readSongInfo(ByteReader& in);
    ErrorCode readPatterns(ByteReader& in);
    ErrorCode readTracks(ByteReader& in);
    ErrorCode readInstruments(ByteReader& in);
    ErrorCode readDescriptions(ByteReader& in);
    ErrorCode readSampleData(ByteReader& in);
    ErrorCode readEnvelopes(ByteReader& in, std::vector<Envelope>& list, uint16_t& number);
    ErrorCode buildSamples();
    void fillPatterns();
    static bool isStructure(const MdlChunkHeader& h) {
        for (const char* tag : {"IN", "PA", "TR", "II", "IS", "VE", "PE", "FE"})
            if (h.is(tag)) return true;
        return false;
    }
    ErrorCode refuseSampleCount() { return why_.refuse("the instruments name more than 256 samples"); }
    uint16_t envelopeReference(uint8_t bits, size_t available, uint16_t fallback) const;

    Module& m_;
    ByteReader in_;
    LoadReason& why_;
    std::vector<MdlRangeRecord> ranges_ = std::vector<MdlRangeRecord>(kMaxInstruments * kRangesPerInstrument);
    std::vector<MdlSampleHeader> descriptions_;
    bool haveDescriptions_ = false;
    bool haveSongInfo_ = false;
    std::vector<uint16_t> patternTracks_ = std::vector<uint16_t>(kMaxPatterns * kTracksPerPattern);
    // Packed tracks, numbered from 1: track t is tracks_[t - 1], a view into the file's bytes.
    std::vector<std::span<const uint8_t>> tracks_;
};

ErrorCode MdlReader::load() {
    MdlFileHeader head;
    readHeader(head, in_);
    if (in_.ranShort()) return why_.refuse(cutShortText("the header", MdlFileHeader::kSize, 0, in_.size()));
    if (std::memcmp(head.magic, "DMDL", 4) != 0) return why_.refuse("not a module: no known signature");
    if ((head.version >> 4) != 1)
        return why_.refuse("version " + std::to_string(head.version >> 4) + "." + std::to_string(head.version & 15) +
                           " cannot be read (1.x can)");
    std::memcpy(m_.signature, head.magic, sizeof head.magic);
    m_.version = head.version;
    m_.setTrackerName("Digitracker 3");

    // The chunks run to the end of the file; a chunk's header must be there whole.
    while (!in_.atEnd()) {
        if (ErrorCode r = needBytes(in_, MdlChunkHeader::kSize, "a chunk's header", why_); r != kOk) return r;
        const uint64_t at = in_.position();
        MdlChunkHeader header;
        readHeader(header, in_);
        const std::string name = "the " + std::string(header.tag, 2) + " chunk";
        ByteReader chunk = in_.sub(header.length);
        // Only the sample data may be cut by the end of the file; a cut chunk this player
        // does not read loses only itself.
        if (in_.ranShort() && isStructure(header))
            return why_.refuse(cutShortText(name, header.length, at + MdlChunkHeader::kSize, in_.size()));
        if (in_.ranShort() && !header.is("SA"))
            m_.loadWarnings.push_back("the file ends inside " + name + " at byte " + std::to_string(at));
        if (ErrorCode result = readChunk(header, chunk); result != kOk) {
            if (why_.text().empty()) why_.refuse(name + " at byte " + std::to_string(at) + " is too short for what it holds");
            return result;
        }
    }

    if (!haveSongInfo_) return why_.refuse("the song information (the IN chunk) is missing");
    if (m_.numChannels == 0) return why_.refuse("no channel is in use");

    // The default volume envelope, for ranges without one: a flat full level, looped.
    Envelope flat{};
    flat.points[0] = {0, 256};
    flat.points[1] = {128, 256};
    flat.numPoints = 2;
    flat.loopStart = 0;
    flat.loopEnd = 1;
    flat.type = kEnvelopeOn | kEnvelopeLoop;
    if (!m_.appendVolumeEnvelope(flat)) return kErrOutOfMemory;
    m_.numVolumeEnvelopes = static_cast<uint16_t>(m_.volumeEnvelopes.size());

    if (ErrorCode e = buildSamples(); e != kOk) return e;
    fillPatterns();
    return m_.finishLoading();
}

// Reads one chunk from its own reader. A chunk that ends inside its tables is damage,
// except the sample data, which is cut to what the chunk holds.
ErrorCode MdlReader::readChunk(const MdlChunkHeader& header, ByteReader& in) {
    ErrorCode result = kOk;
    if (header.is("IN")) result = readSongInfo(in);
    else if (header.is("PA")) result = readPatterns(in);
    else if (header.is("TR")) result = readTracks(in);
    else if (header.is("II")) result = readInstruments(in);
    else if (header.is("IS")) result = readDescriptions(in);
    else if (header.is("SA")) return readSampleData(in);
    else if (header.is("ME")) return (m_.message = messageText(in.block(in.remaining())), kOk);
    else if (header.is("VE")) result = readEnvelopes(in, m_.volumeEnvelopes, m_.numVolumeEnvelopes);
    else if (header.is("PE")) result = readEnvelopes(in, m_.panningEnvelopes, m_.numPanningEnvelopes);
    else if (header.is("FE")) result = readEnvelopes(in, m_.pitchEnvelopes, m_.numPitchEnvelopes);
    else return kOk;  // a chunk this player does not use
    if (result != kOk) return result;
    return in.ranShort() ? kErrLoaderFailed : kOk;
}

ErrorCode MdlReader::readSongInfo(ByteReader& in) {
    MdlSongHeader info;
    readHeader(info, in);
    haveSongInfo_ = true;
    std::memcpy(m_.title, info.title, sizeof info.title);
    unsigned songLength = info.songLength;
    m_.restartPosition = info.restartPosition;
    m_.initialGlobalVolume = info.globalVolume;
    m_.initialSpeed = info.speed;
    m_.initialTempo = info.tempo;
    const uint8_t* channels = info.channels;

    // Channels switched off at the end are dropped; those before the last active one count.
    unsigned count = 0;
    for (unsigned c = 0; c < kMaxClassicChannels; ++c)
        if (!(channels[c] & 0x80)) count = c + 1;
    m_.numChannels = static_cast<uint16_t>(count);
    std::memset(m_.channelPanning, 0, sizeof m_.channelPanning);
    for (unsigned c = 0; c < count; ++c) m_.channelPanning[c] = scale7Bit(channels[c] & 127u);

    // The order list holds 256 entries; orders stored beyond it are skipped.
    unsigned kept = std::min<unsigned>(songLength, kMaxOrders);
    std::memset(m_.orders, 0, sizeof m_.orders);
    in.read(m_.orders, kept);
    in.skip(songLength - kept);
    m_.songLength = static_cast<uint16_t>(kept);
    if (m_.restartPosition >= m_.songLength) m_.restartPosition = 0;
    in.skip(static_cast<uint64_t>(count) * 8);  // channel names
    return kOk;
}

ErrorCode MdlReader::readPatterns(ByteReader& in) {
    // Every pattern is as wide as the song, so the song information must come first.
    if (m_.numChannels == 0) return why_.refuse("the patterns come before the song information");
    unsigned count = in.u8();
    m_.numPatterns = static_cast<uint16_t>(count);
    for (unsigned p = 0; p < count && !in.ranShort(); ++p) {
        MdlPatternHeader header;
        readHeader(header, in);
        unsigned rows = header.lastRow + 1u;
        uint16_t* tracks = &patternTracks_[p * kTracksPerPattern];
        std::fill(tracks, tracks + kTracksPerPattern, 0);
        for (int c = 0; c < header.storedTracks; ++c) {
            uint16_t t = in.le16();
            // A pattern has at most 32 channels; further track numbers have nowhere to go.
            if (static_cast<unsigned>(c) < kTracksPerPattern) tracks[c] = t;
        }
        if (!m_.allocPatternData(p, rows, m_.numChannels, 3)) return kErrOutOfMemory;
    }
    return kOk;
}

ErrorCode MdlReader::readTracks(ByteReader& in) {
    unsigned count = in.le16();
    tracks_.clear();
    TrackRows rows;
    for (unsigned t = 0; t < count; ++t) {
        unsigned size = in.le16();
        std::span<const uint8_t> track = in.block(size);
        if (in.ranShort()) return kErrLoaderFailed;
        if (!expandTrack(track, rows, true))
            return why_.refuse("track " + std::to_string(t + 1) + "'s commands do not end with its " + std::to_string(size) +
                               " bytes");
        tracks_.push_back(track);
    }
    return kOk;
}

ErrorCode MdlReader::readInstruments(ByteReader& in) {
    unsigned count = in.u8();
    for (unsigned i = 0; i < count; ++i) {
        MdlInstrumentHeader header;
        readHeader(header, in);
        unsigned number = header.number;
        unsigned rangeCount = header.rangeCount;
        if (number == 0) return why_.refuse("an instrument is numbered 0");
        if (rangeCount > kRangesPerInstrument)
            return why_.refuse("instrument " + std::to_string(number) + " has " + std::to_string(rangeCount) +
                               " sample ranges, more than " + std::to_string(kRangesPerInstrument));
        Instrument& ins = m_.instruments[number - 1];
        std::memcpy(ins.name, header.name, sizeof header.name);
        ins.numSamples = static_cast<uint16_t>(rangeCount);
        for (unsigned k = 0; k < rangeCount; ++k) readHeader(ranges_[(number - 1) * kRangesPerInstrument + k], in);
        // Instruments may be stored out of order: the count reaches the highest number.
        m_.numInstruments = std::max<uint16_t>(m_.numInstruments, static_cast<uint16_t>(number));
    }
    return kOk;
}

ErrorCode MdlReader::readDescriptions(ByteReader& in) {
    unsigned count = in.u8();
    descriptions_.assign(count, MdlSampleHeader{});
    haveDescriptions_ = true;
    for (MdlSampleHeader& d : descriptions_) readHeader(d, in);
    return kOk;
}

ErrorCode MdlReader::readSampleData(ByteReader& in) {
    // The data follows the descriptions' order, so they must come first.
    if (!haveDescriptions_) return why_.refuse("the sample data comes before the sample descriptions");
    for (MdlSampleHeader& d : descriptions_) {
        unsigned packing = packingOf(d);
        if (packing == 3) continue;  // no data stored
        bool sixteen = packing == 2 || (packing == 0 && (d.flags & kDescription16Bit));
        uint32_t stored;
        unsigned mode = sixteen ? kDecode16Bit : 0;
        if (packing == 0) {
            // A sample is cut to the bytes the chunk still holds.
            stored = static_cast<uint32_t>(std::min<uint64_t>(d.length, in.remaining()));
            if (stored < d.length) warnSampleCut(m_, d.number, stored, d.length);
            d.length = stored;
        } else {
            uint32_t packedSize = in.le32();
            stored = static_cast<uint32_t>(std::min<uint64_t>(packedSize, in.remaining()));
            if (stored < packedSize || in.ranShort()) warnSampleCut(m_, d.number, stored, packedSize);
            mode |= kDecodePacked;
            // Every packed frame takes at least 5 bits (13 with the plain low byte of a
            // 16-bit frame), which bounds the frames a packed block can hold.
            uint64_t maxFrames = static_cast<uint64_t>(stored) * 8 / (sixteen ? 13 : 5);
            uint64_t maxBytes = sixteen ? 2 * maxFrames : maxFrames;
            d.length = static_cast<uint32_t>(std::min<uint64_t>(d.length, maxBytes));
        }
        uint32_t frames = sixteen ? d.length / 2 : d.length;
        d.data = m_.allocSampleData(static_cast<size_t>(d.length) + (sixteen ? 16 : 8));
        if (!d.data) return kErrOutOfMemory;
        if (!loadSampleData(in, d.data, stored, frames, mode)) return kErrOutOfMemory;
    }
    return kOk;
}

ErrorCode MdlReader::readEnvelopes(ByteReader& in, std::vector<Envelope>& list, uint16_t& number) {
    unsigned n = in.u8();
    std::vector<MdlEnvelopeRecord> entries(n);
    for (MdlEnvelopeRecord& e : entries) readHeader(e, in);
    if (in.ranShort()) return kErrLoaderFailed;

    // Every entry lands at its own number, which may lie beyond the entry count; the
    // records no entry fills stay switched off.
    unsigned size = n;
    for (const MdlEnvelopeRecord& e : entries) size = std::max(size, e.number + 1u);
    list.clear();
    number = 0;
    list.resize(size);  // out of memory throws, which the load reports as -7
    number = static_cast<uint16_t>(size);

    for (const MdlEnvelopeRecord& e : entries) {
        Envelope env{};
        unsigned x = 0;
        unsigned points = 0;
        while (points < kEnvelopePairs && e.distance[points] != 0) {
            x += e.distance[points];
            unsigned y = std::min<unsigned>(e.value[points], 63);
            env.points[points] = {static_cast<uint16_t>(x - 1), static_cast<int16_t>((y * 266306u) >> 16)};
            ++points;
        }
        env.numPoints = static_cast<uint8_t>(points);
        env.sustainPoint = e.flags & 15;
        env.loopStart = e.loop & 15;
        env.loopEnd = e.loop >> 4;
        // An envelope without points has nothing to follow and stays off.
        if (points > 0) {
            env.type = kEnvelopeOn;
            if (e.flags & 0x10) env.type |= kEnvelopeSustain;
            if (e.flags & 0x20) env.type |= kEnvelopeLoop;
        }
        list[e.number] = env;
    }
    return kOk;
}

// The 1-based envelope a range names, or `fallback` when it names none or one that the
// song does not have.
uint16_t MdlReader::envelopeReference(uint8_t bits, size_t available, uint16_t fallback) const {
    if (!(bits & kRangeEnvelopeOn)) return fallback;
    unsigned index = (bits & kEnvelopeNumberMask) + 1u;
    return index <= available ? static_cast<uint16_t>(index) : fallback;
}

ErrorCode MdlReader::buildSamples() {
    unsigned s = 0;
    for (unsigned i = 0; i < m_.numInstruments; ++i) {
        Instrument& ins = m_.instruments[i];
        unsigned note = 0;
        for (unsigned k = 0; k < ins.numSamples; ++k) {
            const MdlRangeRecord& r = ranges_[i * kRangesPerInstrument + k];
            unsigned last = std::min<unsigned>(r.lastNote, kLastRangeNote);
            if (note <= last && s >= kMaxSamples) return refuseSampleCount();
            for (; note <= last; ++note) ins.noteToSample[note] = static_cast<uint8_t>(s);

            for (const MdlSampleHeader& d : descriptions_) {
                if (d.number != r.sample) continue;
                if (s >= kMaxSamples) return refuseSampleCount();
                Sample& smp = m_.samples[s++];
                // A description whose data the file does not hold: the sample is silent.
                if (!d.data && d.length > 0 && packingOf(d) != 3) {
                    warnSampleCut(m_, d.number, 0, d.length);
                    continue;
                }
                smp.length = d.length;
                smp.loopStart = d.loopStart;
                smp.loopLength = d.loopLength;
                smp.defaultFlags = 0;
                if (r.volumeEnvelope & kRangeApplies) smp.defaultFlags |= kSampleSetsVolume;
                if (r.panningEnvelope & kRangeApplies) smp.defaultFlags |= kSampleSetsPanning;
                smp.volumeEnvelope = envelopeReference(r.volumeEnvelope, m_.volumeEnvelopes.size(), m_.numVolumeEnvelopes);
                smp.panningEnvelope = envelopeReference(r.panningEnvelope, m_.panningEnvelopes.size(), 0);
                smp.pitchEnvelope = envelopeReference(r.pitchEnvelope, m_.pitchEnvelopes.size(), 0);
                smp.volume = scaleOneBasedOrZero(r.volume);
                setSampleC4Speed(smp, d.c4Speed);
                smp.type = kSampleLoopNone;
                if (d.loopLength != 0)
                    smp.type = (d.flags & kDescriptionPingPong) ? kSampleLoopPingPong : kSampleLoopForward;
                if (d.flags & kDescription16Bit) {
                    smp.length >>= 1;
                    smp.loopStart >>= 1;
                    smp.loopLength >>= 1;
                    smp.type |= kSample16Bit;
                }
                smp.panning = scalePanning7(r.panning);
                smp.vibratoType = r.vibratoType;
                smp.vibratoSweep = r.vibratoSweep;
                smp.vibratoDepth = r.vibratoDepth;
                smp.vibratoRate = r.vibratoSpeed;
                smp.fadeout = r.fadeout;
                smp.data = d.data;
                std::memcpy(smp.name, d.name, sizeof d.name);
            }
        }
    }
    m_.numSamples = static_cast<uint16_t>(s);
    return kOk;
}

void MdlReader::fillPatterns() {
    TrackRows rows;
    for (unsigned p = 0; p < m_.numPatterns; ++p) {
        const Pattern& pat = m_.patterns[p];
        if (!pat.data) continue;
        unsigned channels = std::min<unsigned>(pat.numChannels, kTracksPerPattern);
        for (unsigned c = 0; c < channels; ++c) {
            unsigned t = patternTracks_[p * kTracksPerPattern + c];
            // Track 0 is an empty channel; so is a track the file does not hold.
            if (t == 0 || t > tracks_.size()) continue;
            expandTrack(tracks_[t - 1], rows, false);
            for (unsigned r = 0; r < pat.rows; ++r) convertCell(rows[r], pat.cell(r, c));
        }
    }
}

}  // namespace

LoadResult loadMdl(Module& module, std::span<const uint8_t> bytes) {
    return runLoader(module, [&](LoadReason& why) {
        MdlReader reader(module, bytes, why);
        return reader.load();
    });
}


}  // namespace quorvia
