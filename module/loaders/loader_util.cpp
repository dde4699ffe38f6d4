#include "module/loaders/loader_util.h"

#include <algorithm>

#include "module/pattern_cell.h"

namespace quorvia {

// ---- DSM/PSM block ----

void mapInstrumentToSample(Instrument& ins, unsigned sampleIndex) {
    ins.numSamples = 1;
    std::fill(std::begin(ins.noteToSample), std::end(ins.noteToSample), static_cast<uint8_t>(sampleIndex));
}

void keepLoopInsideSample(Sample& s) {
    if (s.loopMode() == kSampleLoopNone) return;
    if (s.loopLength == 0 || s.loopStart >= s.length) {
        s.type &= static_cast<uint8_t>(~kSampleLoopMask);
        s.loopStart = 0;
        s.loopLength = 0;
        return;
    }
    if (s.loopLength > s.length - s.loopStart) s.loopLength = s.length - s.loopStart;
}

uint8_t shiftedNote(unsigned stored, unsigned offset) {
    if (stored == 0) return kNoteNone;
    unsigned note = stored + offset;
    return note <= kNoteLast ? static_cast<uint8_t>(note) : kNoteNone;
}

// ---- end of the DSM/PSM block ----

}  // namespace quorvia
