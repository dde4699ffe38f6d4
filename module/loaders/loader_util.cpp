/*
 * Shared steps for format loaders: reading sample data, keeping loops in range, converting stored
 * values and text, and ending a load. Sample reading flows from the positioned variant, which
 * checks and seeks, into the sequential one, which cuts the length to what the stream holds, fixes
 * the loop, then allocates and decodes. Problems that still leave a playable song become warnings
 * in the module, while refusals travel as an error code with a reason. The closing step turns both
 * into the result the caller sees, so it has to run after everything that may add a warning.
 */
#include "module/loaders/loader_util.h"

#include <algorithm>

#include "module/byte_reader.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"

namespace quorvia {

namespace {

bool hasSampleData(const Module& m) {
    for (const Sample& s : m.samples)
        if (s.data && s.length > 0) return true;
    return false;
}

bool hasNotes(const Module& m) {
    for (const Pattern& p : m.patterns) {
        if (!p.data) continue;
        for (unsigned r = 0; r < p.rows; ++r)
            for (unsigned c = 0; c < p.numChannels; ++c)
                if (p.cell(r, c)[kCellNote] != kNoteNone) return true;
    }
    return false;
}

}  // namespace

LoadResult finishLoadResult(Module& module, ErrorCode code, const LoadReason& why) {
    LoadResult result{code, why.text()};
    if (code == kOk) {
        // A place that several steps found wanting is named once.
        std::vector<std::string>& w = module.loadWarnings;
        // Later repeats are erased and the first stays in place. The postfix decrement erases at
        // i, then steps back so the loop's increment tests the entry that slid into the gap: in
        // {a, b, a, a}, index 2 is erased twice. Starting at 1 keeps i from wrapping below 0.
        for (size_t i = 1; i < w.size(); ++i)
            if (std::find(w.begin(), w.begin() + static_cast<std::ptrdiff_t>(i), w[i]) != w.begin() + static_cast<std::ptrdiff_t>(i))
                w.erase(w.begin() + static_cast<std::ptrdiff_t>(i--));
        if (!hasSampleData(module))
            module.loadWarnings.push_back(hasNotes(module) ? "the song has no sample data: its notes play silence"
                                                           : "the song has no sample data and no notes: it plays silence");
        return result;
    }
    // A reason the loader gave wins; the texts below only fill an empty one.
    if (!result.reason.empty()) return result;
    if (code == kErrOutOfMemory) {
        result.reason = "not enough memory to load it";
    } else if (std::string broken = validateModule(module); !broken.empty()) {
        result.reason = "damaged: " + broken;
    } else {
        result.reason = "damaged: a part of the file cannot be read";
    }
    return result;
}

// ---- Samples with one instrument each, loops, C4 speeds and sample data ----

void mapInstrumentToSample(Instrument& instrument, unsigned sampleIndex) {
    instrument.numSamples = 1;
    std::fill(std::begin(instrument.noteToSample), std::end(instrument.noteToSample),
              static_cast<uint8_t>(sampleIndex));
}

// The comparison comes first because the subtraction is unsigned: start 100 and end 40 would wrap
// to a huge length instead of giving 0.
uint32_t loopLengthFromEnd(uint32_t loopStart, uint32_t loopEnd) {
    return loopEnd > loopStart ? loopEnd - loopStart : 0;
}

void clampLoopToSample(Sample& s) {
    // An empty sample also lands here, since any start is >= 0. Past this test the start lies
    // below the length, so the subtraction below cannot wrap.
    if (s.loopStart >= s.length || s.loopLength == 0) {
        s.loopStart = 0;
        s.loopLength = 0;
        s.type = static_cast<uint8_t>(s.type & ~kSampleLoopMask);
        return;
    }
    // Comparing with the room left avoids a sum that could overflow 32 bits. With length 1000,
    // start 900 and loop length 200, the loop becomes 100.
    if (s.loopLength > s.length - s.loopStart) s.loopLength = s.length - s.loopStart;
}

void normalizeModLoop(Sample& s) {
    if (s.loopStart >= s.length) {
        // A loop that starts outside the sample cannot be kept.
        s.loopStart = 0;
        s.loopLength = 0;
    } else if (s.loopLength > s.length - s.loopStart) {
        s.loopLength = s.length - s.loopStart;
    }
    // Only the start moves, not the length: start 2 with length 50 becomes frames 0 to 49.
    // Lowering the start cannot push the clamped loop past the end.
    if (s.loopStart < 3) s.loopStart = 0;
    if (s.loopLength > 2) {
        s.type = static_cast<uint8_t>((s.type & ~kSampleLoopMask) | kSampleLoopForward);
    } else {
        s.loopLength = 0;
        s.type = static_cast<uint8_t>(s.type & ~kSampleLoopMask);
    }
}

void setSampleC4Speed(Sample& s, uint32_t c4Speed) {
    c4SpeedToFinetune(c4Speed, s.finetune, s.relativeNote);
}

void convertVolumeColumn(unsigned volume, uint8_t& code, uint8_t& operand) {
    if (volume <= 64) {
        code = fx::kSetVolume;
        operand = scaleVolume64(volume);
    } else {
        code = fx::kNone;
        operand = 0;
    }
}

namespace {

void dropSampleData(Sample& s) {
    s.data = nullptr;
    s.length = 0;
    s.loopStart = 0;
    s.loopLength = 0;
    s.type = static_cast<uint8_t>(s.type & ~kSampleLoopMask);
}

}  // namespace

void warnSampleCut(Module& module, const Sample& s, uint64_t heldBytes, uint64_t wantedBytes) {
    // The number comes from the sample's place in the module's table, so s must be an element of
    // module.samples, not a copy.
    warnSampleCut(module, static_cast<unsigned>(&s - module.samples.data() + 1), heldBytes, wantedBytes);
}

void warnSampleCut(Module& module, unsigned number, uint64_t heldBytes, uint64_t wantedBytes) {
    const std::string name = "sample " + std::to_string(number);
    if (heldBytes == 0) {
        module.loadWarnings.push_back(name + " has no data: the file ends before it");
    } else {
        module.loadWarnings.push_back(name + " is cut short: " + std::to_string(heldBytes) + " of " +
                                      std::to_string(wantedBytes) + " bytes are in the file");
    }
}

ErrorCode readSampleData(Module& module, ByteReader& stream, Sample& s, unsigned mode) {
    const bool sixteen = (mode & kDecode16Bit) != 0;
    const uint64_t frameBytes = sixteen ? 2 : 1;
    // Whole frames only: 101 bytes left hold 50 frames of 16 bits, and the odd byte is not
    // counted.
    const uint64_t held = stream.remaining() / frameBytes;
    if (s.length > held) {
        warnSampleCut(module, s, stream.remaining(), uint64_t{s.length} * frameBytes);
        s.length = static_cast<uint32_t>(held);
        clampLoopToSample(s);
    }
    if (s.length == 0) {
        dropSampleData(s);
        return kOk;
    }
    // The size is in bytes and leaves room for 8 extra frames in either width: 100 frames take 216
    // bytes at 16 bits, 108 at 8.
    size_t bytes = sixteen ? 2 * static_cast<size_t>(s.length) + 16 : static_cast<size_t>(s.length) + 8;
    s.data = module.allocSampleData(bytes);
    if (!s.data) return kErrOutOfMemory;
    uint32_t stored = static_cast<uint32_t>(s.length * frameBytes);
    if (!loadSampleData(stream, s.data, stored, s.length, mode)) return kErrOutOfMemory;
    return kOk;
}

ErrorCode readSampleDataAt(Module& module, ByteReader& stream, Sample& s, uint64_t position,
                           unsigned mode, LoadReason& why) {
    if (position < stream.position()) {
        if (position != 0)
            return why.refuse("sample " + std::to_string(&s - module.samples.data() + 1) + "'s data at byte " +
                              std::to_string(position) + " lies inside the parts before it");
        dropSampleData(s);
        return kOk;
    }
    if (position >= stream.size()) {
        // With 0 bytes held the warning never prints the wanted count, so 0 serves for both.
        if (s.length > 0) warnSampleCut(module, s, 0, 0);
        dropSampleData(s);
        return kOk;
    }
    stream.seek(position);
    return readSampleData(module, stream, s, mode);
}

ErrorCode needBytes(const ByteReader& in, uint64_t needed, const std::string& what, LoadReason& why) {
    if (in.remaining() >= needed) return kOk;
    return why.refuse(cutShortText(what, needed, in.position(), in.size()));
}

bool skipForwardTo(ByteReader& stream, uint64_t position) {
    if (position < stream.position()) return false;
    stream.seek(position);
    return true;
}

// ---- Unpacked pattern rows and shifted notes ----

uint8_t shiftedNote(unsigned stored, unsigned offset) {
    // Tested before the offset is added, or an empty cell would turn into the note numbered
    // offset.
    if (stored == 0) return kNoteNone;
    unsigned note = stored + offset;
    return note <= kNoteLast ? static_cast<uint8_t>(note) : kNoteNone;
}

std::string messageText(std::span<const uint8_t> bytes) {
    std::string text;
    for (uint8_t b : bytes) {
        if (b == 0) break;
        if (b == '\r') {
            text += '\n';
        } else if (b == '\n') {
            // The carriage return of a CR LF pair has already written the line end, so the line
            // feed after it adds nothing.
            if (text.empty() || text.back() != '\n') text += '\n';
        } else if (b < 32) {
            text += ' ';
        } else {
            text += static_cast<char>(b);
        }
    }
    return text;
}

std::string fixedLineMessageText(std::span<const uint8_t> bytes, size_t lineLength) {
    std::string text;
    size_t kept = 0;  // text's length up to the last line that holds anything
    // A line length of 0 would never advance start, so it skips the loop and gives an empty text.
    for (size_t start = 0; lineLength > 0 && start < bytes.size(); start += lineLength) {
        const std::string line = messageText(bytes.subspan(start, std::min(lineLength, bytes.size() - start)));
        text += line;
        text += '\n';
        // Empty lines between filled ones survive because kept covers all the text so far: lines
        // A, empty, B, empty keep the first three.
        if (!line.empty()) kept = text.size();
    }
    text.resize(kept);
    return text;
}

}  // namespace quorvia
