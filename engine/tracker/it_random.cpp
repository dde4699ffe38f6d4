#include "engine/tracker/it_random.h"

namespace quorvia {

uint32_t ItRandom::next() {
    uint32_t x = state_;
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    state_ = x;
    // xorshift's low bits are weak on their own; the multiply spreads the high ones down.
    return x * 0x9E3779BBu;
}

int32_t ItRandom::below(int32_t n) {
    if (n < 1) return 0;
    // The top 32 bits of a 32 x 32-bit product: uniform up to a bias of n / 2^32.
    return static_cast<int32_t>((static_cast<uint64_t>(next()) * static_cast<uint32_t>(n)) >> 32);
}

int32_t ItRandom::symmetric(int32_t magnitude) {
    if (magnitude < 1) return 0;
    if (magnitude > 0x3FFFFFFF) magnitude = 0x3FFFFFFF;  // 2 x magnitude + 1 stays an int32
    return below(2 * magnitude + 1) - magnitude;
}

}  // namespace quorvia
