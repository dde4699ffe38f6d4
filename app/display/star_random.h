// A small seedable pseudo-random generator with the range of the C library's rand()
// (0 to 32767), so that the star field is reproducible in tests.
#pragma once

#include <cstdint>

namespace quorvia {

class StarRandom {
public:
    explicit StarRandom(uint32_t seed = 1) : state_(seed) {}
    void seed(uint32_t value) { state_ = value; }
    int next() {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFF);
    }

private:
    uint32_t state_;
};

}  // namespace quorvia
