// The four voice-mixing routines. Each one walks the voices of the playing channels, sets
// up their gains (with or without a ramp over the call), and adds the voice into the 32-bit
// accumulators either in runs that end exactly at a loop boundary (a tight loop with no
// test per frame) or, for loops shorter than 8 output frames, frame by frame with a loop
// test after every frame.
//
// One template body serves all routines: the sample type (8 or 16 bit), the interpolation
// kind and ramping are template parameters, so every combination compiles to its own
// branch-free run loop. An interpolation kind is a policy (NoneKind, LinearKind, CubicKind,
// SincKind below): its kernel, made for the voice's step, reads the value at a position one
// frame at a time or four at a time with SSE2, the two giving the same integers. On x86-64
// the run loop mixes four frames per step and the frame-at-a-time loop what is left.
//
// A voice with kVoiceFiltered set is mixed by the same body with a fourth parameter on: its
// resampled samples pass through the voice's resonant filter before the gains. The filter's
// every output is one fixed sequence of floating-point operations (see FilterSteps), which
// the frame loop does one output at a time and the SSE2 loop two at a time, so the two stay
// identical here too. Voices without the filter take the unfiltered code, unchanged.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "mixer/interpolation.h"
#include "mixer/mixer.h"
#include "mixer/voice_filter.h"
#include "module/module.h"

namespace quorvia {
namespace {

constexpr uint32_t kStateBits = kVoiceFadeIn | kVoiceNoteChange;

// The largest step the routines accept: 4096 samples per output frame, far above anything a
// pitch can produce (the fastest Amiga period, 1, at 11025 Hz is about 1300 samples per frame).
constexpr int32_t kMaxStep = 0x10000000;

// A run keeps its running position in one 32-bit fraction; runs are cut so that it cannot
// overflow (only reachable with steps above about 186 samples per frame).
constexpr int64_t kMaxRunSpan = 0x7FFF0000;

inline int32_t sample16(const int8_t* data, int32_t i) { return data[i] * 256; }
inline int32_t sample16(const int16_t* data, int32_t i) { return data[i]; }

// The interpolation kinds, one policy each. A policy has
// - Kernel: what reading needs beyond the frames, made once per run from the voice's step
//   (a filter kind's table);
// - value(kernel, base, i, frac): the value at frame i with fraction frac (0..0xFFFF);
// - with SSE2, four(kernel, base, a0..a3, position): the values at the four positions
//   a0..a3 (16.16, counted from base; `position` holds them as lanes), the same integers.
// The frames a kind reads around i must be readable: a sample keeps kSampleGuardFrames
// before its first frame and after its last.
struct NoneKind {
    static constexpr bool kReadsAcrossLoops = false;
    struct Kernel {
        explicit Kernel(uint32_t) {}
    };
    template <typename T>
    static int32_t value(const Kernel&, const T* data, int32_t i, uint32_t) {
        return sample16(data, i);
    }
};

// Between frames i and i + 1, by the top 12 bits of the fraction.
struct LinearKind {
    // Reads one frame past the position only: the guard frame at a loop end holds it.
    static constexpr bool kReadsAcrossLoops = false;
    struct Kernel {
        explicit Kernel(uint32_t) {}
    };
    template <typename T>
    static int32_t value(const Kernel&, const T* data, int32_t i, uint32_t frac) {
        int32_t s0 = sample16(data, i);
        int32_t s1 = sample16(data, i + 1);
        int32_t f = static_cast<int32_t>(frac >> 4);
        return (s0 * 4096 + f * (s1 - s0)) >> 12;
    }
};

// A filter kind: the frames from i - before on, weighed by the table row of the fraction;
// the sum is rounded and limited to 16 bits (a filter overshoots a full-scale edge).
template <typename T>
inline int32_t firValue(const FirTable& table, const T* data, int32_t i, uint32_t frac) {
    const int16_t* c = table.coefficients + static_cast<size_t>(frac >> table.phaseShift) * table.taps;
    const T* s = data + i - table.before;
    int32_t sum = 0;
    for (int t = 0; t < table.taps; ++t) sum += sample16(s, t) * c[t];
    return std::clamp((sum + (1 << (kFirCoefficientBits - 1))) >> kFirCoefficientBits, -32768, 32767);
}
static_assert(kMaxFirTaps / 2 <= kSampleGuardFrames, "a filter reads within the guard frames");

struct CubicKind {
    static constexpr bool kReadsAcrossLoops = true;
    struct Kernel {
        explicit Kernel(uint32_t) {}
        FirTable table = cubicTable();  // a copy: its fields stay in registers
    };
    template <typename T>
    static int32_t value(const Kernel& k, const T* data, int32_t i, uint32_t frac) {
        return firValue(k.table, data, i, frac);
    }
};

// The table follows the step: above 1, more taps and a cutoff below the output's half rate.
struct SincKind {
    static constexpr bool kReadsAcrossLoops = true;
    struct Kernel {
        explicit Kernel(uint32_t step) : table(sincTable(step)) {}
        FirTable table;  // a copy: its fields stay in registers
    };
    template <typename T>
    static int32_t value(const Kernel& k, const T* data, int32_t i, uint32_t frac) {
        return firValue(k.table, data, i, frac);
    }
};

// Left and right gain factors of a panning: both full (128) near the centre, one falling
// to 0 toward the opposite side.
inline int32_t leftFactor(int32_t panning) { return std::min(255 - panning, 128); }
inline int32_t rightFactor(int32_t panning) { return std::min(panning, 128); }

// round(65536 x sqrt(n / 256)) = round(sqrt(2^24 x n)) for n = 0..256: the square-root
// pan law's side factors, computed in integers at compile time.
constexpr std::array<int32_t, 257> makeSquareRootPanLaw() {
    std::array<int32_t, 257> t{};
    for (int64_t n = 0; n <= 256; ++n) {
        const int64_t x = n << 24;
        int64_t r = 0;  // floor(sqrt(x)), one bit at a time
        for (int64_t bit = int64_t{1} << 16; bit != 0; bit >>= 1)
            if ((r + bit) * (r + bit) <= x) r += bit;
        t[static_cast<size_t>(n)] = static_cast<int32_t>(x - r * r > r ? r + 1 : r);
    }
    return t;
}
inline constexpr std::array<int32_t, 257> kSquareRootPanLaw = makeSquareRootPanLaw();

// Target gains. Volumes above 512 (more than the engine's 508; 1024 under the linear pan
// law, whose factors are half as large) and pannings outside 0..255 are limited so that a
// sample times a gain always fits 32 bits.
struct Gains {
    int32_t left;
    int32_t right;
};
inline Gains rawGains(const Voice& v) {
    int32_t panning = std::clamp(v.panning, 0, 255);
    if (v.flags & kVoicePanLinear) {
        const int32_t volume = std::clamp(v.volume, 0, 1024);
        // 0..128 to the right, the rest to the left: 64 each at the centre.
        const int32_t right = (panning + 1) >> 1;
        const int32_t left = 128 - right;
        return {left * volume, ((v.flags & kVoiceSurround) ? -right : right) * volume};
    }
    const int32_t volume = std::clamp(v.volume, 0, 512);
    if (v.flags & kVoicePanSquareRoot) {
        return {(kSquareRootPanLaw[static_cast<size_t>(256 - panning)] * volume) >> 9,
                (kSquareRootPanLaw[static_cast<size_t>(panning)] * volume) >> 9};
    }
    return {leftFactor(panning) * volume, rightFactor(panning) * volume};
}
inline Gains rampedTargets(const Voice& v) {
    Gains g = rawGains(v);
    return {(g.left >> 5) << 4, (g.right >> 5) << 4};
}
inline Gains plainTargets(const Voice& v) {
    Gains g = rawGains(v);
    return {g.left >> 1, g.right >> 1};
}

// A gliding gain lands on its target once what is left is at most a 32nd of the target, or
// this much (about 48 dB below a full-scale voice's 65536) on the way to silence.
constexpr int32_t kGlideLandingGain = 256;

// The share of the way to its target a gliding voice goes in a call of `frames`:
// 1 - exp(-frames / glideFrames). Made once per call for the voices that share a glide.
class GlideShare {
public:
    explicit GlideShare(int frames) : frames_(frames) {}
    double of(int32_t glideFrames) {
        if (glideFrames != glideFrames_) {
            glideFrames_ = glideFrames;
            share_ = 1.0 - std::exp(-static_cast<double>(frames_) / glideFrames);
        }
        return share_;
    }

private:
    int frames_;
    int32_t glideFrames_ = 0;
    double share_ = 0.0;
};

// The gains a gliding voice (Voice::glideFrames above 0) reaches at the end of a call: the
// share of the way from its gains to `target`.
inline Gains glidedGains(const Voice& v, Gains target, double share) {
    auto glide = [share](int32_t from, int32_t to) {
        const auto end = static_cast<int32_t>(from + std::lround((to - from) * share));
        return std::abs(to - end) <= std::max(std::abs(to) / 32, kGlideLandingGain) ? to : end;
    };
    return {glide(v.volumeLeft, target.left), glide(v.volumeRight, target.right)};
}

// Adds one frame's value into the stereo accumulators at the current gains and moves the
// gains one frame along their ramps: the frame-at-a-time step every loop here shares.
// Filtered values come at half scale and take Shift = kFilteredGainShift.
template <bool Ramp, int Shift = 15>
inline void addFrame(int32_t* __restrict& out, int32_t value, int32_t& left, int32_t& right, int32_t rampLeft,
                     int32_t rampRight) {
    out[0] += (value * left) >> Shift;
    out[1] += (value * right) >> Shift;
    if constexpr (Ramp) {
        left += rampLeft;
        right += rampRight;
    }
    out += 2;
}

// Moves the pending sound into the voice; step, volume, panning and gains stay. A filtered
// sound brings its filter settings (the old sound faded out through its own) and starts
// from a clear history.
inline void switchInPending(Voice& v, const Voice& pending) {
    v.data = pending.data;
    v.loopEnd = pending.loopEnd;
    v.loopStart = pending.loopStart;
    v.position = pending.position;
    v.positionFrac = pending.positionFrac;
    v.flags = pending.flags & ~kStateBits;
    if (pending.flags & kVoiceFiltered) {
        v.filter.cutoff = pending.filter.cutoff;
        v.filter.resonance = pending.filter.resonance;
    }
    clearFilterHistory(v.filter);
}

// Impulse Tracker's ping-pong turn (kVoicePingPongExact): the loop [S, E) is walked as
// if it were unrolled into S, S+1, ..., E-1 followed by E-1, E-2, ..., S+1, whose cycle
// lasts 2(E - S) - 1 frames; the turns are mirrors at E - 1/2 and at S, and a step that
// passes one carries on, fraction and all, in the other direction. So the loop keeps its
// exact length at any pitch (the plain turn drops the step's overshoot at every end). The
// position is folded into the cycle with one division, however far past the ends a large
// step went. Returns whether the voice now moves backward.
inline bool turnExactly(int32_t& position, uint32_t& frac, bool backward, int32_t loopStart, int32_t loopEnd) {
    const int64_t start = int64_t{loopStart} << 16;
    const int64_t cycle = ((int64_t{loopEnd} - loopStart) * 2 - 1) << 16;  // 2L - 1 frames
    const int64_t half = cycle / 2;                                          // L - 1/2 frames
    const int64_t p = (int64_t{position} << 16) + frac;
    int64_t u = backward ? cycle - (p - start) : p - start;  // the place in the unrolled cycle
    u %= cycle;
    if (u < 0) u += cycle;
    bool back = u >= half;
    int64_t q = back ? start + cycle - u : start + u;
    // Just past the mirror at E - 1/2 the voice is taken as still moving forward in the
    // last half frame before it (the same place in the cycle), as a step that ends there
    // after turning at S leaves it: the turn at E follows with the next step.
    const int64_t end = int64_t{loopEnd} << 16;
    if (back && q > end - 0x10000) {
        q = 2 * end - 0x10000 - q;
        back = false;
    }
    position = static_cast<int32_t>(q >> 16);
    frac = static_cast<uint32_t>(q & 0xFFFF);
    return back;
}

// Unfiltered runs take this empty stand-in for the filter's steps, which does nothing.
struct NoFilter {
    explicit NoFilter(const VoiceFilter&) {}
    void store(VoiceFilter&) const {}
};
template <bool Filter>
using FilterOf = std::conditional_t<Filter, FilterSteps, NoFilter>;

// Brings an active voice into a state the routines can play without reading outside its
// sample, whatever was written into it. For the voices the replay engine writes this
// changes nothing (apart from a forward loop started exactly at its end, which wraps to
// the loop start one frame early: the guard samples there are the same values). Returns
// false when the voice has nothing to play (it is then inactive).
bool makePlayable(Voice& v) {
    if (!v.data || v.loopEnd <= 0) {
        v.flags &= ~kVoiceActive;
        return false;
    }
    uint32_t mode = v.flags & kVoiceLoopMask;
    if (v.loopStart < 0 || v.loopStart >= v.loopEnd) {
        v.flags &= ~kVoiceLoopMask;  // a loop without samples plays once
        v.loopStart = 0;
        mode = 0;
    }
    if (static_cast<uint32_t>(v.positionFrac) > 0xFFFF) v.positionFrac &= 0xFFFF;
    if (v.position < 0) {
        v.position = 0;
        v.positionFrac = 0;
    }
    if (v.position >= v.loopEnd) {
        if (mode == 0) {
            v.flags &= ~kVoiceActive;
            return false;
        }
        if (mode == 1) {
            int64_t length = int64_t{v.loopEnd} - v.loopStart;
            v.position = static_cast<int32_t>(v.loopStart + (int64_t{v.position} - v.loopStart) % length);
        } else {
            v.position = v.loopEnd - 1;
            v.positionFrac = 0;
            v.flags |= kVoiceBackward;
        }
    }
    if ((v.flags & kVoiceBackward) && v.position < v.loopStart) {
        v.position = v.loopStart;
        v.positionFrac = 0;
        v.flags &= ~kVoiceBackward;
    }
    // A frequency below zero (a pitch envelope pulling under 0 Hz) holds the sample still,
    // as a frequency of 0 does; absurdly large steps are limited.
    if (v.step < 0) v.step = 0;
    if (v.step > kMaxStep) v.step = kMaxStep;
    // The run lengths rely on the reciprocal matching the step.
    uint32_t step = static_cast<uint32_t>(v.step);
    if (step == 0) {
        v.stepReciprocal = 0;
    } else {
        uint64_t r = v.stepReciprocal;
        if (r * step > 0xFFFFFFFFu || (r + 1) * step <= 0xFFFFFFFFu) v.stepReciprocal = 0xFFFFFFFFu / step;
    }
    return true;
}

#if defined(__SSE2__)
// The run loop four frames at a time; returns the frames it mixed (a multiple of four).
// Gives exactly the scalar loop's sums. The interpolation is rewritten as
// s0 x (4096 - f) + s1 x f, the same integer as s0 x 4096 + f x (s1 - s0), so that one
// multiply-add of 16-bit pairs yields four interpolated values at once.
//
// Reads only the samples (base[i], and base[i + 1] when interpolating) that the scalar
// loop reads.
inline __m128i pairAt(const int16_t* base, int32_t i) {
    int32_t pair;  // base[i] in the low half, base[i + 1] in the high half
    std::memcpy(&pair, base + i, sizeof pair);
    return _mm_cvtsi32_si128(pair);
}
inline uint32_t pairAt(const int8_t* base, int32_t i) {
    uint16_t pair;
    std::memcpy(&pair, base + i, sizeof pair);
    return pair;
}

// The 16-bit sample pairs of four frames, as 32-bit lanes (first sample in the low half).
inline __m128i samplePairs(const int16_t* base, int32_t i0, int32_t i1, int32_t i2, int32_t i3) {
    __m128i lo = _mm_unpacklo_epi32(pairAt(base, i0), pairAt(base, i1));
    __m128i hi = _mm_unpacklo_epi32(pairAt(base, i2), pairAt(base, i3));
    return _mm_unpacklo_epi64(lo, hi);
}
inline __m128i samplePairs(const int8_t* base, int32_t i0, int32_t i1, int32_t i2, int32_t i3) {
    uint32_t lo = pairAt(base, i0) | pairAt(base, i1) << 16;
    uint32_t hi = pairAt(base, i2) | pairAt(base, i3) << 16;
    __m128i bytes = _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(lo)), _mm_cvtsi32_si128(static_cast<int>(hi)));
    // Each byte becomes the high byte of a 16-bit lane: the sample times 256.
    return _mm_unpacklo_epi8(_mm_setzero_si128(), bytes);
}

// The samples of four frames as 32-bit lanes, 8-bit ones times 256.
inline __m128i samples(const int16_t* base, int32_t i0, int32_t i1, int32_t i2, int32_t i3) {
    return _mm_setr_epi32(base[i0], base[i1], base[i2], base[i3]);
}
inline __m128i samples(const int8_t* base, int32_t i0, int32_t i1, int32_t i2, int32_t i3) {
    return _mm_slli_epi32(_mm_setr_epi32(base[i0], base[i1], base[i2], base[i3]), 8);
}

// Low 32 bits of the lane-wise product, from two 32 x 32 -> 64-bit multiplies. (SSE4.1's
// single multiply measured slower on the machines this was tuned on.)
inline __m128i multiplyLow32(__m128i a, __m128i b) {
    __m128i even = _mm_mul_epu32(a, b);
    __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), _mm_srli_epi64(b, 32));
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
}

// The values of four frames for each kind: positions a0..a3 are 16.16 from base, and
// `position` holds them as lanes.
template <typename T>
inline __m128i fourValues(const NoneKind::Kernel&, const T* base, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                          __m128i) {
    return samples(base, static_cast<int32_t>(a0) >> 16, static_cast<int32_t>(a1) >> 16, static_cast<int32_t>(a2) >> 16,
                   static_cast<int32_t>(a3) >> 16);
}

template <typename T>
inline __m128i fourValues(const LinearKind::Kernel&, const T* base, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                          __m128i position) {
    // Weights (4096 - f, f) with f the top 12 bits of each frame's fraction.
    const __m128i f = _mm_srli_epi32(_mm_slli_epi32(position, 16), 20);
    const __m128i weights = _mm_or_si128(_mm_sub_epi32(_mm_set1_epi32(4096), f), _mm_slli_epi32(f, 16));
    const __m128i pairs = samplePairs(base, static_cast<int32_t>(a0) >> 16, static_cast<int32_t>(a1) >> 16,
                                      static_cast<int32_t>(a2) >> 16, static_cast<int32_t>(a3) >> 16);
    return _mm_srai_epi32(_mm_madd_epi16(pairs, weights), 12);
}

// A filter kind's frames as 16-bit lanes (8-bit ones times 256): 8 from p, or 4 in the low
// half.
inline __m128i eightFrames(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline __m128i eightFrames(const int8_t* p) {
    return _mm_unpacklo_epi8(_mm_setzero_si128(), _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}
inline __m128i fourFrames(const int16_t* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i fourFrames(const int8_t* p) {
    int32_t bytes;
    std::memcpy(&bytes, p, sizeof bytes);
    return _mm_unpacklo_epi8(_mm_setzero_si128(), _mm_cvtsi32_si128(bytes));
}

// The rounding, shift and 16-bit limit of firValue on four sums.
inline __m128i firFinish(__m128i sums) {
    const __m128i v = _mm_srai_epi32(_mm_add_epi32(sums, _mm_set1_epi32(1 << (kFirCoefficientBits - 1))),
                                     kFirCoefficientBits);
    const __m128i packed = _mm_packs_epi32(v, v);
    return _mm_srai_epi32(_mm_unpacklo_epi16(packed, packed), 16);
}

// The products of one frame's taps with its row, summed in pairs: four partial sums.
template <typename T>
[[gnu::always_inline]] inline __m128i firPartials(const FirTable& t, const T* base, uint32_t a) {
    const T* s = base + (static_cast<int32_t>(a) >> 16) - t.before;
    const int16_t* c = t.coefficients + static_cast<size_t>((a & 0xFFFF) >> t.phaseShift) * t.taps;
    __m128i sum = _mm_madd_epi16(eightFrames(s), _mm_loadu_si128(reinterpret_cast<const __m128i*>(c)));
    if (t.taps == 8) [[likely]]
        return sum;
    for (int k = 8; k < t.taps; k += 8)
        sum = _mm_add_epi32(sum, _mm_madd_epi16(eightFrames(s + k), _mm_loadu_si128(reinterpret_cast<const __m128i*>(c + k))));
    return sum;
}

// Sinc: each frame's partial sums, then the four frames' totals side by side.
template <typename T>
inline __m128i fourValues(const SincKind::Kernel& k, const T* base, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                          __m128i) {
    const __m128i p0 = firPartials(k.table, base, a0), p1 = firPartials(k.table, base, a1),
                  p2 = firPartials(k.table, base, a2), p3 = firPartials(k.table, base, a3);
    const __m128i s01 = _mm_add_epi32(_mm_unpacklo_epi32(p0, p1), _mm_unpackhi_epi32(p0, p1));
    const __m128i s23 = _mm_add_epi32(_mm_unpacklo_epi32(p2, p3), _mm_unpackhi_epi32(p2, p3));
    return firFinish(_mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23)));
}

// Cubic: two frames of 4 taps per multiply-add.
template <typename T>
inline __m128i cubicPair(const FirTable& t, const T* base, uint32_t a, uint32_t b) {
    const auto frames = [&](uint32_t x) { return fourFrames(base + (static_cast<int32_t>(x) >> 16) - 1); };
    const auto row = [&](uint32_t x) {
        return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(t.coefficients + static_cast<size_t>((x & 0xFFFF) >> t.phaseShift) * 4));
    };
    return _mm_madd_epi16(_mm_unpacklo_epi64(frames(a), frames(b)), _mm_unpacklo_epi64(row(a), row(b)));
}
template <typename T>
inline __m128i fourValues(const CubicKind::Kernel& k, const T* base, uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3,
                          __m128i) {
    const __m128 x = _mm_castsi128_ps(cubicPair(k.table, base, a0, a1));
    const __m128 y = _mm_castsi128_ps(cubicPair(k.table, base, a2, a3));
    const __m128i even = _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i odd = _mm_castps_si128(_mm_shuffle_ps(x, y, _MM_SHUFFLE(3, 1, 3, 1)));
    return firFinish(_mm_add_epi32(even, odd));
}

// The sample values of a run, four frames at a time.
template <typename T, typename Kind>
class BlockReader {
public:
    BlockReader(const typename Kind::Kernel& kernel, const T* base, uint32_t acc, uint32_t step)
        : kernel_(kernel),
          base_(base),
          acc_(acc),
          step_(step),
          step2_(step * 2),
          step3_(step * 3),
          step4_(step * 4),
          position_(_mm_setr_epi32(static_cast<int>(acc), static_cast<int>(acc + step), static_cast<int>(acc + step * 2),
                                   static_cast<int>(acc + step * 3))),
          positionStep_(_mm_set1_epi32(static_cast<int>(step * 4))) {}

    // The values of the next four frames, as 32-bit lanes.
    [[gnu::always_inline]] __m128i next() {
        const uint32_t acc = acc_;
        acc_ += step4_;
        const __m128i values = fourValues(kernel_, base_, acc, acc + step_, acc + step2_, acc + step3_, position_);
        position_ = _mm_add_epi32(position_, positionStep_);
        return values;
    }
    uint32_t acc() const { return acc_; }

private:
    const typename Kind::Kernel kernel_;
    const T* base_;
    uint32_t acc_, step_, step2_, step3_, step4_;
    __m128i position_;
    const __m128i positionStep_;
};

// Adds four frames' values at a time into the accumulators, times the gains (which a ramp
// moves on by one step per frame); Shift as addFrame has it.
template <bool Ramp, int Shift = 15>
class BlockAdder {
public:
    BlockAdder(int32_t left, int32_t right, int32_t rampLeft, int32_t rampRight)
        : gainLo_(gain(left, right, rampLeft, rampRight, 0)),
          gainHi_(gain(left, right, rampLeft, rampRight, 2)),
          gainStep_(_mm_setr_epi32(static_cast<int>(u(rampLeft) * 4), static_cast<int>(u(rampRight) * 4),
                                   static_cast<int>(u(rampLeft) * 4), static_cast<int>(u(rampRight) * 4))) {}

    void add(int32_t* out, __m128i values) {
        __m128i lo = _mm_srai_epi32(multiplyLow32(_mm_unpacklo_epi32(values, values), gainLo_), Shift);
        __m128i hi = _mm_srai_epi32(multiplyLow32(_mm_unpackhi_epi32(values, values), gainHi_), Shift);
        __m128i* o = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(o, _mm_add_epi32(_mm_loadu_si128(o), lo));
        _mm_storeu_si128(o + 1, _mm_add_epi32(_mm_loadu_si128(o + 1), hi));
        if constexpr (Ramp) {
            gainLo_ = _mm_add_epi32(gainLo_, gainStep_);
            gainHi_ = _mm_add_epi32(gainHi_, gainStep_);
        }
    }

private:
    static uint32_t u(int32_t x) { return static_cast<uint32_t>(x); }
    // Gains for the frames [k k+1] of a block, left and right interleaved as the
    // accumulators are.
    static __m128i gain(int32_t left, int32_t right, int32_t rampLeft, int32_t rampRight, int k) {
        return _mm_setr_epi32(static_cast<int>(u(left) + u(rampLeft) * u(k)), static_cast<int>(u(right) + u(rampRight) * u(k)),
                              static_cast<int>(u(left) + u(rampLeft) * u(k + 1)),
                              static_cast<int>(u(right) + u(rampRight) * u(k + 1)));
    }
    __m128i gainLo_;
    __m128i gainHi_;
    const __m128i gainStep_;
};

// The filter's whole blocks on vectors, from a FilterSteps at the start of a block: each
// output with the operations its single step takes, the pairs of outputs that take the same
// operations sharing a vector. store() writes the history back after the last block.
class FilterBlocks {
public:
    static constexpr int kPairs = kFilterBlock / 2;

    explicit FilterBlocks(const FilterSteps& f)
        : a_(f.a), b_(f.b), c_(f.c), last_(_mm_setr_pd(f.y2, f.y1)), xBefore_(f.xBefore), xLast_(f.xLast) {
        for (int k = 0; k < kPairs; ++k) {
            g1_[k] = _mm_loadu_pd(f.g1 + 2 * k);
            g2_[k] = _mm_loadu_pd(f.g2 + 2 * k);
        }
    }

    // The outputs of the block with the inputs in[0..kFilterBlock-1], in pairs.
    void run(const double* in, __m128d* y) {
        // The block's response from silence: its first two steps, then the full recursion.
        alignas(16) double x[kFilterBlock];
        x[0] = a_ * in[0];
        x[1] = a_ * in[1] + b_ * x[0];
        for (int k = 2; k < kFilterBlock; ++k) x[k] = a_ * in[k] + c_ * x[k - 2] + b_ * x[k - 1];
        xBefore_ = x[kFilterBlock - 2];
        xLast_ = x[kFilterBlock - 1];
        const __m128d older = _mm_unpacklo_pd(last_, last_), newer = _mm_unpackhi_pd(last_, last_);
        for (int k = 0; k < kPairs; ++k)
            y[k] = _mm_add_pd(_mm_load_pd(x + 2 * k), _mm_add_pd(_mm_mul_pd(g1_[k], newer), _mm_mul_pd(g2_[k], older)));
        last_ = y[kPairs - 1];
    }

    void store(FilterSteps& f) const {
        f.y2 = f.penultimate = _mm_cvtsd_f64(last_);
        f.y1 = _mm_cvtsd_f64(_mm_unpackhi_pd(last_, last_));
        f.xBefore = xBefore_;
        f.xLast = xLast_;
    }

private:
    double a_, b_, c_;
    __m128d g1_[kPairs], g2_[kPairs];
    __m128d last_;  // the two outputs before the block: y[s-2] low, y[s-1] high
    double xBefore_, xLast_;
};

// Four filter outputs at half scale, limited and rounded as FilterSteps::limit has it (the
// maximum yields the lower limit for anything that is not a number), as 32-bit lanes.
inline __m128i limitFour(__m128d y01, __m128d y23) {
    const __m128d half = _mm_set1_pd(0.5), lowest = _mm_set1_pd(-32768.0), highest = _mm_set1_pd(32767.0);
    y01 = _mm_min_pd(_mm_max_pd(_mm_mul_pd(y01, half), lowest), highest);
    y23 = _mm_min_pd(_mm_max_pd(_mm_mul_pd(y23, half), lowest), highest);
    return _mm_unpacklo_epi64(_mm_cvtpd_epi32(y01), _mm_cvtpd_epi32(y23));
}

// The filter over `count` inputs in place: single steps up to the start of a block, then
// whole blocks, then single steps again.
inline void filterBuffer(FilterSteps& f, double* p, int count) {
    int i = 0;
    for (; i < count && f.phase != 0; ++i) p[i] = f.next(p[i]);
    if (count - i >= kFilterBlock) {
        FilterBlocks blocks(f);
        for (; count - i >= kFilterBlock; i += kFilterBlock) {
            __m128d y[FilterBlocks::kPairs];
            blocks.run(p + i, y);
            for (int k = 0; k < FilterBlocks::kPairs; ++k) _mm_storeu_pd(p + i + 2 * k, y[k]);
        }
        blocks.store(f);
    }
    for (; i < count; ++i) p[i] = f.next(p[i]);
}

// Mixes the whole blocks of four frames of a run; returns the frames it mixed.
//
// A filtered run goes in chunks of up to kFilterChunk frames and three passes over each:
// the sample values into a small buffer (as doubles), the filter's recursion over the
// buffer, then the limit, the conversion and the gains from the buffer. The recursion's loop
// then has the registers to itself and does nothing but multiply and add; the vector passes
// do the rest two or four frames at a time, with the same operations as the frame loop.
constexpr int kFilterChunk = 128;

template <typename T, typename Kind, bool Ramp, bool Filter>
int mixBlocks(int32_t* out, const typename Kind::Kernel& kernel, const T* base, uint32_t& acc, uint32_t step,
              int32_t& left, int32_t& right, int32_t rampLeft, int32_t rampRight, FilterOf<Filter>& filter, int count) {
    const int blocks = count / 4;
    if (blocks == 0) return 0;
    BlockReader<T, Kind> reader(kernel, base, acc, step);
    BlockAdder<Ramp, Filter ? kFilteredGainShift : 15> adder(left, right, rampLeft, rampRight);
    if constexpr (Filter) {
        alignas(16) double buffer[kFilterChunk];
        for (int done = 0; done < blocks;) {
            const int n = std::min(blocks - done, kFilterChunk / 4);
            for (int b = 0; b < n; ++b) {
                __m128i values = reader.next();
                _mm_store_pd(buffer + 4 * b, _mm_cvtepi32_pd(values));
                _mm_store_pd(buffer + 4 * b + 2, _mm_cvtepi32_pd(_mm_unpackhi_epi64(values, values)));
            }
            filterBuffer(filter, buffer, 4 * n);
            for (int b = 0; b < n; ++b) {
                adder.add(out, limitFour(_mm_load_pd(buffer + 4 * b), _mm_load_pd(buffer + 4 * b + 2)));
                out += 8;
            }
            done += n;
        }
    } else {
        (void)filter;
        for (int b = 0; b < blocks; ++b) {
            adder.add(out, reader.next());
            out += 8;
        }
    }
    acc = reader.acc();
    if constexpr (Ramp) {
        auto u = [](int32_t x) { return static_cast<uint32_t>(x); };
        left = static_cast<int32_t>(u(left) + u(rampLeft) * u(4 * blocks));
        right = static_cast<int32_t>(u(right) + u(rampRight) * u(4 * blocks));
    }
    return 4 * blocks;
}
#endif

// Run loop: mixes count frames without testing any loop bound; the caller has made sure
// the run stays inside the sample. The values are read from `frames`, which holds the
// frame of index `origin` first: the voice's sample data (origin 0) or a seam (below).
template <typename T, typename Kind, bool Ramp, bool Filter>
void mixRun(int32_t* __restrict out, Voice& v, int count, const T* frames, int64_t origin) {
    int32_t s = (v.flags & kVoiceBackward) ? -v.step : v.step;
    const int32_t p0 = v.position;
    const uint32_t f0 = static_cast<uint32_t>(v.positionFrac);

    // Advance the stored position by the whole run first.
    uint32_t d = static_cast<uint32_t>(count) * static_cast<uint32_t>(s);
    uint32_t frac = f0 + (d & 0xFFFF);
    v.position = p0 + (static_cast<int32_t>(d) >> 16) + static_cast<int32_t>(frac >> 16);
    v.positionFrac = static_cast<int32_t>(frac & 0xFFFF);

    int32_t left = v.volumeLeft;
    int32_t right = v.volumeRight;
    const int32_t rampLeft = v.rampLeft;
    const int32_t rampRight = v.rampRight;
    // Silent: the position only. A filter keeps running, so that its state follows the
    // sample when the voice becomes audible again.
    if constexpr (!Filter) {
        int32_t audible = left | right;
        if constexpr (Ramp) audible |= rampLeft | rampRight;
        if (audible == 0) return;
    }
    FilterOf<Filter> filter(v.filter);

    const T* base = frames + (p0 - origin);
    uint32_t acc = f0;
    const typename Kind::Kernel kernel(static_cast<uint32_t>(v.step));
#if defined(__SSE2__)
    const int done = mixBlocks<T, Kind, Ramp, Filter>(out, kernel, base, acc, static_cast<uint32_t>(s), left, right,
                                                      rampLeft, rampRight, filter, count);
    out += 2 * done;
    count -= done;
#endif
    for (int k = 0; k < count; ++k) {
        int32_t value = Kind::value(kernel, base, static_cast<int32_t>(acc) >> 16, acc & 0xFFFF);
        if constexpr (Filter) value = filter.step(value);
        addFrame<Ramp, Filter ? kFilteredGainShift : 15>(out, value, left, right, rampLeft, rampRight);
        acc += static_cast<uint32_t>(s);
    }
    filter.store(v.filter);
    if constexpr (Ramp) {
        v.volumeLeft = left;
        v.volumeRight = right;
    }
}

// The frame a looping voice hears at index p, also outside its loop: past the loop's end
// the loop goes on from its start (forward) or backward (ping-pong, mirrored at the end's
// last half frame and at the start frame, as the turns go); before its start the same once
// the voice has gone round (`looped`), the stored frames (with their guard) before that.
template <typename T>
T heardFrame(const Voice& v, const T* data, int64_t p, bool looped) {
    const int64_t start = v.loopStart, end = v.loopEnd, length = end - start;
    const uint32_t mode = v.flags & kVoiceLoopMask;
    if (mode == 0 || length <= 0 || (p >= start && p < end) || (p < start && !looped)) {
        const int64_t guard = kSampleGuardFrames;
        return p >= -guard && p < end + guard ? data[p] : T{0};
    }
    if (mode == 1) {
        // Mostly a frame or a few past an end: one step back into the loop.
        if (p >= end && p - length < end) return data[p - length];
        if (p < start && p + length >= start) return data[p + length];
        return data[start + ((p - start) % length + length) % length];
    }
    const int64_t cycle = 2 * length - 1;
    const int64_t u = ((p - start) % cycle + cycle) % cycle;
    return data[start + (u < length ? u : cycle - u)];
}

// A seam: the frames a voice hears around one end of its loop, as a filter kind reads them
// at positions near it (the taps of a position reach past the end): `taps` frames on either
// side of the end.
template <typename T>
struct Seam {
    Seam(const Voice& v, const T* data, int64_t at, bool looped, int taps) : origin(at - taps) {
        for (int j = 0; j < 2 * taps; ++j) frames[j] = heardFrame(v, data, origin + j, looped);
    }
    T frames[2 * kMaxFirTaps];
    int64_t origin;
};

// Frames, from the voice's position on, until it crosses index `bound`: to or above it
// (forward), below it (backward).
inline int64_t framesUntil(const Voice& v, int64_t bound, bool backward) {
    const int64_t position = (int64_t{v.position} << 16) + v.positionFrac;
    const int64_t b = bound << 16;
    const int64_t step = v.step;
    if (step <= 0) return INT64_MAX;
    if (backward) return position < b ? 0 : (position - b) / step + 1;
    return position >= b ? 0 : (b - position + step - 1) / step;
}

// Mixes count frames of a run (as mixRun), taking the values of positions whose taps reach
// past a loop end from a seam: near the loop's end always, near its start once the voice
// has gone round. Kinds that read no further than the guard frames read the sample data.
template <typename T, typename Kind, bool Ramp, bool Filter>
void mixSpan(int32_t* out, Voice& v, int count) {
    const T* data = static_cast<const T*>(v.data);
    if constexpr (!Kind::kReadsAcrossLoops) {
        mixRun<T, Kind, Ramp, Filter>(out, v, count, data, 0);
    } else {
        if ((v.flags & kVoiceLoopMask) == 0) {
            mixRun<T, Kind, Ramp, Filter>(out, v, count, data, 0);
            return;
        }
        const typename Kind::Kernel kernel(static_cast<uint32_t>(v.step));
        const int64_t before = kernel.table.before, after = kernel.table.taps - 1 - kernel.table.before;
        const bool looped = (v.flags & kVoiceLooped) != 0;
        const bool backward = (v.flags & kVoiceBackward) != 0;
        // Positions from endZone on read the end's seam; below startZone the start's.
        const int64_t endZone = int64_t{v.loopEnd} - after;
        const int64_t startZone = looped ? int64_t{v.loopStart} + before : INT64_MIN;
        while (count > 0) {
            const int64_t i = v.position;
            // The zone the position is in and the frames until it leaves it.
            enum { Start, Inside, End } zone = Inside;
            int64_t n;
            if (i >= endZone) {
                zone = End;
                n = backward ? framesUntil(v, endZone, true) : count;
            } else if (i < startZone && i >= v.loopStart) {
                zone = Start;
                n = backward ? count : framesUntil(v, startZone, false);
            } else {
                n = backward ? framesUntil(v, std::max<int64_t>(startZone, v.loopStart), true)
                             : framesUntil(v, endZone, false);
            }
            n = std::clamp<int64_t>(n, 1, count);
            if (zone == Inside) {
                mixRun<T, Kind, Ramp, Filter>(out, v, static_cast<int>(n), data, 0);
            } else {
                const Seam<T> seam(v, data, zone == End ? v.loopEnd : v.loopStart, looped, kernel.table.taps);
                mixRun<T, Kind, Ramp, Filter>(out, v, static_cast<int>(n), seam.frames, seam.origin);
            }
            count -= static_cast<int>(n);
            out += 2 * n;
        }
    }
}

// The walk through a short loop: the value at the position, then a step with a loop test,
// for one frame (next) or several (each, fill). For a sample without a
// loop the walk stops after the frame at which it ran out (playing() is then false). Works
// on locals; store() writes the position, direction and flags (inactive once the walk
// stopped) back into the voice.
//
// The position is kept as one 16.16 number counted from the loop start, and the step
// carries the direction, so that a frame takes one add and one unsigned compare. A position
// outside [loop start, loop end) in either direction takes the turn code, which then
// checks the bound that applies to the direction (a voice playing forward into the loop
// from before its start only looks).
template <typename T, typename Kind>
class LoopWalker {
public:
    explicit LoopWalker(const Voice& v)
        : kernel_(static_cast<uint32_t>(v.step)),
          base_(static_cast<const T*>(v.data) + v.loopStart),
          flags_(v.flags),
          mode_(v.flags & kVoiceLoopMask),
          exact_(mode_ == 2 && (v.flags & kVoicePingPongExact)),
          loopStart_(v.loopStart),
          loopEnd_(v.loopEnd),
          step_(v.step),
          span_(static_cast<uint64_t>(int64_t{v.loopEnd} - v.loopStart) << 16) {
        setPosition(v.position, static_cast<uint32_t>(v.positionFrac),
                    mode_ == 3 || (mode_ == 2 && (v.flags & kVoiceBackward)));
        if constexpr (Kind::kReadsAcrossLoops) {
            voice_ = &v;
            if (v.position >= loopStart_ - kMaxFirTaps / 2) copyLoop();
        }
    }

    bool playing() const { return playing_; }

    // The value at the position; then one frame on.
    [[gnu::always_inline]] int32_t next() {
        const int32_t value = valueAt(kernel_, base_, q_);
        q_ += s_;
        if (static_cast<uint64_t>(q_) >= span_) [[unlikely]]
            turn();
        return value;
    }

    // Hands `emit` the values of up to `count` frames; returns how many: fewer only when a
    // sample without a loop ran out. The frame loop works on locals only (the stores `emit`
    // makes would otherwise make the compiler reload the walk's state every frame).
    template <typename Emit>
    [[gnu::always_inline]] int each(int count, Emit&& emit) {
        if (!playing_) return 0;  // a sample that ran out in an earlier block
        const T* base = base_;
        const uint64_t span = span_;
        int64_t q = q_, s = s_;
        int k = 0;
#pragma GCC unroll 4
        for (; k < count;) {
            emit(valueAt(kernel_, base, q));
            ++k;
            q += s;
            if (static_cast<uint64_t>(q) >= span) [[unlikely]] {
                q_ = q;
                turn();
                q = q_;
                s = s_;
                base = base_;
                if (!playing_) break;
            }
        }
        q_ = q;
        return k;
    }

    // Up to `count` values into `values`, as each.
    [[gnu::always_inline]] int fill(double* __restrict values, int count) {
        int k = 0;
        return each(count, [&](int32_t value) { values[k++] = value; });
    }

    void store(Voice& v) const {
        const int64_t p = q_ + (int64_t{loopStart_} << 16);
        v.position = static_cast<int32_t>(p >> 16);
        v.positionFrac = static_cast<int32_t>(p & 0xFFFF);
        const uint32_t flags = playing_ ? flags_ : (flags_ & ~kVoiceActive);
        v.flags = backward_ ? (flags | kVoiceBackward) : (flags & ~kVoiceBackward);
    }

private:
    static int32_t valueAt(const typename Kind::Kernel& kernel, const T* base, int64_t q) {
        return Kind::value(kernel, base + (q >> 16), 0, static_cast<uint32_t>(q) & 0xFFFF);
    }
    void setPosition(int32_t position, uint32_t frac, bool backward) {
        q_ = (int64_t{position} - loopStart_) * 0x10000 + frac;
        backward_ = backward;
        s_ = backward ? -int64_t{step_} : int64_t{step_};
    }

    // The loop rule at a position outside the loop.
    [[gnu::always_inline]] void turn() {
        const int64_t p = q_ + (int64_t{loopStart_} << 16);
        int32_t position = static_cast<int32_t>(p >> 16);
        uint32_t frac = static_cast<uint32_t>(p) & 0xFFFF;
        bool backward = backward_;
        if (!backward) {
            if constexpr (Kind::kReadsAcrossLoops) {
                if (base_ != buffer_.data() + kMaxFirTaps && position >= loopStart_ - kMaxFirTaps / 2) copyLoop();
            }
            if (position < loopEnd_) return;
            if (mode_ == 0) {
                playing_ = false;
                return;
            }
            if (mode_ == 1) {
                const int32_t length = loopEnd_ - loopStart_;
                if (int64_t{position} < 2 * int64_t{loopEnd_} - loopStart_)
                    position -= length;
                else
                    position = loopStart_;
            } else if (exact_) {
                backward = turnExactly(position, frac, false, loopStart_, loopEnd_);
            } else {
                backward = true;
                position = loopEnd_ - 1;
                frac = 0;
            }
        } else {
            if (position >= loopStart_) return;
            if (exact_) {
                backward = turnExactly(position, frac, true, loopStart_, loopEnd_);
            } else {
                backward = false;
                position = loopStart_;
                frac = 0;
            }
        }
        if constexpr (Kind::kReadsAcrossLoops) {
            if (!(flags_ & kVoiceLooped)) {
                flags_ |= kVoiceLooped;
                copyLoop();  // the frames before the start are now the loop's end
            }
        }
        setPosition(position, frac, backward);
    }

    // A loop that fits is walked in a copy with the frames the voice hears around its ends
    // (see heardFrame), so that the taps of a position near an end read what it plays
    // there. Made once the position is near enough the loop (the copy holds kMaxFirTaps
    // frames before its start), and again at its first turn; a loop of
    // more than kWalkFrames - 2 x kMaxFirTaps frames (it takes fewer than 8 frames only at
    // steps above 100) reads the stored frames.
    static constexpr int64_t kWalkFrames = 1024;
    void copyLoop() {
        const int64_t length = int64_t{loopEnd_} - loopStart_;
        if (mode_ == 0 || length + 2 * kMaxFirTaps > kWalkFrames) return;
        const Voice& v = *voice_;
        const T* data = static_cast<const T*>(v.data);
        const bool looped = (flags_ & kVoiceLooped) != 0;
        for (int64_t j = 0; j < length + 2 * kMaxFirTaps; ++j) {
            const int64_t p = loopStart_ - kMaxFirTaps + j;
            buffer_[static_cast<size_t>(j)] = p >= loopStart_ && p < loopEnd_ ? data[p] : heardFrame(v, data, p, looped);
        }
        base_ = buffer_.data() + kMaxFirTaps;
    }
    const Voice* voice_ = nullptr;
    const typename Kind::Kernel kernel_;
    std::array<T, Kind::kReadsAcrossLoops ? kWalkFrames : 1> buffer_;
    const T* base_;  // the sample from the loop start on
    int64_t q_;      // the position from the loop start, in 1/65536 samples
    int64_t s_;      // the step, negative backward
    uint32_t flags_;
    const uint32_t mode_;
    const bool exact_;
    bool backward_;
    bool playing_ = true;
    const int32_t loopStart_, loopEnd_;
    const int32_t step_;
    const uint64_t span_;  // the loop's length in 1/65536 samples
};

#if defined(__SSE2__)
// A short loop through the filter, four frames at a time once the filter is at the start
// of a block: the loop walk's four values, the filter's block on them, the limit and the
// gains, as the runs do it; single frames before the first block and after the last. The
// same outputs as one frame after another (see FilterBlocks and BlockAdder). One pass over
// the frames rather than a pass per stage: the filter's chain from one block to the next
// (a multiply and two adds) then runs alongside the walk of the next block.
template <typename T, typename Kind, bool Ramp>
void mixLoopingFiltered(int32_t* out, Voice& v, FilterSteps& filter, int32_t& left, int32_t& right, int32_t rampLeft,
                        int32_t rampRight, int count) {
    LoopWalker<T, Kind> walk(v);
    int k = 0;
    for (; k < count && filter.phase != 0 && walk.playing(); ++k)
        addFrame<Ramp, kFilteredGainShift>(out, filter.step(walk.next()), left, right, rampLeft, rampRight);
    if (count - k >= kFilterBlock && walk.playing()) {
        FilterBlocks blocks(filter);
        BlockAdder<Ramp, kFilteredGainShift> adder(left, right, rampLeft, rampRight);
        alignas(16) double in[kFilterBlock];
        int walked = 0;  // values in `in` not yet mixed: fewer than a block when the sample ran out
        const int first = k;
        while (count - k >= kFilterBlock) {
            walked = walk.fill(in, kFilterBlock);
            if (walked < kFilterBlock) break;
            walked = 0;
            __m128d y[FilterBlocks::kPairs];
            blocks.run(in, y);
            adder.add(out, limitFour(y[0], y[1]));
            out += 2 * kFilterBlock;
            k += kFilterBlock;
        }
        blocks.store(filter);
        if constexpr (Ramp) {
            auto u = [](int32_t x) { return static_cast<uint32_t>(x); };
            left = static_cast<int32_t>(u(left) + u(rampLeft) * u(k - first));
            right = static_cast<int32_t>(u(right) + u(rampRight) * u(k - first));
        }
        for (int j = 0; j < walked; ++j)
            addFrame<Ramp, kFilteredGainShift>(out, FilterSteps::limit(filter.next(in[j])), left, right, rampLeft,
                                               rampRight);
        k += walked;
    }
    for (; k < count && walk.playing(); ++k)
        addFrame<Ramp, kFilteredGainShift>(out, filter.step(walk.next()), left, right, rampLeft, rampRight);
    walk.store(v);
}
#endif

// Looping loop: mixes count frames with a loop test after every frame; used for loops that
// last fewer than 8 output frames.
template <typename T, typename Kind, bool Ramp, bool Filter>
void mixLooping(int32_t* __restrict out, Voice& v, int count) {
    int32_t left = v.volumeLeft;
    int32_t right = v.volumeRight;
    const int32_t rampLeft = v.rampLeft;
    const int32_t rampRight = v.rampRight;
    FilterOf<Filter> filter(v.filter);
#if defined(__SSE2__)
    if constexpr (Filter) {
        mixLoopingFiltered<T, Kind, Ramp>(out, v, filter, left, right, rampLeft, rampRight, count);
    } else
#endif
    {
        LoopWalker<T, Kind> walk(v);
        walk.each(count, [&](int32_t value) {
            if constexpr (Filter) value = filter.step(value);
            addFrame<Ramp, Filter ? kFilteredGainShift : 15>(out, value, left, right, rampLeft, rampRight);
        });
        walk.store(v);
    }
    filter.store(v.filter);
    if constexpr (Ramp) {
        v.volumeLeft = left;
        v.volumeRight = right;
    }
}

// Frames until the position reaches a boundary `distance` (16.16) away: the smallest n
// with n x step >= distance, found with one multiplication by the reciprocal. The
// reciprocal is truncated, so the estimate can fall a frame short of the boundary (the run
// would stop just before it and the wrap would then leave the loop); such an estimate is
// replaced by the exact quotient.
inline int64_t framesToBoundary(int64_t distance, uint32_t reciprocal, int32_t step) {
    if (distance <= 0) return 0;
    int64_t t = int64_t{static_cast<int32_t>(distance)} * static_cast<int32_t>(reciprocal);
    int64_t n = static_cast<int64_t>(((static_cast<uint64_t>(t) >> 16 & 0xFFFFFFFFu) + 0xFFFF) >> 16);
    if (n * step < distance || (n - 1) * step >= distance) n = (distance + step - 1) / step;
    return n;
}

template <typename T, typename Kind, bool Ramp, bool Filter>
void mixVoice(int32_t* out, Voice& v, int frames) {
    // Path choice: 16 x the frames one pass over the loop region takes.
    int32_t region16 = static_cast<int32_t>(static_cast<uint32_t>(v.loopEnd - v.loopStart) * 16u);
    int64_t product = int64_t{region16} * static_cast<int32_t>(v.stepReciprocal);
    int32_t passFrames16 = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(product) >> 16));
    if (passFrames16 < 128) {
        mixLooping<T, Kind, Ramp, Filter>(out, v, frames);
        return;
    }

    // Runs. A step of 0 always takes the path above, so here step >= 1.
    const int32_t step = v.step;
    int64_t maxRun = frames;
    if (maxRun * step > kMaxRunSpan) maxRun = std::max<int64_t>(1, kMaxRunSpan / step);
    int remaining = frames;
    while (remaining > 0) {
        int run = static_cast<int>(std::min<int64_t>(remaining, maxRun));
        bool backward = (v.flags & kVoiceBackward) != 0;
        int64_t distance = backward
                               ? ((int64_t{v.position} - v.loopStart) << 16) + v.positionFrac
                               : ((int64_t{v.loopEnd} - v.position) << 16) - v.positionFrac;
        int64_t n = run;
        bool ending = false;
        if (backward) {
            // The end position after the run, compared as the whole-sample index.
            int64_t end = v.position + ((int64_t{v.positionFrac} - int64_t{run} * step) >> 16);
            if (end <= v.loopStart) {
                n = framesToBoundary(distance, v.stepReciprocal, step);
                ending = n <= run;  // else the run ends above the loop start, not past it
                if (!ending) n = run;
            }
        } else {
            int64_t end = v.position + ((int64_t{v.positionFrac} + int64_t{run} * step) >> 16);
            if (end >= v.loopEnd) {
                n = framesToBoundary(distance, v.stepReciprocal, step);
                ending = true;
            }
        }
        mixSpan<T, Kind, Ramp, Filter>(out, v, static_cast<int>(n));
        remaining -= static_cast<int>(n);
        out += 2 * n;
        if (!ending) continue;
        if constexpr (Kind::kReadsAcrossLoops)
            if (v.flags & kVoiceLoopMask) v.flags |= kVoiceLooped;
        const bool exact = (v.flags & (kVoiceLoopMask | kVoicePingPongExact)) == (2 | kVoicePingPongExact);
        if (exact) {
            uint32_t frac = static_cast<uint32_t>(v.positionFrac);
            const bool back = turnExactly(v.position, frac, backward, v.loopStart, v.loopEnd);
            v.positionFrac = static_cast<int32_t>(frac);
            v.flags = back ? (v.flags | kVoiceBackward) : (v.flags & ~kVoiceBackward);
            continue;
        }
        if (backward) {
            v.flags &= ~kVoiceBackward;
            v.position = v.loopStart;
            v.positionFrac = 0;
            continue;
        }
        switch (v.flags & kVoiceLoopMask) {
            case 0:
                v.flags &= ~kVoiceActive;
                return;
            case 1:
                if (int64_t{v.position} < 2 * int64_t{v.loopEnd} - v.loopStart)
                    v.position -= v.loopEnd - v.loopStart;
                else
                    v.position = v.loopStart;
                break;
            default:
                v.flags |= kVoiceBackward;
                v.position = v.loopEnd - 1;
                v.positionFrac = 0;
                break;
        }
    }
}

template <typename Kind, bool Ramp>
void mixVoices(Mixer& mixer, int numChannels, int32_t* out, int frames) {
    if (frames <= 0 || !out || !mixer.voices || !mixer.pendingVoices) return;
    int count = std::min(numChannels, mixer.numVoices);
    [[maybe_unused]] GlideShare glide(frames);
    for (int i = 0; i < count; ++i) {
        Voice& v = mixer.voices[i];
        uint32_t state = v.flags & kStateBits;
        // A ramp moves by whole steps per frame; a voice that plays on ends it on its
        // target, so that a change smaller than one step per frame (a quiet voice) is not
        // lost.
        Gains target{};
        bool landOnTarget = false;
        if constexpr (Ramp) {
            target = rampedTargets(v);
            landOnTarget = state != kVoiceNoteChange;
            if (state == kVoiceFadeIn) {
                // The old sound has faded out: the new one rises from the remaining gain.
                switchInPending(v, mixer.pendingVoices[i]);
                v.rampLeft = target.left / frames;
                v.rampRight = target.right / frames;
            } else if (state == kVoiceNoteChange) {
                // Fade the old sound out over this call; the new one follows in the next.
                v.rampLeft = -v.volumeLeft / frames;
                v.rampRight = -v.volumeRight / frames;
                v.flags = (v.flags & ~kStateBits) | kVoiceFadeIn;
            } else {
                if (v.flags & kVoiceAttackAtOnce) {
                    v.volumeLeft = target.left;
                    v.volumeRight = target.right;
                    v.flags &= ~kVoiceAttackAtOnce;
                }
                if (v.glideFrames > 0) {
                    target = glidedGains(v, target, glide.of(v.glideFrames));
                } else if (v.rampFrames > frames) {
                    // This call's share of a ramp that ends rampFrames from its start.
                    const auto part = [&](int32_t from, int32_t to) {
                        return static_cast<int32_t>(from + (static_cast<int64_t>(to) - from) * frames / v.rampFrames);
                    };
                    target = {part(v.volumeLeft, target.left), part(v.volumeRight, target.right)};
                }
                v.rampFrames = std::max(v.rampFrames - frames, 0);
                v.rampLeft = (target.left - v.volumeLeft) / frames;
                v.rampRight = (target.right - v.volumeRight) / frames;
            }
        } else {
            if (state == kVoiceNoteChange) switchInPending(v, mixer.pendingVoices[i]);
            target = plainTargets(v);
            v.volumeLeft = target.left;
            v.volumeRight = target.right;
        }
        if (!(v.flags & kVoiceActive)) continue;
        if (!makePlayable(v)) continue;
        if (v.flags & kVoiceFiltered) {
            updateFilterCoefficients(v.filter, mixer.sampleRate);
            if (v.flags & kVoice16Bit)
                mixVoice<int16_t, Kind, Ramp, true>(out, v, frames);
            else
                mixVoice<int8_t, Kind, Ramp, true>(out, v, frames);
        } else if (v.flags & kVoice16Bit) {
            mixVoice<int16_t, Kind, Ramp, false>(out, v, frames);
        } else {
            mixVoice<int8_t, Kind, Ramp, false>(out, v, frames);
        }
        if (landOnTarget && (v.flags & kVoiceActive)) {
            v.volumeLeft = target.left;
            v.volumeRight = target.right;
        }
    }
}

}  // namespace

void mixPlain(Mixer& mixer, int numChannels, int32_t* out, int frames) {
    mixVoices<NoneKind, false>(mixer, numChannels, out, frames);
}
void mixRamped(Mixer& mixer, int numChannels, int32_t* out, int frames) {
    mixVoices<NoneKind, true>(mixer, numChannels, out, frames);
}
void mixInterpolated(Mixer& mixer, int numChannels, int32_t* out, int frames) {
    mixVoices<LinearKind, false>(mixer, numChannels, out, frames);
}
void mixInterpolatedRamped(Mixer& mixer, int numChannels, int32_t* out, int frames) {
    mixVoices<LinearKind, true>(mixer, numChannels, out, frames);
}
void mixCubic(Mixer& mixer, int numChannels, int32_t* out, int frames) {
    mixVoices<CubicKind, false>(mixer, numChannels, out, frames);
}
void mixCubicRamped(Mixer& mixer, int numChannels, int32_t* out, int frames) {
    mixVoices<CubicKind, true>(mixer, numChannels, out, frames);
}
void mixSinc(Mixer& mixer, int numChannels, int32_t* out, int frames) {
    mixVoices<SincKind, false>(mixer, numChannels, out, frames);
}
void mixSincRamped(Mixer& mixer, int numChannels, int32_t* out, int frames) {
    mixVoices<SincKind, true>(mixer, numChannels, out, frames);
}

MixRoutine mixRoutineFor(Interpolation kind, bool ramping) {
    switch (kind) {
        case Interpolation::None: return ramping ? mixRamped : mixPlain;
        case Interpolation::Linear: return ramping ? mixInterpolatedRamped : mixInterpolated;
        case Interpolation::Cubic: return ramping ? mixCubicRamped : mixCubic;
        case Interpolation::Sinc: return ramping ? mixSincRamped : mixSinc;
    }
    return ramping ? mixRamped : mixPlain;
}

}  // namespace quorvia
