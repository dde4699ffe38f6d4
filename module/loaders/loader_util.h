// Small steps that several loaders share.
#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <new>
#include <utility>

#include "module/byte_reader.h"
#include "module/error_code.h"
#include "module/load_result.h"
#include "module/module.h"

namespace quorvia {

class Module;
struct Instrument;
struct Sample;

// The end of every load, whatever the format: a refusal always carries a reason (the
// loader's own, else the first limit of the model the song breaks); a song that loads
// gives each of its warnings once, and without any sample data says that it plays silence.
LoadResult finishLoadResult(Module& module, ErrorCode code, const LoadReason& why);

// Starts a load: clears the module, then runs `load`, which is given the LoadReason to
// refuse the file with. Out of memory, from the module's tables or from any allocation the
// loader makes, is -7.
template <typename Load>
LoadResult runLoader(Module& module, Load&& load) {
    module.clear();
    LoadReason why;
    ErrorCode code = kOk;
    try {
        code = load(why);
    } catch (const std::bad_alloc&) {
        code = kErrOutOfMemory;
    }
    return finishLoadResult(module, code, why);
}

// Reads a fixed-size header through its read(in, args...) and, in debug builds, checks that
// the read took exactly Header::kSize bytes (unless the bytes ran out first), so a header
// struct and the size it states can never drift apart.
template <typename Header, typename... Args>
void readHeader(Header& header, ByteReader& in, Args&&... args) {
    [[maybe_unused]] const uint64_t start = in.position();
    header.read(in, std::forward<Args>(args)...);
    assert(in.ranShort() || in.position() - start == Header::kSize);
}

// ---- Samples with one instrument each, loops, C4 speeds and sample data ----
// (used by the MOD, MTM, STM and PTM loaders)

// Makes the instrument play one sample on every note.
void mapInstrumentToSample(Instrument& instrument, unsigned sampleIndex);

// Loop length of a loop given by its first frame and its end (exclusive); 0 when the end
// does not lie after the start.
uint32_t loopLengthFromEnd(uint32_t loopStart, uint32_t loopEnd);

// Keeps a loop inside its sample: a loop that ends past the sample end is cut back to the
// end; a loop that starts at or past the end, or has no length, is dropped (no loop).
void clampLoopToSample(Sample& sample);

// The Protracker-family loop rules: the loop is kept inside the sample, a loop start below
// 3 becomes 0, and a loop of fewer than 3 frames means no loop; otherwise the sample loops
// forwards.
void normalizeModLoop(Sample& sample);

// Sets finetune and relative note from the rate in Hz of the reference note.
void setSampleC4Speed(Sample& sample, uint32_t c4Speed);

// The volume column of the formats that store one: 0..64 becomes a set-volume effect with
// the volume scaled to 0..255; any other value leaves the slot empty.
void convertVolumeColumn(unsigned volume, uint8_t& code, uint8_t& operand);

// Adds the warning of a sample whose data the file holds only `heldBytes` of (none: "has
// no data: the file ends before it").
void warnSampleCut(Module& module, const Sample& sample, uint64_t heldBytes, uint64_t wantedBytes);
// The same for a sample named by its number in the file (1-based).
void warnSampleCut(Module& module, unsigned number, uint64_t heldBytes, uint64_t wantedBytes);

// Refuses the file unless the reader still holds `needed` bytes: "cut short: the header
// needs 336 bytes, the file has 80".
ErrorCode needBytes(const ByteReader& in, uint64_t needed, const std::string& what, LoadReason& why);

// Allocates the sample's block and decodes `length` frames from the reader's position with
// the given loadSampleData mode (8- or 16-bit as the mode says). The sample is cut to the
// frames the file still holds, so a damaged length can never allocate more than the file
// delivers; a loop is then kept inside the shorter sample, and the song gets a warning. A
// sample the file holds nothing of gets no data. Returns 0, or -7 when memory runs out.
ErrorCode readSampleData(Module& module, ByteReader& in, Sample& sample, unsigned mode);

// The same for a sample whose data lies at an absolute file position that must not lie
// behind the current one (data stored in sample order). A position behind the current
// one is -8 with its reason, except position 0, which means the sample has no data. A
// position at or past the end of the file leaves the sample without data (with a warning)
// and the reader where it was.
ErrorCode readSampleDataAt(Module& module, ByteReader& in, Sample& sample, uint64_t position, unsigned mode,
                           LoadReason& why);

// Moves the reader forwards to a position without reading the bytes in between. False when
// the position lies behind the current one.
bool skipForwardTo(ByteReader& in, uint64_t position);

// ---- Protracker finetune steps ----
// (used by the MOD, AMF and old PSM loaders)

// C4 speeds of the sixteen Protracker finetune steps: indices 0..7 are finetunes 0..+7,
// 8..15 are -8..-1.
inline constexpr uint32_t kModFinetuneC4Speeds[16] = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                                                      7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};

// ---- Shifted notes ----
// (used by the AMF, DSM and old PSM loaders)

// A song message as stored: the bytes up to the first NUL, with carriage returns (and CR
// LF pairs) as line ends and other control bytes as spaces; the rest stays as written, to
// be decoded from the song's code page.
std::string messageText(std::span<const uint8_t> bytes);
// A message stored as lines of `lineLength` bytes, each padded with NULs: the lines in
// order, a line ending at its first NUL, the empty lines at the end dropped.
std::string fixedLineMessageText(std::span<const uint8_t> bytes, size_t lineLength);

// A stored note counted from the lowest octave the format knows, moved up by `offset`
// semitones into the model's numbering: 0 stays "no note", and a result above the
// highest note is read as no note too.
uint8_t shiftedNote(unsigned stored, unsigned offset);

}  // namespace quorvia
