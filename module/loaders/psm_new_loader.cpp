// New MASI modules ("PSM "): a flat run of tagged chunks. Pattern bodies are kept as they
// arrive and converted after the last chunk; each sub-song's order list names patterns by
// identifier, and the sub-songs are joined into one order list separated by skip markers,
// every one after the first led in by a one-row pattern that sets its speed and tempo.
// A file cut short: each chunk holds what the file still holds of it, a sample header it
// cuts names nothing, a pattern keeps the rows it holds, and each sample keeps the data
// the file still holds.
#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <new>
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

constexpr unsigned kWorkRows = 256;
constexpr uint8_t kEmpty = 255;
constexpr uint8_t kEffectSpeed = 61;
constexpr uint8_t kEffectTempo = 62;
constexpr uint8_t kEffectSampleOffset = 41;  // three parameter bytes
constexpr uint8_t kEffectLongParameters = 45;  // four parameter bytes

// A pattern body: a chunk of the file, or a lead-in pattern the loader made.
using Body = std::span<const uint8_t>;
using LeadInBody = std::array<uint8_t, 20>;

bool tagIs(const uint8_t* tag, const char* text) { return std::memcmp(tag, text, 4) == 0; }

bool isDigit(uint8_t b) { return b >= '0' && b <= '9'; }

// "P", a digit, then two bytes that are each a digit or a space.
bool isPatternIdentifier(const uint8_t* b) {
    return b[0] == 'P' && isDigit(b[1]) && (isDigit(b[2]) || b[2] == ' ') && (isDigit(b[3]) || b[3] == ' ');
}

// Number of parameter bytes that follow an effect byte.
size_t effectParameters(uint8_t effect) {
    if (effect == kEffectSampleOffset) return 3;
    if (effect == kEffectLongParameters) return 4;
    return 1;
}

// The operand an effect keeps. Effect 41 stores a frame offset as three little-endian
// bytes; its middle byte is the offset in units of 256 frames that the sample-offset
// effect takes. Effect 45 keeps its first parameter byte.
uint8_t effectOperand(uint8_t effect, std::span<const uint8_t> parameters) {
    return effect == kEffectSampleOffset ? parameters[1] : parameters[0];
}

// The start of a pattern body.
struct PsmNewPatternHeader {
    static constexpr size_t kSize = 10;
    uint8_t identifier[4];  // "P" and three digits or spaces
    uint16_t rows;

    void read(ByteReader& in) {
        in.skip(4);  // not used
        in.read(identifier, sizeof identifier);
        rows = in.le16();
    }
};

// True when the body holds an identifier and it is the given one.
bool bodyHasIdentifier(Body body, const uint8_t* identifier) {
    ByteReader in(body);
    in.skip(4);  // not used
    uint8_t own[4];
    return in.read(own, sizeof own) == sizeof own && std::memcmp(own, identifier, sizeof own) == 0;
}

// The one-row pattern that sets a sub-song's tempo on channel 0 and speed on channel 1.
LeadInBody speedTempoBody(uint8_t speed, uint8_t tempo) {
    LeadInBody b{};
    b[8] = 1;    // one row
    b[10] = 10;  // row size, counting its own two bytes
    const uint8_t entries[8] = {0x10, 0, kEffectTempo, tempo, 0x10, 1, kEffectSpeed, speed};
    std::memcpy(b.data() + 12, entries, sizeof entries);
    return b;
}

// The start of a sample chunk.
struct PsmNewSampleHeader {
    static constexpr size_t kSize = 96;
    uint8_t flags;  // 0x80: loops
    char name[24];
    uint32_t length;
    uint32_t loopStart;
    uint32_t loopEnd;  // inclusive
    uint8_t volume;
    uint16_t c4Speed;

    void read(ByteReader& in) {
        flags = in.u8();
        in.skip(12);  // not used
        in.read(name, sizeof name);
        in.skip(17);  // not used
        length = in.le32();
        loopStart = in.le32();
        loopEnd = in.le32();
        in.skip(2);  // not used
        volume = in.u8();
        in.skip(4);  // not used
        c4Speed = in.le16();
        in.skip(21);  // not used
    }
};

void setSlot(uint8_t* cell, unsigned slot, uint8_t code, unsigned operand) {
    cell[cellEffectOffset(slot)] = code;
    cell[cellOperandOffset(slot)] = static_cast<uint8_t>(operand & 0xFF);
}

// The format's decimal command numbers; combined commands use a second slot.
void convertEffect(unsigned e, unsigned x, uint8_t* cell) {
    switch (e) {
        case 1: setSlot(cell, 1, fx::kVolumeUpByValue, x * 2); break;
        case 2: setSlot(cell, 1, fx::kVolumeSlideUpFine, x * 2); break;
        case 3: setSlot(cell, 1, fx::kVolumeDownByValue, x * 2); break;
        case 4: setSlot(cell, 1, fx::kVolumeSlideDownFine, x * 2); break;
        case 11: setSlot(cell, 1, fx::kFinePortaUp, x); break;
        case 12: setSlot(cell, 1, fx::kPortaUpByValue, x); break;
        case 13: setSlot(cell, 1, fx::kFinePortaDown, x); break;
        case 14: setSlot(cell, 1, fx::kPortaDownByValue, x); break;
        case 15: setSlot(cell, 1, fx::kTonePorta, x); break;
        case 16:
            setSlot(cell, 1, fx::kTonePorta, 0);
            setSlot(cell, 2, fx::kVolumeSlideUpFine, x * 2);
            break;
        case 17:
            setSlot(cell, 1, fx::kTonePorta, 0);
            setSlot(cell, 2, fx::kVolumeSlideDownFine, x * 2);
            break;
        case 21: setSlot(cell, 1, fx::kVibrato, x); break;
        case 23:
            setSlot(cell, 1, fx::kVibrato, 0);
            setSlot(cell, 2, fx::kVolumeSlideUpFine, x * 2);
            break;
        case 24:
            setSlot(cell, 1, fx::kVibrato, 0);
            setSlot(cell, 2, fx::kVolumeSlideDownFine, x * 2);
            break;
        case 31: setSlot(cell, 1, fx::kTremolo, x); break;
        case 41: setSlot(cell, 1, fx::kSampleOffset, x); break;
        case 42: setSlot(cell, 1, fx::kMultiRetrigger, x); break;
        case 43: setSlot(cell, 1, fx::kNoteCut, x); break;
        case 44: setSlot(cell, 1, fx::kNoteDelay, x); break;
        case 50: setSlot(cell, 1, fx::kPositionJump, x); break;
        case 52: setSlot(cell, 1, fx::kPatternBreak, x); break;
        case 53: setSlot(cell, 1, fx::kPatternLoop, x); break;
        case 54: setSlot(cell, 1, fx::kPatternDelay, x); break;
        case 61: setSlot(cell, 1, fx::kSetSpeed, x); break;
        case 62: setSlot(cell, 1, fx::kSetTempo, x); break;
        case 71: setSlot(cell, 1, fx::kArpeggio, x); break;
        case 73: setSlot(cell, 1, fx::kSetPanning, x); break;
        default: setSlot(cell, 1, static_cast<uint8_t>(e), x); break;
    }
}

void convertCell(const UnpackedEntry& e, uint8_t* cell) {
    uint8_t note = kNoteNone;
    if (e.note == 254) {
        note = kNoteCut;
    } else if (e.note < 254) {
        unsigned n = (e.note >> 4) * 12u + (e.note & 15u) + 1;
        if (n <= kNoteLast) note = static_cast<uint8_t>(n);
    }
    cell[kCellNote] = note;
    cell[kCellInstrument] = e.instrument == kEmpty ? 0 : static_cast<uint8_t>(e.instrument + 1);
    if (e.volume <= 128) setSlot(cell, 0, fx::kSetVolume, scale7Bit(std::min<unsigned>(e.volume, 127)));
    convertEffect(e.effect, e.operand, cell);
}

class PsmNewReader {
public:
    PsmNewReader(Module& module, std::span<const uint8_t> bytes, LoadReason& why)
        : m_(module), in_(bytes), why_(why) {}

    ErrorCode load() {
        if (ErrorCode r = readChunks(); r != kOk) return r;
        while (m_.songLength > 0 && m_.orders[m_.songLength - 1] == kOrderSkipMarker)
            m_.orders[--m_.songLength] = 0;
        if (ErrorCode r = buildPatterns(); r != kOk) return r;
        m_.numSamples = static_cast<uint16_t>(sampleCount_);
        m_.numInstruments = static_cast<uint16_t>(instrumentCount_);
        m_.numPatterns = static_cast<uint16_t>(bodies_.size());
        m_.initialGlobalVolume = 255;
        bodies_.clear();
        m_.setDefaultPanning();
        m_.setTrackerName("Epic Megagames MASI <new>");
        return m_.finishLoading();
    }

private:
    bool appendOrder(unsigned pattern) {
        if (m_.songLength >= kMaxOrders) return false;
        m_.orders[m_.songLength++] = static_cast<uint8_t>(pattern);
        return true;
    }
    // An order naming a pattern. Pattern 254 cannot be named: its number is the marker
    // that the sequencer steps over.
    bool appendPatternOrder(unsigned pattern) { return pattern != kOrderSkipMarker && appendOrder(pattern); }

    ErrorCode orderList(Body b) {
        size_t n = b.size();
        size_t at = 0;
        while (at + 3 < n && !(b[at] == 7 && b[at + 2] == 8)) ++at;
        if (at + 3 >= n) return why_.refuse("an order list has no speed and tempo");
        uint8_t speed = b[at + 1];
        uint8_t tempo = b[at + 3];
        bool leadIn = m_.songLength != 0;
        if (!leadIn) {
            m_.initialSpeed = speed;
            m_.initialTempo = tempo;
        } else {
            if (bodies_.size() >= kMaxPatterns) return refuseTooManyPatterns();
            bodies_.push_back(leadIns_.emplace_back(speedTempoBody(speed, tempo)));
        }
        size_t first = at + 4;
        while (first + 4 <= n && !isPatternIdentifier(b.data() + first)) ++first;
        if (first + 4 > n) return why_.refuse("an order list has no entries");
        if (leadIn && !appendPatternOrder(static_cast<unsigned>(bodies_.size() - 1))) return refuseOrders();
        // Entries are 5 bytes apart, each with its identifier one byte in_.
        for (size_t entry = first - 1; entry + 5 < n && b[entry + 1] == 'P'; entry += 5) {
            unsigned pattern = 0;  // an identifier without a body plays pattern 0
            for (size_t p = 0; p < bodies_.size(); ++p) {
                if (bodyHasIdentifier(bodies_[p], b.data() + entry + 1)) {
                    pattern = static_cast<unsigned>(p);
                    break;
                }
            }
            if (pattern == kOrderSkipMarker) return why_.refuse("an order names pattern 254, which cannot be played");
            if (!appendPatternOrder(pattern)) return refuseOrders();
        }
        // A full order list takes no separator; another sub-song then no longer fits.
        appendOrder(kOrderSkipMarker);
        return kOk;
    }

    // A sample chunk: its header, and the data that follows it inside the chunk.
    // `length` is the chunk's length as stored, whatever the file holds of it.
    ErrorCode sample(ByteReader chunk, uint32_t length) {
        // A header cut short by the chunk names nothing; one cut by the end of the file is
        // a cut in the structure.
        if (chunk.remaining() < PsmNewSampleHeader::kSize && length >= PsmNewSampleHeader::kSize)
            return needBytes(chunk, PsmNewSampleHeader::kSize, "sample " + std::to_string(sampleCount_ + 1) + "'s header", why_);
        PsmNewSampleHeader h;
        readHeader(h, chunk);
        if (chunk.ranShort()) return kOk;
        if (instrumentCount_ >= kMaxInstruments) return why_.refuse("more than 256 instruments: at most 256 can be kept");
        Instrument& ins = m_.instruments[instrumentCount_];
        std::memcpy(ins.name, h.name, sizeof h.name);
        if (length > PsmNewSampleHeader::kSize) {
            if (sampleCount_ >= kMaxSamples) return why_.refuse("more than 256 samples: at most 256 can be kept");
            Sample& s = m_.samples[sampleCount_];
            if (h.length > chunk.remaining() && chunk.remaining() < length - PsmNewSampleHeader::kSize)
                warnSampleCut(m_, s, chunk.remaining(), h.length);
            mapInstrumentToSample(ins, sampleCount_);
            // The data is what follows the header inside the chunk, as far as the file holds it.
            s.length = static_cast<uint32_t>(std::min<uint64_t>(h.length, chunk.remaining()));
            s.loopStart = h.loopStart;
            s.loopLength = h.loopEnd >= s.loopStart
                               ? static_cast<uint32_t>(std::min<uint64_t>(uint64_t{h.loopEnd} - s.loopStart + 1, UINT32_MAX))
                               : 0;
            s.volume = scale7Bit(std::min<unsigned>(h.volume, 127));
            s.defaultFlags = kSampleSetsVolume;
            if (h.flags & 0x80) {
                s.type = kSampleLoopForward;
                clampLoopToSample(s);
            }
            setSampleC4Speed(s, h.c4Speed);
            s.data = m_.allocSampleData(s.length + 8);
            if (!s.data) return kErrOutOfMemory;
            if (!loadSampleData(chunk, s.data, s.length, s.length, kDecodeDelta)) return kErrOutOfMemory;
            ++sampleCount_;
        }
        ++instrumentCount_;
        return kOk;
    }

    ErrorCode readChunks() {
        for (;;) {
            uint8_t tag[4];
            if (in_.atEnd()) return judgeEnd();
            const uint64_t at = in_.position();
            if (ErrorCode r = needBytes(in_, 4, "a chunk's tag", why_); r != kOk) return r;
            in_.read(tag, sizeof tag);
            if (tagIs(tag, "PSM ")) {
                std::memcpy(m_.signature, "PSM", 3);
                declaredEnd_ = in_.position() + 4 + uint64_t{in_.le32()};  // the rest of the file
                continue;
            }
            if (tagIs(tag, "FILE")) continue;
            const std::string name = std::string("the ") + std::string(reinterpret_cast<const char*>(tag), 4) + " chunk";
            if (ErrorCode r = needBytes(in_, 4, name + "'s length", why_); r != kOk) return r;
            const uint32_t length = in_.le32();
            if (tagIs(tag, "SONG")) {
                if (ErrorCode r = needBytes(in_, 11, name, why_); r != kOk) return r;
                in_.skip(10);  // name and two unused bytes
                unsigned channels = in_.u8();
                if (channels > kMaxClassicChannels)
                    return why_.refuse(std::to_string(channels) + " channels: 1 to 32 can be played");
                m_.numChannels = std::max<uint16_t>(m_.numChannels, static_cast<uint16_t>(channels));
                continue;  // the song's chunks follow as ordinary chunks
            }
            // The next tag is looked for where the chunk says it ends, whatever its content
            // used. Only a sample's data may be cut by the end of the file.
            if (length > in_.remaining() && !tagIs(tag, "DSMP"))
                return why_.refuse(cutShortText(name, length, at + 8, in_.size()));
            ByteReader chunk = in_.sub(length);
            ErrorCode result = kOk;
            if (tagIs(tag, "TITL")) {
                const Body title = chunk.bytes();
                if (!title.empty()) std::memcpy(m_.title, title.data(), std::min<size_t>(title.size(), 32));
            } else if (tagIs(tag, "SDFT") || tagIs(tag, "DATE") || tagIs(tag, "PATT") || tagIs(tag, "DSAM")) {
                // not used
            } else if (tagIs(tag, "OPLH")) {
                result = orderList(chunk.bytes());
            } else if (tagIs(tag, "PBOD")) {
                if (bodies_.size() >= kMaxPatterns) return refuseTooManyPatterns();
                bodies_.push_back(chunk.bytes());
            } else if (tagIs(tag, "DSMP")) {
                result = sample(chunk, length);
            } else {
                return why_.refuse("an unknown chunk \"" + std::string(reinterpret_cast<const char*>(tag), 4) +
                                   "\" at byte " + std::to_string(at));
            }
            if (result != kOk) return result;
        }
    }

    // Unpacks a body's rows into the grid; `highest` receives the highest channel
    // named. Rows past the grid are read but not stored.
    ErrorCode unpack(ByteReader body, PatternGrid& grid, unsigned& highest) {
        highest = 0;
        for (unsigned row = 0; body.remaining() >= 2; ++row) {
            const unsigned rowSize = body.le16();  // counts its own two bytes
            if (rowSize < 2) break;  // a row that does not even hold its size ends the data
            ByteReader entries = body.sub(rowSize - 2u);
            while (entries.remaining() >= 2) {
                ByteReader ahead = entries;
                const uint8_t flags = ahead.u8();
                const unsigned channel = ahead.u8();
                if (channel >= kMaxClassicChannels)
                    return why_.refuse("a pattern names channel " + std::to_string(channel + 1) + " of at most 32");
                size_t need = 2 + ((flags >> 7) & 1u) + ((flags >> 6) & 1u) + ((flags >> 5) & 1u);
                if (flags & 0x10) {
                    if (need >= entries.remaining()) break;  // the effect byte itself is missing
                    ahead.skip(need - 2);
                    need += 1 + effectParameters(ahead.u8());
                }
                if (entries.remaining() < need) break;  // an entry cut by the row's end is dropped
                entries.skip(2);
                UnpackedEntry& e = grid.at(row, channel);
                if (flags & 0x80) {
                    e.note = entries.u8();
                    if (e.note == kEmpty) e.note = 254;  // both cut the note
                }
                if (flags & 0x40) e.instrument = entries.u8();
                if (flags & 0x20) e.volume = entries.u8();
                if (flags & 0x10) {
                    e.effect = entries.u8();
                    e.operand = effectOperand(e.effect, entries.block(effectParameters(e.effect)));
                }
                highest = std::max(highest, channel);
            }
        }
        return kOk;
    }

    ErrorCode buildPatterns() {
        PatternGrid grid(kWorkRows, UnpackedEntry{kEmpty, kEmpty, kEmpty, 0, 0});
        for (size_t p = 0; p < bodies_.size(); ++p) {
            ByteReader body(bodies_[p]);
            PsmNewPatternHeader header;
            readHeader(header, body);
            const std::string name = "pattern " + std::to_string(p);
            if (body.ranShort()) return why_.refuse(name + "'s header is cut short by its chunk");
            const unsigned rows = header.rows;
            if (rows > kWorkRows)
                return why_.refuse(name + " has " + std::to_string(rows) + " rows, more than " + std::to_string(kWorkRows));
            grid.clear();
            unsigned highest = 0;
            if (ErrorCode r = unpack(body, grid, highest); r != kOk) return r;
            unsigned channels = std::min<unsigned>(m_.numChannels, highest + 1);
            // A pattern without rows or channels holds nothing to play; an order naming it
            // gets an empty pattern when loading finishes.
            if (rows == 0 || channels == 0) continue;
            if (!m_.allocPatternData(static_cast<unsigned>(p), rows, channels, 3)) return kErrOutOfMemory;
            const Pattern& pattern = m_.patterns[p];
            for (unsigned row = 0; row < rows; ++row)
                for (unsigned c = 0; c < channels; ++c) convertCell(grid.at(row, c), pattern.cell(row, c));
        }
        return kOk;
    }

    // The file ends between two chunks. The header's size of the file tells a whole file
    // from one cut there: cut among the samples, which come last, the song plays without
    // those that are missing; cut before them, a part of its structure is missing.
    ErrorCode judgeEnd() {
        if (declaredEnd_ <= in_.size()) return kOk;
        if (instrumentCount_ == 0)
            return why_.refuse("cut short: the header says the file has " + std::to_string(declaredEnd_) +
                               " bytes, it has " + std::to_string(in_.size()));
        m_.loadWarnings.push_back("the samples after sample " + std::to_string(instrumentCount_) +
                                  " are missing: the file ends " + std::to_string(declaredEnd_ - in_.size()) +
                                  " bytes early");
        return kOk;
    }

    ErrorCode refuseTooManyPatterns() { return why_.refuse("more than 256 patterns: at most 256 can be kept"); }
    ErrorCode refuseOrders() { return why_.refuse("more orders than the 256 the order list holds"); }

    Module& m_;
    ByteReader in_;
    LoadReason& why_;
    uint64_t declaredEnd_ = 0;  // where the header says the file ends
    std::vector<Body> bodies_;
    std::deque<LeadInBody> leadIns_;  // the lead-in bodies; a deque keeps them in place
    unsigned instrumentCount_ = 0;  // instruments named so far
    unsigned sampleCount_ = 0;      // samples created so far
};

}  // namespace

LoadResult loadPsmNew(Module& module, std::span<const uint8_t> bytes) {
    return runLoader(module, [&](LoadReason& why) {
        PsmNewReader reader(module, bytes, why);
        return reader.load();
    });
}


}  // namespace quorvia
