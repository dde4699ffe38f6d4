// The exact tick clock: a tick lasts 2.5 / tempo seconds at the output rate, counted in
// whole frames. Carried, the fraction goes from one tick to the next, so the N-th tick
// starts within one frame of N x rate x 2.5 / tempo whatever the tempo and rate; dropped,
// every tick is the whole frames of its length, as a tracker that counts each tick's
// frames by an integer division plays it.
//
//   TickClock clock(44100, TickRounding::Carried);
//   uint32_t frames = clock.nextTick(125);   // 882 frames, the next tick's length
#pragma once

#include <cstdint>

namespace quorvia {

enum class TickRounding { Carried, Dropped };

class TickClock {
public:
    explicit TickClock(int rate = 44100, TickRounding rounding = TickRounding::Carried)
        : rate_(rate > 0 ? static_cast<uint64_t>(rate) : 0), rounding_(rounding) {}

    // The frames of the tick that starts now at `tempo` (above 0). A tick is rate x 5 /
    // (2 x tempo) frames; the remainder of that division is kept, in the same units, for
    // the next tick (rescaled when the tempo changes).
    uint32_t nextTick(int tempo) {
        if (tempo <= 0 || rate_ == 0) return 0;
        const uint64_t divisor = 2u * static_cast<uint64_t>(tempo);
        if (divisor != divisor_) {
            remainder_ = divisor_ ? remainder_ * divisor / divisor_ : 0;
            divisor_ = divisor;
        }
        const uint64_t total = rate_ * 5u + (rounding_ == TickRounding::Carried ? remainder_ : 0);
        remainder_ = total % divisor;
        return static_cast<uint32_t>(total / divisor);
    }

    void restart() { remainder_ = 0; }

private:
    uint64_t rate_;
    TickRounding rounding_;
    uint64_t divisor_ = 0;    // 2 x the tempo of the last tick
    uint64_t remainder_ = 0;  // frames x divisor_ left over
};

}  // namespace quorvia
