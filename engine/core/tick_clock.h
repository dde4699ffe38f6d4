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

    // The tick's length at `tempo` (above 0) as a 32.32 fixed-point frame count.
    static uint64_t tickLength(int rate, int tempo) {
        if (rate <= 0 || tempo <= 0) return 0;
        return (static_cast<uint64_t>(rate) * 5u << 32) / (2u * static_cast<uint64_t>(tempo));
    }

    // The frames of the tick that starts now at `tempo`; the fraction left over goes to
    // the next tick.
    uint32_t nextTick(int tempo) {
        fraction_ += tickLength(static_cast<int>(rate_), tempo);
        const uint64_t whole = fraction_ >> 32;
        fraction_ = rounding_ == TickRounding::Carried ? fraction_ & 0xFFFFFFFFu : 0;
        return static_cast<uint32_t>(whole);
    }

    void restart() { fraction_ = 0; }

private:
    uint64_t rate_;
    TickRounding rounding_;
    uint64_t fraction_ = 0;
};

}  // namespace quorvia
