// An amplification chosen while the song plays: the loudest that does not clip, for a
// render that keeps its sound until the end. While a Mixer points at one
// (Mixer::risingAmplification), every buffer is converted at the shift of the buffers
// before it, raised (never lowered, to at most 2, "none") as far as the buffer's sums
// need for none of them to clip. A buffer's 16-bit samples are then the sums shifted
// exactly, without clipping (except at shift 2, where they are final), so shifting them
// further later gives the same samples as converting the sums at that larger shift: the
// earlier buffers can be brought to the song's final amplification afterwards.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvia {

class RisingAmplification {
public:
    // The largest shift, "none"; the sums that clip even there are clipped as usual.
    static constexpr int kMaxShift = 2;

    // Only the first `frames` frames after this call count (the ones after are cut from
    // the output); negative: every frame.
    void limitFrames(int64_t frames) { framesLeft_ = frames; }

    // The shift at which to convert the next buffer of `frames` stereo sums, given the
    // shift `shift` of the buffers before: raised as far as the buffer's counted frames
    // need. Counts the buffer's frames off the limit.
    int shiftFor(int shift, const int32_t* sums, int frames);

    // The smallest shift (0..2) at which none of `count` sums clips; 2 also when even
    // that clips.
    static int unclippedShift(const int32_t* sums, size_t count);

    // Brings `count` samples converted at one shift to the shift `extra` larger: each
    // shifted right by `extra`, as converting their sums at the larger shift gives.
    static void shiftFurther(int16_t* samples, size_t count, int extra);

private:
    int64_t framesLeft_ = -1;
};

}  // namespace quorvia
