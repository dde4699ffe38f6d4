// Digitracker 3 modules ("DMDL"): a chunked file of song information, patterns made of
// references to packed tracks, instruments made of sample ranges, sample descriptions,
// plain or packed sample data, and volume, panning and pitch envelopes. The chunks are
// read into temporary tables first; the samples and pattern cells are built at the end.
//
// A damaged file is rejected with -8 when the file ends inside a chunk's tables or a table
// would overflow; sample data that the file cuts short is cut to what the file holds.
#include <algorithm>
#include <array>
#include <cstdlib>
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

constexpr unsigned kRangesPerInstrument = 16;
constexpr unsigned kTrackRows = 256;
constexpr unsigned kTracksPerPattern = 32;
constexpr unsigned kEnvelopeEntryBytes = 33;
constexpr unsigned kEnvelopePairs = 15;
constexpr unsigned kLastRangeNote = kNotesPerInstrument - 1;

struct Range {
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
    uint8_t pitchEnvelope = 0;
};

struct Description {
    uint8_t number = 0;
    char name[32] = {};
    uint32_t c4Speed = 0;
    uint32_t length = 0;  // bytes
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;
    uint8_t flags = 0;
    void* data = nullptr;
};

// Description flag bits.
constexpr uint8_t kDescription16Bit = 0x01;
constexpr uint8_t kDescriptionPingPong = 0x02;
unsigned packingOf(const Description& d) { return (d.flags >> 2) & 3u; }

// Envelope reference bits of a range.
constexpr uint8_t kEnvelopeNumberMask = 0x3F;
constexpr uint8_t kRangeApplies = 0x40;
constexpr uint8_t kRangeEnvelopeOn = 0x80;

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
bool expandTrack(const uint8_t* data, size_t size, TrackRows& rows, bool wholeTrack) {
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
        case 1: setSlot(cell, slot, second ? fx::VolumeSlideUpFine : fx::PortaUpHalfFine, v); break;
        case 2: setSlot(cell, slot, second ? fx::VolumeSlideDownFine : fx::PortaDownHalfFine, v); break;
        case 3: setSlot(cell, slot, second ? fx::MultiRetrigger : fx::TonePorta, v); break;
        case 4: setSlot(cell, slot, second ? fx::Tremolo : fx::Vibrato, v); break;
        case 5:
            if (!second) setSlot(cell, slot, fx::Arpeggio, v);
            break;
        case 7: setSlot(cell, slot, fx::SetTempo, v); break;
        case 8: setSlot(cell, slot, fx::SetPanning, scalePanning7(v)); break;
        case 11: setSlot(cell, slot, fx::PositionJump, v); break;
        case 12: setSlot(cell, slot, fx::SetGlobalVolume, scaleOneBasedOrZero(v)); break;
        case 13: setSlot(cell, slot, fx::PatternBreak, v); break;
        case 15: setSlot(cell, slot, fx::SetSpeed, v); break;
        case 14: {
            uint8_t low = v & 15;
            switch (v >> 4) {
                case 1: case 2: case 10: case 11: setSlot(cell, slot, fx::ExtendedSlide, v); break;
                case 6: setSlot(cell, slot, fx::PatternLoop, low); break;
                case 7: setSlot(cell, slot, fx::TremoloWaveform, low); break;
                case 9: setSlot(cell, slot, fx::RetriggerNote, low); break;
                case 12: setSlot(cell, slot, fx::NoteCut, low); break;
                case 13: setSlot(cell, slot, fx::NoteDelay, low); break;
                case 14: setSlot(cell, slot, fx::PatternDelay, low); break;
                case 15:
                    // Long sample offset: the low part is the other column's operand, the
                    // high part sits in slot 2 for the effect to read.
                    setSlot(cell, 1, fx::LongSampleOffset, other);
                    setSlot(cell, 2, fx::None, low);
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
    if (r.volume != 0 && note != kNoteKeyOff) setSlot(cell, 0, fx::SetVolume, scaleOneBased(r.volume));
    convertColumn(r.effect & 15u, r.operand1, r.operand2, false, cell);
    convertColumn(r.effect >> 4u, r.operand2, r.operand1, true, cell);
}

// Reads through the file stream and remembers whether the file ended before a read was
// satisfied; missing bytes read as zero.
class ChunkReader {
public:
    explicit ChunkReader(FileStream& stream) : stream_(stream) {}
    void bytes(void* out, size_t n) {
        if (stream_.readPadded(out, n) < n) truncated_ = true;
    }
    uint8_t byte() {
        uint8_t b[1];
        bytes(b, 1);
        return b[0];
    }
    uint16_t word() {
        uint8_t b[2];
        bytes(b, 2);
        return readLE16(b);
    }
    uint32_t dword() {
        uint8_t b[4];
        bytes(b, 4);
        return readLE32(b);
    }
    void skip(uint64_t n) {
        if (stream_.remaining() < n) truncated_ = true;
        stream_.skip(n);
    }
    bool truncated() const { return truncated_; }

private:
    FileStream& stream_;
    bool truncated_ = false;
};

class MdlLoader {
public:
    MdlLoader(Module& module, FileStream& stream) : m_(module), stream_(stream), in_(stream) {}

    ErrorCode run();

private:
    ErrorCode readSongInfo();
    ErrorCode readPatterns();
    ErrorCode readTracks();
    ErrorCode readInstruments();
    ErrorCode readDescriptions();
    ErrorCode readSampleData();
    ErrorCode readEnvelopes(std::vector<Envelope>& list, uint16_t& number);
    ErrorCode buildSamples();
    void fillPatterns();
    uint16_t envelopeReference(uint8_t bits, size_t available, uint16_t fallback) const;

    Module& m_;
    FileStream& stream_;
    ChunkReader in_;
    std::vector<Range> ranges_ = std::vector<Range>(kMaxInstruments * kRangesPerInstrument);
    std::vector<Description> descriptions_;
    bool haveDescriptions_ = false;
    std::vector<uint16_t> patternTracks_ = std::vector<uint16_t>(kMaxPatterns * kTracksPerPattern);
    // Packed tracks, numbered from 1: the bytes of track t are trackBytes_[trackStart_[t - 1]
    // .. trackStart_[t]).
    std::vector<uint8_t> trackBytes_;
    std::vector<size_t> trackStart_ = {0};
};

ErrorCode MdlLoader::run() {
    uint8_t head[5];
    if (stream_.readPadded(head, 5) < 5 || std::memcmp(head, "DMDL", 4) != 0 || (head[4] >> 4) != 1)
        return kErrLoaderFailed;
    std::memcpy(m_.signature, head, 4);
    m_.version = head[4];
    m_.setTrackerName("Digitracker 3");

    for (;;) {
        uint8_t header[6];
        // The chunks run to the end of the file; a partial header there is trailing bytes.
        if (stream_.readPadded(header, 6) < 6) break;
        uint32_t length = readLE32(header + 2);
        ErrorCode result = kOk;
        auto is = [&](const char* tag) { return header[0] == tag[0] && header[1] == tag[1]; };
        if (is("IN")) result = readSongInfo();
        else if (is("PA")) result = readPatterns();
        else if (is("TR")) result = readTracks();
        else if (is("II")) result = readInstruments();
        else if (is("IS")) result = readDescriptions();
        else if (is("SA")) result = readSampleData();
        else if (is("VE")) result = readEnvelopes(m_.volumeEnvelopes, m_.numVolumeEnvelopes);
        else if (is("PE")) result = readEnvelopes(m_.panningEnvelopes, m_.numPanningEnvelopes);
        else if (is("FE")) result = readEnvelopes(m_.pitchEnvelopes, m_.numPitchEnvelopes);
        else stream_.skip(length);  // a chunk this player does not use
        if (result != kOk) return result;
        if (in_.truncated()) return kErrLoaderFailed;
    }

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

ErrorCode MdlLoader::readSongInfo() {
    in_.bytes(m_.title, 32);
    in_.skip(20);  // composer
    unsigned songLength = in_.word();
    m_.restartPosition = in_.word();
    m_.initialGlobalVolume = in_.byte();
    m_.initialSpeed = in_.byte();
    m_.initialTempo = in_.byte();
    uint8_t channels[kMaxChannels];
    in_.bytes(channels, sizeof channels);

    // Channels switched off at the end are dropped; those before the last active one count.
    unsigned count = 0;
    for (unsigned c = 0; c < kMaxChannels; ++c)
        if (!(channels[c] & 0x80)) count = c + 1;
    m_.numChannels = static_cast<uint16_t>(count);
    std::memset(m_.channelPanning, 0, sizeof m_.channelPanning);
    for (unsigned c = 0; c < count; ++c) m_.channelPanning[c] = scale7Bit(channels[c] & 127u);

    // The order list holds 256 entries; orders stored beyond it are skipped.
    unsigned kept = std::min<unsigned>(songLength, kMaxOrders);
    std::memset(m_.orders, 0, sizeof m_.orders);
    in_.bytes(m_.orders, kept);
    in_.skip(songLength - kept);
    m_.songLength = static_cast<uint16_t>(kept);
    if (m_.restartPosition >= m_.songLength) m_.restartPosition = 0;
    in_.skip(static_cast<uint64_t>(count) * 8);  // channel names
    return kOk;
}

ErrorCode MdlLoader::readPatterns() {
    // Every pattern is as wide as the song, so the song information must come first.
    if (m_.numChannels == 0) return kErrLoaderFailed;
    unsigned count = in_.byte();
    m_.numPatterns = static_cast<uint16_t>(count);
    for (unsigned p = 0; p < count && !in_.truncated(); ++p) {
        int stored = static_cast<int8_t>(in_.byte());
        unsigned rows = in_.byte() + 1u;
        in_.skip(16);  // name
        uint16_t* tracks = &patternTracks_[p * kTracksPerPattern];
        std::fill(tracks, tracks + kTracksPerPattern, 0);
        for (int c = 0; c < stored; ++c) {
            uint16_t t = in_.word();
            // A pattern has at most 32 channels; further track numbers have nowhere to go.
            if (static_cast<unsigned>(c) < kTracksPerPattern) tracks[c] = t;
        }
        if (!m_.allocPatternData(p, rows, m_.numChannels, 3)) return kErrOutOfMemory;
    }
    return kOk;
}

ErrorCode MdlLoader::readTracks() {
    unsigned count = in_.word();
    trackBytes_.clear();
    trackStart_.assign(1, 0);
    TrackRows rows;
    for (unsigned t = 0; t < count; ++t) {
        unsigned size = in_.word();
        size_t start = trackBytes_.size();
        trackBytes_.resize(start + size);
        in_.bytes(trackBytes_.data() + start, size);
        if (in_.truncated()) return kErrLoaderFailed;
        if (!expandTrack(trackBytes_.data() + start, size, rows, true)) return kErrLoaderFailed;
        trackStart_.push_back(trackBytes_.size());
    }
    return kOk;
}

ErrorCode MdlLoader::readInstruments() {
    unsigned count = in_.byte();
    for (unsigned i = 0; i < count; ++i) {
        unsigned number = in_.byte();
        unsigned rangeCount = in_.byte();
        if (number == 0 || rangeCount > kRangesPerInstrument) return kErrLoaderFailed;
        Instrument& ins = m_.instruments[number - 1];
        in_.bytes(ins.name, sizeof ins.name);
        ins.numSamples = static_cast<uint16_t>(rangeCount);
        for (unsigned k = 0; k < rangeCount; ++k) {
            uint8_t b[14];
            in_.bytes(b, sizeof b);
            Range& r = ranges_[(number - 1) * kRangesPerInstrument + k];
            r.sample = b[0];
            r.lastNote = b[1];
            r.volume = b[2];
            r.volumeEnvelope = b[3];
            r.panning = b[4];
            r.panningEnvelope = b[5];
            r.fadeout = readLE16(b + 6);
            r.vibratoSpeed = b[8];
            r.vibratoDepth = b[9];
            r.vibratoSweep = b[10];
            r.vibratoType = b[11];
            r.pitchEnvelope = b[13];
        }
        // Instruments may be stored out of order: the count reaches the highest number.
        m_.numInstruments = std::max<uint16_t>(m_.numInstruments, static_cast<uint16_t>(number));
    }
    return kOk;
}

ErrorCode MdlLoader::readDescriptions() {
    unsigned count = in_.byte();
    descriptions_.assign(count, Description{});
    haveDescriptions_ = true;
    for (Description& d : descriptions_) {
        uint8_t b[59];
        in_.bytes(b, sizeof b);
        d.number = b[0];
        std::memcpy(d.name, b + 1, sizeof d.name);
        d.c4Speed = readLE32(b + 41);
        d.length = readLE32(b + 45);
        d.loopStart = readLE32(b + 49);
        d.loopLength = readLE32(b + 53);
        d.flags = b[58];
    }
    return kOk;
}

ErrorCode MdlLoader::readSampleData() {
    // The data follows the descriptions' order, so they must come first.
    if (!haveDescriptions_) return kErrLoaderFailed;
    for (Description& d : descriptions_) {
        unsigned packing = packingOf(d);
        if (packing == 3) continue;  // no data stored
        bool sixteen = packing == 2 || (packing == 0 && (d.flags & kDescription16Bit));
        uint32_t stored;
        unsigned mode = sixteen ? SAMPLE_16BIT : 0;
        if (packing == 0) {
            // A sample is cut to the bytes the file still holds.
            stored = static_cast<uint32_t>(std::min<uint64_t>(d.length, stream_.remaining()));
            d.length = stored;
        } else {
            stored = static_cast<uint32_t>(std::min<uint64_t>(stream_.readDword(), stream_.remaining()));
            mode |= SAMPLE_PACKED;
            // Every packed frame takes at least 5 bits (13 with the plain low byte of a
            // 16-bit frame), which bounds the frames a packed block can hold.
            uint64_t maxFrames = static_cast<uint64_t>(stored) * 8 / (sixteen ? 13 : 5);
            uint64_t maxBytes = sixteen ? 2 * maxFrames : maxFrames;
            d.length = static_cast<uint32_t>(std::min<uint64_t>(d.length, maxBytes));
        }
        uint32_t frames = sixteen ? d.length / 2 : d.length;
        d.data = m_.allocSampleData(static_cast<size_t>(d.length) + (sixteen ? 16 : 8));
        if (!d.data) return kErrOutOfMemory;
        if (!loadSampleData(stream_, d.data, stored, frames, mode)) return kErrOutOfMemory;
    }
    return kOk;
}

ErrorCode MdlLoader::readEnvelopes(std::vector<Envelope>& list, uint16_t& number) {
    unsigned n = in_.byte();
    std::vector<std::array<uint8_t, kEnvelopeEntryBytes>> entries(n);
    for (auto& e : entries) in_.bytes(e.data(), e.size());
    if (in_.truncated()) return kErrLoaderFailed;

    // Every entry lands at its own number, which may lie beyond the entry count; the
    // records no entry fills stay switched off.
    unsigned size = n;
    for (const auto& e : entries) size = std::max(size, e[0] + 1u);
    list.clear();
    number = 0;
    list.resize(size);  // out of memory throws, which the load reports as -7
    number = static_cast<uint16_t>(size);

    for (const auto& e : entries) {
        Envelope env{};
        unsigned x = 0;
        unsigned points = 0;
        while (points < kEnvelopePairs && e[1 + 2 * points] != 0) {
            x += e[1 + 2 * points];
            unsigned y = std::min<unsigned>(e[2 + 2 * points], 63);
            env.points[points] = {static_cast<uint16_t>(x - 1), static_cast<int16_t>((y * 266306u) >> 16)};
            ++points;
        }
        env.numPoints = static_cast<uint8_t>(points);
        env.sustainPoint = e[31] & 15;
        env.loopStart = e[32] & 15;
        env.loopEnd = e[32] >> 4;
        // An envelope without points has nothing to follow and stays off.
        if (points > 0) {
            env.type = kEnvelopeOn;
            if (e[31] & 0x10) env.type |= kEnvelopeSustain;
            if (e[31] & 0x20) env.type |= kEnvelopeLoop;
        }
        list[e[0]] = env;
    }
    return kOk;
}

// The 1-based envelope a range names, or `fallback` when it names none or one that the
// song does not have.
uint16_t MdlLoader::envelopeReference(uint8_t bits, size_t available, uint16_t fallback) const {
    if (!(bits & kRangeEnvelopeOn)) return fallback;
    unsigned index = (bits & kEnvelopeNumberMask) + 1u;
    return index <= available ? static_cast<uint16_t>(index) : fallback;
}

ErrorCode MdlLoader::buildSamples() {
    unsigned s = 0;
    for (unsigned i = 0; i < m_.numInstruments; ++i) {
        Instrument& ins = m_.instruments[i];
        unsigned note = 0;
        for (unsigned k = 0; k < ins.numSamples; ++k) {
            const Range& r = ranges_[i * kRangesPerInstrument + k];
            unsigned last = std::min<unsigned>(r.lastNote, kLastRangeNote);
            if (note <= last && s >= kMaxSamples) return kErrLoaderFailed;
            for (; note <= last; ++note) ins.noteToSample[note] = static_cast<uint8_t>(s);

            for (const Description& d : descriptions_) {
                if (d.number != r.sample) continue;
                if (s >= kMaxSamples) return kErrLoaderFailed;
                Sample& smp = m_.samples[s++];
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

void MdlLoader::fillPatterns() {
    size_t trackCount = trackStart_.size() - 1;
    TrackRows rows;
    for (unsigned p = 0; p < m_.numPatterns; ++p) {
        const Pattern& pat = m_.patterns[p];
        if (!pat.data) continue;
        unsigned channels = std::min<unsigned>(pat.numChannels, kTracksPerPattern);
        for (unsigned c = 0; c < channels; ++c) {
            unsigned t = patternTracks_[p * kTracksPerPattern + c];
            // Track 0 is an empty channel; so is a track the file does not hold.
            if (t == 0 || t > trackCount) continue;
            size_t start = trackStart_[t - 1];
            expandTrack(trackBytes_.data() + start, trackStart_[t] - start, rows, false);
            for (unsigned r = 0; r < pat.rows; ++r) convertCell(rows[r], pat.cell(r, c));
        }
    }
}

}  // namespace

ErrorCode loadMdl(Module& module, const std::filesystem::path& path) {
    return runLoader(module, [&] {
        FileStream stream(path);
        MdlLoader loader(module, stream);
        return loader.run();
    });
}

}  // namespace quorvia
