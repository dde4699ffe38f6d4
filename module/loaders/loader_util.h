// Small steps that several loaders share.
#pragma once

#include <cstdint>

#include "module/module.h"

namespace quorvia {

// A loop that starts inside the sample but runs past its end is cut at the end, so that
// the part of the loop the data holds still plays. A loop that starts at or beyond the end
// is left for Module::finishLoading, which plays such a sample unlooped.
inline void cutLoopAtSampleEnd(Sample& s) {
    if (s.loopMode() == kSampleLoopNone || s.loopStart >= s.length) return;
    if (s.loopLength > s.length - s.loopStart) s.loopLength = s.length - s.loopStart;
}

}  // namespace quorvia
