// Old MASI modules ("PSM" and 0xFE): the order list, the patterns and the sample headers
// lie at the absolute offsets the file header gives; packed patterns with their own row and channel
// counts, decimal command numbers and 8-bit delta sample data.
// A file cut short is refused: every header, table, pattern and block of sample data must
// lie wholly inside it.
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

// Turns an old MASI file held in memory into a Module in one forward pass. The file header gives
// the counts and offsets, region() cuts out and bounds-checks the order list, sample headers and
// sample data, and the patterns are walked one after another from a single start offset. Each
// pattern is unpacked into a shared PatternGrid and only then converted cell by cell, because its
// channel count is known only once its last command has been read. Sample bytes are located while
// the sample headers are read but decoded after the patterns, so the file bytes must stay valid
// until loading ends.
constexpr unsigned kWorkRows = 256;
constexpr unsigned kNoteOffset = 24;
// Compared with the stored note before the note offset is applied, so a cut is never transposed.
constexpr uint8_t kStoredNoteCut = 254;

// The file header.
struct PsmOldFileHeader {
    static constexpr size_t kSize = 98;
    char signature[3];  // "PSM", then 0xFE
    char title[20];
    uint8_t speed;
    uint8_t tempo;
    uint8_t songLength;
    uint8_t numPatterns;
    uint8_t numSamples;
    uint32_t orderOffset;
    uint32_t patternOffset;
    uint32_t sampleOffset;

    // The reads and skips add up to the 98 bytes of kSize. A field added or widened here must be
    // taken out of a neighbouring skip, or all later offsets and counts are read from the wrong
    // place.
    void read(ByteReader& in) {
        in.read(signature, sizeof signature);
        in.skip(1);
        in.read(title, sizeof title);
        in.skip(43);  // not used
        speed = in.u8();
        tempo = in.u8();
        in.skip(3);  // not used
        songLength = in.u8();
        in.skip(1);
        numPatterns = in.u8();
        in.skip(1);
        numSamples = in.u8();
        in.skip(5);  // not used
        orderOffset = in.le32();
        in.skip(4);  // not used
        patternOffset = in.le32();
        sampleOffset = in.le32();
    }
};

// One sample header.
struct PsmOldSampleHeader {
    static constexpr size_t kSize = 64;
    char fileName[12];
    char name[22];
    uint32_t dataOffset;
    uint8_t instrumentNumber;  // 1-based
    uint8_t flags;             // 0x80: loops
    int32_t length;            // below 1: the header is not used
    uint32_t loopStart;
    uint32_t loopEnd;
    uint8_t finetune;          // in the low four bits
    uint8_t volume;
    uint16_t rate;

    // Consumes exactly 64 bytes. The headers lie back to back and are read from one reader, so a
    // miscount here would shift every header after the first.
    void read(ByteReader& in) {
        in.read(fileName, sizeof fileName);
        in.skip(1);
        in.read(name, sizeof name);
        in.skip(2);  // not used
        dataOffset = in.le32();
        in.skip(4);  // not used
        instrumentNumber = in.u8();
        in.skip(1);  // not used
        flags = in.u8();
        // The signed type makes a stored length of 0x80000000 or more negative, so the `length <
        // 1` test treats it like zero.
        length = static_cast<int32_t>(in.le32());
        loopStart = in.le32();
        loopEnd = in.le32();
        finetune = in.u8();
        volume = in.u8();
        rate = in.le16();
    }
};

// The start of a packed pattern.
struct PsmOldPatternHeader {
    static constexpr size_t kSize = 4;
    uint16_t size;  // counts these four bytes
    uint8_t rows;
    uint8_t channels;

    void read(ByteReader& in) {
        size = in.le16();
        rows = in.u8();
        channels = in.u8();
    }
};

// The `length` bytes at an absolute offset of the file (fewer when the file ends first);
// false when the file does not hold them all.
bool region(std::span<const uint8_t> file, uint64_t offset, uint64_t length, ByteReader& out) {
    ByteReader in(file);
    in.seek(offset);
    // The cut is made from `in`, so `in` is the reader to ask whether the bytes ran out. `out` is
    // assigned even when the result is false and must not be used then.
    out = in.sub(length);
    return !in.ranShort();
}

// The same for a part of the song's structure, which the file must hold whole.
ErrorCode structureRegion(std::span<const uint8_t> file, uint64_t offset, uint64_t length, const char* what,
                          ByteReader& out, LoadReason& why) {
    if (region(file, offset, length, out)) return kOk;
    return why.refuse(cutShortText(what, length, offset, file.size()));
}

void setSlot(uint8_t* cell, unsigned slot, uint8_t code, unsigned operand) {
    cell[cellEffectOffset(slot)] = code;
    // Only the low byte of the operand is kept, since callers may pass a product such as x * 4.
    cell[cellOperandOffset(slot)] = static_cast<uint8_t>(operand & 0xFF);
}

// The format's decimal command numbers; combined commands use a second slot.
void convertEffect(unsigned e, unsigned x, uint8_t* cell) {
    switch (e) {
        case 1: setSlot(cell, 1, fx::kFineVolumeUp, x); break;
        // The slide operand is multiplied by four, so a stored 5 becomes 20. Commands 4, 16, 17,
        // 22 and 23 scale it the same way.
        case 2: setSlot(cell, 1, fx::kVolumeSlideUpFine, x * 4); break;
        case 3: setSlot(cell, 1, fx::kFineVolumeDown, x); break;
        case 4: setSlot(cell, 1, fx::kVolumeSlideDownFine, x * 4); break;
        case 10: setSlot(cell, 1, fx::kFinePortaUp, x); break;
        case 11: setSlot(cell, 1, fx::kPortaUp, x); break;
        case 12: setSlot(cell, 1, fx::kFinePortaDown, x); break;
        case 13: setSlot(cell, 1, fx::kPortaDown, x); break;
        case 14: setSlot(cell, 1, fx::kTonePorta, x); break;
        case 15: setSlot(cell, 1, fx::kGlissandoControl, x); break;
        case 16:
            // One stored operand serves two effects here: it belongs to the volume slide in slot
            // 2, and the porta in slot 1 gets 0. With x = 3 the cell holds tone porta 0 and slide
            // 12.
            setSlot(cell, 1, fx::kTonePorta, 0);
            setSlot(cell, 2, fx::kVolumeSlideUpFine, x * 4);
            break;
        case 17:
            setSlot(cell, 1, fx::kTonePorta, 0);
            setSlot(cell, 2, fx::kVolumeSlideDownFine, x * 4);
            break;
        case 20: setSlot(cell, 1, fx::kVibrato, x); break;
        case 21: setSlot(cell, 1, fx::kVibratoWaveform, x); break;
        case 22:
            setSlot(cell, 1, fx::kVibrato, 0);
            setSlot(cell, 2, fx::kVolumeSlideUpFine, x * 4);
            break;
        case 23:
            setSlot(cell, 1, fx::kVibrato, 0);
            setSlot(cell, 2, fx::kVolumeSlideDownFine, x * 4);
            break;
        case 30: setSlot(cell, 1, fx::kTremolo, x); break;
        case 31: setSlot(cell, 1, fx::kTremoloWaveform, x); break;
        case 40: setSlot(cell, 1, fx::kSampleOffset, x); break;
        case 41: setSlot(cell, 1, fx::kMultiRetrigger, x); break;
        case 42: setSlot(cell, 1, fx::kNoteCut, x); break;
        case 43: setSlot(cell, 1, fx::kNoteDelay, x); break;
        case 50: setSlot(cell, 1, fx::kPositionJump, x); break;
        case 51: setSlot(cell, 1, fx::kPatternBreak, x); break;
        case 52: setSlot(cell, 1, fx::kPatternLoop, x); break;
        case 53: setSlot(cell, 1, fx::kPatternDelay, x); break;
        case 60: setSlot(cell, 1, fx::kSetSpeed, x); break;
        case 61: setSlot(cell, 1, fx::kSetTempo, x); break;
        case 70: setSlot(cell, 1, fx::kArpeggio, x); break;
        case 71: setSlot(cell, 1, fx::kSetFinetune, x); break;
        case 72: setSlot(cell, 1, fx::kSetPanning, scalePanning4(x)); break;
        default: setSlot(cell, 1, static_cast<uint8_t>(e), x); break;
    }
}

void convertCell(const UnpackedEntry& e, uint8_t* cell) {
    cell[kCellNote] = e.note == kStoredNoteCut ? kNoteCut : shiftedNote(e.note, kNoteOffset);
    cell[kCellInstrument] = e.instrument;
    // Slot 0 is kept for the volume column. convertEffect writes slots 1 and 2 only, so a volume
    // and a combined command fit in the same cell.
    convertVolumeColumn(e.volume, cell[cellEffectOffset(0)], cell[cellOperandOffset(0)]);
    convertEffect(e.effect, e.operand, cell);
}

// Unpacks one pattern into the grid. Returns false when the data stores fields in a
// row past the 256 the format can address; a last command whose fields the data does not
// hold is dropped. `highest` receives the highest channel stored.
bool unpackPattern(ByteReader packed, PatternGrid& grid, unsigned& highest) {
    unsigned row = 0;
    highest = 0;
    while (!packed.atEnd()) {
        uint8_t command = packed.u8();
        // A zero byte ends the row. Empty rows at the end may run past the grid without failing,
        // because the row is checked only when a command follows.
        if (command == 0) {
            ++row;
            continue;
        }
        unsigned channel = command & 31u;
        // Bit 7 announces note and instrument, bit 6 a volume, bit 5 effect and operand. For
        // example, 0xE3 is channel 3 with 2 + 1 + 2 = 5 bytes to follow, while 0x43 has one.
        size_t fields = 2u * ((command >> 7) & 1u) + ((command >> 6) & 1u) + 2u * ((command >> 5) & 1u);
        // Checked before any field is stored, so a truncated command leaves neither a half-filled
        // entry nor a raised `highest`.
        if (packed.remaining() < fields) break;
        if (!grid.contains(row, channel)) return false;
        UnpackedEntry& e = grid.at(row, channel);
        if (command & 0x80) {
            e.note = packed.u8();
            e.instrument = packed.u8();
        }
        // The fields must be read in this order: note and instrument, then volume, then effect and
        // operand.
        if (command & 0x40) e.volume = packed.u8();
        if (command & 0x20) {
            e.effect = packed.u8();
            e.operand = packed.u8();
        }
        highest = std::max(highest, channel);
    }
    return true;
}

ErrorCode readPsmOld(Module& module, std::span<const uint8_t> file, LoadReason& why) {
    ByteReader in(file);
    if (ErrorCode r = needBytes(in, PsmOldFileHeader::kSize, "the header", why); r != kOk) return r;
    PsmOldFileHeader header;
    readHeader(header, in);
    std::memcpy(module.signature, header.signature, sizeof header.signature);
    std::memcpy(module.title, header.title, sizeof header.title);
    module.initialSpeed = header.speed;
    module.initialTempo = header.tempo;
    module.initialGlobalVolume = 255;
    module.songLength = header.songLength;
    const unsigned numPatterns = header.numPatterns;
    const unsigned numSamples = header.numSamples;
    module.numPatterns = static_cast<uint16_t>(numPatterns);
    module.numSamples = static_cast<uint16_t>(numSamples);

    ByteReader orders;
    if (ErrorCode r = structureRegion(file, header.orderOffset, module.songLength, "the order list", orders, why); r != kOk)
        return r;
    orders.read(module.orders, module.songLength);

    ByteReader sampleHeaders;
    if (ErrorCode r = structureRegion(file, header.sampleOffset, uint64_t{numSamples} * PsmOldSampleHeader::kSize,
                                      "the sample headers", sampleHeaders, why);
        r != kOk)
        return r;
    std::vector<std::span<const uint8_t>> sampleBytes(numSamples);  // the stored deltas
    std::vector<bool> present(numSamples, false);
    unsigned highestInstrument = 0;
    for (unsigned i = 0; i < numSamples; ++i) {
        PsmOldSampleHeader sh;
        readHeader(sh, sampleHeaders);
        if (sh.length < 1) continue;  // an unused header: its sample stays empty
        if (sh.instrumentNumber == 0)  // 1-based
            return why.refuse("sample " + std::to_string(i + 1) + " belongs to instrument 0");
        unsigned f = sh.instrumentNumber - 1u;
        highestInstrument = std::max(highestInstrument, f);
        Sample& s = module.samples[i];
        // Data the file does not hold is left out; the sample keeps what is there.
        ByteReader data;
        if (!region(file, sh.dataOffset, static_cast<uint32_t>(sh.length), data))
            warnSampleCut(module, s, data.size(), static_cast<uint32_t>(sh.length));
        sampleBytes[i] = data.bytes();
        present[i] = !sampleBytes[i].empty();

        std::memcpy(s.name, sh.fileName, sizeof sh.fileName);
        s.length = static_cast<uint32_t>(sampleBytes[i].size());
        s.loopStart = sh.loopStart;
        s.loopLength = loopLengthFromEnd(s.loopStart, sh.loopEnd);
        s.volume = scaleVolume64(sh.volume);
        s.defaultFlags = kSampleSetsVolume;
        if (sh.loopEnd >= 1 && (sh.flags & 0x80)) {
            s.type = kSampleLoopForward;
            clampLoopToSample(s);
        }
        uint32_t rate = sh.rate;
        setSampleC4Speed(s, rate * kModFinetuneC4Speeds[sh.finetune & 0x0F] / 8363);

        Instrument& ins = module.instruments[f];
        std::memcpy(ins.name, sh.name, sizeof sh.name);
        mapInstrumentToSample(ins, i);
    }
    module.numInstruments = static_cast<uint16_t>(highestInstrument + 1);

    PatternGrid grid(kWorkRows, UnpackedEntry{0, 0, 255, 0, 0});
    ByteReader patterns(file);
    patterns.seek(header.patternOffset);
    for (unsigned p = 0; p < numPatterns; ++p) {
        const std::string name = "pattern " + std::to_string(p);
        if (ErrorCode r = needBytes(patterns, PsmOldPatternHeader::kSize, name + "'s header", why); r != kOk) return r;
        PsmOldPatternHeader ph;
        readHeader(ph, patterns);
        if (ph.size < PsmOldPatternHeader::kSize)
            return why.refuse(name + " says " + std::to_string(ph.size) + " bytes, fewer than its header");
        if (ph.size - PsmOldPatternHeader::kSize > patterns.remaining())
            return why.refuse(name + " says " + std::to_string(ph.size - PsmOldPatternHeader::kSize) + " bytes, " +
                              std::to_string(patterns.remaining()) + " are left");
        ByteReader packed = patterns.sub(ph.size - PsmOldPatternHeader::kSize);

        grid.clear();
        unsigned highest = 0;
        if (!unpackPattern(packed, grid, highest)) return why.refuse(name + " stores notes past row 256");
        const unsigned rows = ph.rows;
        unsigned channels = std::min<unsigned>(highest + 1, ph.channels);
        module.numChannels = std::max<uint16_t>(module.numChannels, static_cast<uint16_t>(channels));
        // A pattern without rows or channels holds nothing to play; an order naming it
        // gets an empty pattern when loading finishes.
        if (rows == 0 || channels == 0) continue;
        if (!module.allocPatternData(p, rows, channels, 3)) return kErrOutOfMemory;
        const Pattern& pattern = module.patterns[p];
        for (unsigned row = 0; row < rows; ++row)
            for (unsigned c = 0; c < channels; ++c) convertCell(grid.at(row, c), pattern.cell(row, c));
    }

    for (unsigned i = 0; i < numSamples; ++i) {
        if (!present[i]) continue;
        Sample& s = module.samples[i];
        s.data = module.allocSampleData(s.length + 8);
        if (!s.data) return kErrOutOfMemory;
        auto* out = static_cast<uint8_t*>(s.data);
        uint8_t sum = 0;
        for (uint32_t n = 0; n < s.length; ++n) {
            sum = static_cast<uint8_t>(sum + sampleBytes[i][n]);
            out[n] = sum;
        }
    }

    module.setDefaultPanning();
    module.setTrackerName("Epic Megagames MASI <old>");
    return module.finishLoading();
}

}  // namespace

LoadResult loadPsmOld(Module& module, std::span<const uint8_t> bytes) {
    return runLoader(module, [&](LoadReason& why) { return readPsmOld(module, bytes, why); });
}


}  // namespace quorvia
