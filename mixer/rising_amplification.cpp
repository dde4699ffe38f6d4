#include "mixer/rising_amplification.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvia {

int RisingAmplification::shiftFor(int shift, const int32_t* sums, int frames) {
    if (frames < 1 || shift >= kMaxShift) return std::clamp(shift, 0, kMaxShift);
    int64_t counted = frames;
    if (framesLeft_ >= 0) {
        counted = std::min(counted, framesLeft_);
        framesLeft_ -= counted;
    }
    if (counted <= 0) return std::max(shift, 0);
    return std::max({shift, 0, unclippedShift(sums, static_cast<size_t>(counted) * 2)});
}

int RisingAmplification::unclippedShift(const int32_t* sums, size_t count) {
    // A sum v converts without clipping at shift s when -32768 << s <= v < 32768 << s,
    // that is when v ^ (v >> 31) (v for positive sums, -v - 1 for negative ones) stays
    // below 32768 << s. Those bounds are powers of two, so the OR of all these values
    // stays below one exactly when each does.
    uint32_t bits = 0;
    size_t i = 0;
#if defined(__SSE2__)
    __m128i acc = _mm_setzero_si128();
    for (; i + 4 <= count; i += 4) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sums + i));
        acc = _mm_or_si128(acc, _mm_xor_si128(v, _mm_srai_epi32(v, 31)));
    }
    acc = _mm_or_si128(acc, _mm_srli_si128(acc, 8));
    acc = _mm_or_si128(acc, _mm_srli_si128(acc, 4));
    bits = static_cast<uint32_t>(_mm_cvtsi128_si32(acc));
#endif
    for (; i < count; ++i) bits |= static_cast<uint32_t>(sums[i] ^ (sums[i] >> 31));
    if (bits < (1u << 15)) return 0;
    if (bits < (1u << 16)) return 1;
    return kMaxShift;
}

void RisingAmplification::shiftFurther(int16_t* samples, size_t count, int extra) {
    if (extra <= 0) return;
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i bits = _mm_cvtsi32_si128(extra);
    for (; i + 8 <= count; i += 8) {
        auto* at = reinterpret_cast<__m128i*>(samples + i);
        _mm_storeu_si128(at, _mm_sra_epi16(_mm_loadu_si128(at), bits));
    }
#endif
    for (; i < count; ++i) samples[i] = static_cast<int16_t>(samples[i] >> extra);
}

}  // namespace quorvia
