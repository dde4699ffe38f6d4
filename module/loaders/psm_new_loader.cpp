// New MASI modules ("PSM "): a flat run of tagged chunks. Pattern bodies are kept as they
// arrive and converted after the last chunk; each sub-song's order list names patterns by
// identifier, and the sub-songs are joined into one order list separated by skip markers,
// every one after the first led in by a one-row pattern that sets its speed and tempo.
#include <algorithm>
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

constexpr size_t kSampleHeaderSize = 96;
constexpr size_t kBodyHeaderSize = 10;  // 4 unused bytes, identifier, row count
constexpr unsigned kWorkRows = 256;
constexpr uint8_t kEmpty = 255;
constexpr uint8_t kEffectSpeed = 61;
constexpr uint8_t kEffectTempo = 62;
constexpr uint8_t kEffectSampleOffset = 41;  // three parameter bytes
constexpr uint8_t kEffectLongParameters = 45;  // four parameter bytes

using Body = std::vector<uint8_t>;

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
uint8_t effectOperand(uint8_t effect, const uint8_t* parameters) {
    return effect == kEffectSampleOffset ? parameters[1] : parameters[0];
}

// The one-row pattern that sets a sub-song's tempo on channel 0 and speed on channel 1.
Body speedTempoBody(uint8_t speed, uint8_t tempo) {
    Body b(20, 0);
    b[8] = 1;    // one row
    b[10] = 10;  // row size, counting its own two bytes
    const uint8_t entries[8] = {0x10, 0, kEffectTempo, tempo, 0x10, 1, kEffectSpeed, speed};
    std::memcpy(b.data() + 12, entries, sizeof entries);
    return b;
}

struct Loader {
    Module& module;
    FileStream stream;
    std::vector<Body> bodies;
    unsigned instrumentCount = 0;  // instruments named so far
    unsigned sampleCount = 0;      // samples created so far

    Loader(Module& m, const std::filesystem::path& path) : module(m), stream(path) {}

    // A chunk's body as far as the file holds it.
    Body readBody(uint32_t length) {
        Body b(static_cast<size_t>(std::min<uint64_t>(length, stream.remaining())));
        stream.readPadded(b.data(), b.size());
        return b;
    }

    bool appendOrder(unsigned pattern) {
        if (module.songLength >= kMaxOrders) return false;
        module.orders[module.songLength++] = static_cast<uint8_t>(pattern);
        return true;
    }
    // An order naming a pattern. Pattern 254 cannot be named: its number is the marker
    // that the sequencer steps over.
    bool appendPatternOrder(unsigned pattern) { return pattern != kOrderSkipMarker && appendOrder(pattern); }

    ErrorCode orderList(const Body& b) {
        size_t n = b.size();
        size_t at = 0;
        while (at + 3 < n && !(b[at] == 7 && b[at + 2] == 8)) ++at;
        if (at + 3 >= n) return kErrLoaderFailed;  // no speed and tempo
        uint8_t speed = b[at + 1];
        uint8_t tempo = b[at + 3];
        bool leadIn = module.songLength != 0;
        if (!leadIn) {
            module.initialSpeed = speed;
            module.initialTempo = tempo;
        } else {
            if (bodies.size() >= kMaxPatterns) return kErrLoaderFailed;
            bodies.push_back(speedTempoBody(speed, tempo));
        }
        size_t first = at + 4;
        while (first + 4 <= n && !isPatternIdentifier(b.data() + first)) ++first;
        if (first + 4 > n) return kErrLoaderFailed;  // no order entries
        if (leadIn && !appendPatternOrder(static_cast<unsigned>(bodies.size() - 1))) return kErrLoaderFailed;
        // Entries are 5 bytes apart, each with its identifier one byte in.
        for (size_t entry = first - 1; entry + 5 < n && b[entry + 1] == 'P'; entry += 5) {
            unsigned pattern = 0;  // an identifier without a body plays pattern 0
            for (size_t p = 0; p < bodies.size(); ++p) {
                if (bodies[p].size() >= 8 && std::memcmp(bodies[p].data() + 4, b.data() + entry + 1, 4) == 0) {
                    pattern = static_cast<unsigned>(p);
                    break;
                }
            }
            if (!appendPatternOrder(pattern)) return kErrLoaderFailed;
        }
        // A full order list takes no separator; another sub-song then no longer fits.
        appendOrder(kOrderSkipMarker);
        return kOk;
    }

    ErrorCode sample(uint32_t length) {
        uint8_t h[kSampleHeaderSize] = {};
        size_t wanted = std::min<size_t>(length, kSampleHeaderSize);
        // A header cut short by the chunk or by the end of the file names nothing.
        if (stream.readPadded(h, wanted) != kSampleHeaderSize) return kOk;
        if (instrumentCount >= kMaxInstruments) return kErrLoaderFailed;
        Instrument& ins = module.instruments[instrumentCount];
        std::memcpy(ins.name, h + 13, 24);
        if (length > kSampleHeaderSize) {
            if (sampleCount >= kMaxSamples) return kErrLoaderFailed;
            Sample& s = module.samples[sampleCount];
            mapInstrumentToSample(ins, sampleCount);
            // The data is what follows the header inside the chunk, as far as the file holds it.
            uint64_t held = std::min<uint64_t>(length - kSampleHeaderSize, stream.remaining());
            s.length = static_cast<uint32_t>(std::min<uint64_t>(readLE32(h + 54), held));
            s.loopStart = readLE32(h + 58);
            uint32_t loopEnd = readLE32(h + 62);  // inclusive
            s.loopLength = loopEnd >= s.loopStart
                               ? static_cast<uint32_t>(std::min<uint64_t>(uint64_t{loopEnd} - s.loopStart + 1, UINT32_MAX))
                               : 0;
            s.volume = scale7Bit(std::min<unsigned>(h[68], 127));
            s.defaultFlags = kSampleSetsVolume;
            if (h[0] & 0x80) {
                s.type = kSampleLoopForward;
                clampLoopToSample(s);
            }
            setSampleC4Speed(s, readLE16(h + 73));
            s.data = module.allocSampleData(s.length + 8);
            if (!s.data) return kErrOutOfMemory;
            if (!loadSampleData(stream, s.data, s.length, s.length, SAMPLE_DELTA)) return kErrOutOfMemory;
            ++sampleCount;
        }
        ++instrumentCount;
        return kOk;
    }

    ErrorCode readChunks() {
        for (;;) {
            uint8_t tag[4];
            if (stream.read(tag, 1, 4) < 4) return kOk;
            if (tagIs(tag, "PSM ")) {
                std::memcpy(module.signature, "PSM", 3);
                stream.readDword();  // the rest of the file
                continue;
            }
            if (tagIs(tag, "FILE")) continue;
            uint32_t length = stream.readDword();
            if (tagIs(tag, "SONG")) {
                stream.skip(10);  // name and two unused bytes
                unsigned channels = stream.readByte();
                if (channels > kMaxChannels) return kErrLoaderFailed;
                module.numChannels = std::max<uint16_t>(module.numChannels, static_cast<uint16_t>(channels));
                continue;  // the song's chunks follow as ordinary chunks
            }
            // The next tag is looked for where the chunk says it ends, whatever its content used.
            uint64_t end = stream.position() + length;
            ErrorCode result = kOk;
            if (tagIs(tag, "TITL")) {
                Body b = readBody(length);
                if (!b.empty()) std::memcpy(module.title, b.data(), std::min<size_t>(b.size(), 32));
            } else if (tagIs(tag, "SDFT") || tagIs(tag, "DATE") || tagIs(tag, "PATT") || tagIs(tag, "DSAM")) {
                // not used
            } else if (tagIs(tag, "OPLH")) {
                result = orderList(readBody(length));
            } else if (tagIs(tag, "PBOD")) {
                if (bodies.size() >= kMaxPatterns) return kErrLoaderFailed;
                bodies.push_back(readBody(length));
            } else if (tagIs(tag, "DSMP")) {
                result = sample(length);
            } else {
                return kErrLoaderFailed;
            }
            if (result != kOk) return result;
            stream.seek(end);
        }
    }

    // Unpacks a body into the work area; `highest` receives the highest channel named.
    // Rows past the work area are read but not stored.
    ErrorCode unpack(const Body& b, UnpackWorkArea& work, unsigned& highest) {
        highest = 0;
        const size_t n = b.size();
        size_t rowStart = kBodyHeaderSize;
        for (unsigned row = 0; rowStart + 2 <= n; ++row) {
            unsigned rowSize = readLE16(b.data() + rowStart);
            if (rowSize < 2) break;  // a row that does not even hold its size ends the data
            size_t rowEnd = std::min<size_t>(rowStart + rowSize, n);
            size_t i = rowStart + 2;
            while (i + 2 <= rowEnd) {
                uint8_t flags = b[i];
                unsigned channel = b[i + 1];
                if (channel >= kMaxChannels) return kErrLoaderFailed;
                size_t fields = ((flags >> 7) & 1u) + ((flags >> 6) & 1u) + ((flags >> 5) & 1u);
                size_t need = 2 + fields;
                if (flags & 0x10) {
                    if (i + need >= rowEnd) break;  // the effect byte itself is missing
                    need += 1 + effectParameters(b[i + need]);
                }
                if (rowEnd - i < need) break;  // an entry cut by the row's end is dropped
                i += 2;
                UnpackedEntry ignored;
                UnpackedEntry& e = work.contains(row, channel) ? work.at(row, channel) : ignored;
                if (flags & 0x80) {
                    e.note = b[i++];
                    if (e.note == kEmpty) e.note = 254;  // both cut the note
                }
                if (flags & 0x40) e.instrument = b[i++];
                if (flags & 0x20) e.volume = b[i++];
                if (flags & 0x10) {
                    e.effect = b[i++];
                    e.operand = effectOperand(e.effect, b.data() + i);
                    i += effectParameters(e.effect);
                }
                highest = std::max(highest, channel);
            }
            rowStart += rowSize;
        }
        return kOk;
    }

    ErrorCode buildPatterns() {
        UnpackWorkArea work(kWorkRows);
        for (size_t p = 0; p < bodies.size(); ++p) {
            const Body& b = bodies[p];
            if (b.size() < kBodyHeaderSize) return kErrLoaderFailed;
            unsigned rows = readLE16(b.data() + 8);
            if (rows > kWorkRows) return kErrLoaderFailed;
            work.reset(UnpackedEntry{kEmpty, kEmpty, kEmpty, 0, 0});
            unsigned highest = 0;
            if (ErrorCode r = unpack(b, work, highest); r != kOk) return r;
            unsigned channels = std::min<unsigned>(module.numChannels, highest + 1);
            // A pattern without rows or channels holds nothing to play; an order naming it
            // gets an empty pattern when loading finishes.
            if (rows == 0 || channels == 0) continue;
            if (!module.allocPatternData(static_cast<unsigned>(p), rows, channels, 3)) return kErrOutOfMemory;
            const Pattern& pattern = module.patterns[p];
            for (unsigned row = 0; row < rows; ++row)
                for (unsigned c = 0; c < channels; ++c) convertCell(work.at(row, c), pattern.cell(row, c));
        }
        return kOk;
    }

    static void setSlot(uint8_t* cell, unsigned slot, uint8_t code, unsigned operand) {
        cell[cellEffectOffset(slot)] = code;
        cell[cellOperandOffset(slot)] = static_cast<uint8_t>(operand & 0xFF);
    }

    static void convertEffect(unsigned e, unsigned x, uint8_t* cell) {
        switch (e) {
            case 1: setSlot(cell, 1, fx::VolumeUpByValue, x * 2); break;
            case 2: setSlot(cell, 1, fx::VolumeSlideUpFine, x * 2); break;
            case 3: setSlot(cell, 1, fx::VolumeDownByValue, x * 2); break;
            case 4: setSlot(cell, 1, fx::VolumeSlideDownFine, x * 2); break;
            case 11: setSlot(cell, 1, fx::FinePortaUp, x); break;
            case 12: setSlot(cell, 1, fx::PortaUpByValue, x); break;
            case 13: setSlot(cell, 1, fx::FinePortaDown, x); break;
            case 14: setSlot(cell, 1, fx::PortaDownByValue, x); break;
            case 15: setSlot(cell, 1, fx::TonePorta, x); break;
            case 16:
                setSlot(cell, 1, fx::TonePorta, 0);
                setSlot(cell, 2, fx::VolumeSlideUpFine, x * 2);
                break;
            case 17:
                setSlot(cell, 1, fx::TonePorta, 0);
                setSlot(cell, 2, fx::VolumeSlideDownFine, x * 2);
                break;
            case 21: setSlot(cell, 1, fx::Vibrato, x); break;
            case 23:
                setSlot(cell, 1, fx::Vibrato, 0);
                setSlot(cell, 2, fx::VolumeSlideUpFine, x * 2);
                break;
            case 24:
                setSlot(cell, 1, fx::Vibrato, 0);
                setSlot(cell, 2, fx::VolumeSlideDownFine, x * 2);
                break;
            case 31: setSlot(cell, 1, fx::Tremolo, x); break;
            case 41: setSlot(cell, 1, fx::SampleOffset, x); break;
            case 42: setSlot(cell, 1, fx::MultiRetrigger, x); break;
            case 43: setSlot(cell, 1, fx::NoteCut, x); break;
            case 44: setSlot(cell, 1, fx::NoteDelay, x); break;
            case 50: setSlot(cell, 1, fx::PositionJump, x); break;
            case 52: setSlot(cell, 1, fx::PatternBreak, x); break;
            case 53: setSlot(cell, 1, fx::PatternLoop, x); break;
            case 54: setSlot(cell, 1, fx::PatternDelay, x); break;
            case 61: setSlot(cell, 1, fx::SetSpeed, x); break;
            case 62: setSlot(cell, 1, fx::SetTempo, x); break;
            case 71: setSlot(cell, 1, fx::Arpeggio, x); break;
            case 73: setSlot(cell, 1, fx::SetPanning, x); break;
            default: setSlot(cell, 1, static_cast<uint8_t>(e), x); break;
        }
    }

    static void convertCell(const UnpackedEntry& e, uint8_t* cell) {
        uint8_t note = kNoteNone;
        if (e.note == 254) {
            note = kNoteCut;
        } else if (e.note < 254) {
            unsigned n = (e.note >> 4) * 12u + (e.note & 15u) + 1;
            if (n <= kNoteLast) note = static_cast<uint8_t>(n);
        }
        cell[kCellNote] = note;
        cell[kCellInstrument] = e.instrument == kEmpty ? 0 : static_cast<uint8_t>(e.instrument + 1);
        if (e.volume <= 128) setSlot(cell, 0, fx::SetVolume, scale7Bit(std::min<unsigned>(e.volume, 127)));
        convertEffect(e.effect, e.operand, cell);
    }

    ErrorCode run() {
        if (ErrorCode r = readChunks(); r != kOk) return r;
        while (module.songLength > 0 && module.orders[module.songLength - 1] == kOrderSkipMarker)
            module.orders[--module.songLength] = 0;
        if (ErrorCode r = buildPatterns(); r != kOk) return r;
        module.numSamples = static_cast<uint16_t>(sampleCount);
        module.numInstruments = static_cast<uint16_t>(instrumentCount);
        module.numPatterns = static_cast<uint16_t>(bodies.size());
        module.initialGlobalVolume = 255;
        bodies.clear();
        module.setDefaultPanning();
        module.setTrackerName("Epic Megagames MASI <new>");
        return module.finishLoading();
    }
};

}  // namespace

ErrorCode loadPsmNew(Module& module, const std::filesystem::path& path) {
    return runLoader(module, [&] {
        Loader loader(module, path);
        return loader.run();
    });
}

}  // namespace quorvia
