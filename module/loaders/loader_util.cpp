#include "module/loaders/loader_util.h"

#include "module/module.h"

namespace quorvia {

// --- Protracker-style samples (MOD, AMF) ---

bool applyModSampleLimits(Sample& s) {
    bool keep = s.length >= 3;
    if (!keep) s.length = 0;
    if (s.loopStart >= s.length) {
        s.loopStart = 0;
        s.loopLength = 0;
    } else if (s.loopLength > s.length - s.loopStart) {
        s.loopLength = s.length - s.loopStart;
    }
    if (s.loopStart < 3) s.loopStart = 0;
    if (s.loopLength > 2)
        s.type = kSampleLoopForward;
    else
        s.loopLength = 0;
    return keep;
}

}  // namespace quorvia
