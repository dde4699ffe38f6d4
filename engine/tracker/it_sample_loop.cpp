#include "engine/tracker/it_sample_loop.h"

#include <algorithm>
#include <cstdint>

namespace quorvia {
namespace {

// A loop of `mode` over [start, start + length) if it is not empty and lies inside the
// sample; else none.
VoiceLoop loopInside(const Sample& sample, uint32_t start, uint32_t length, uint8_t mode) {
    const uint64_t end = uint64_t{start} + length;
    const int32_t sampleEnd = static_cast<int32_t>(std::min<uint32_t>(sample.length, INT32_MAX));
    if (mode == kSampleLoopNone || length == 0 || end > static_cast<uint64_t>(sampleEnd)) return {0, sampleEnd, 0};
    return {static_cast<int32_t>(start), static_cast<int32_t>(end), mode == kSampleLoopForward ? 1u : 2u};
}

}  // namespace

VoiceLoop itReleasedLoop(const Sample& sample) {
    return loopInside(sample, sample.loopStart, sample.loopLength, sample.loopMode());
}

VoiceLoop itHeldLoop(const Sample& sample) {
    const VoiceLoop sustain = loopInside(sample, sample.sustainStart, sample.sustainLength, sample.sustainMode);
    return sustain.mode != 0 ? sustain : itReleasedLoop(sample);
}

}  // namespace quorvia
