// How the mixer reads a sample between its frames: the named kinds, their names as the
// command line and the settings file write them, and the tables of the filter kinds.
//
//   Interpolation kind = interpolationFromName("sinc").value_or(Interpolation::Cubic);
//   player.interpolation = kind;
//
// none holds each frame until the next, linear draws a line between two frames, cubic
// fits a curve through four (Catmull-Rom), sinc is a windowed-sinc filter of 8 taps whose
// cutoff follows the voice's step: a sample played faster than the output rate is
// low-passed (with more taps) before it is decimated, so nothing folds back into the
// audible band.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quorvia {

enum class Interpolation : int32_t { None = 0, Linear = 1, Cubic = 2, Sinc = 3 };

inline constexpr std::array<Interpolation, 4> kInterpolations = {Interpolation::None, Interpolation::Linear,
                                                                 Interpolation::Cubic, Interpolation::Sinc};

// "none", "linear", "cubic", "sinc".
const char* interpolationName(Interpolation kind);
std::optional<Interpolation> interpolationFromName(std::string_view name);

// A filter kind's coefficients: `taps` per row, one row per phase of the fraction (the
// fraction's top bits: row = fraction >> phaseShift), each row summing to exactly
// 1 << kFirCoefficientBits. Tap t of a row weighs the frame t - before from the
// position's integer part.
inline constexpr int kFirCoefficientBits = 14;
struct FirTable {
    const int16_t* coefficients = nullptr;  // rows of `taps`, 16-byte aligned
    int32_t taps = 0;                       // 4, or a multiple of 8
    int32_t before = 0;                     // taps / 2 - 1
    int32_t phaseShift = 0;                 // 16 - the bits of the fraction that pick a row
};

// The most taps a filter kind has. A sample keeps kMaxFirTaps / 2 frames readable before
// its first frame and after its last (kSampleGuardFrames in module/module.h).
inline constexpr int kMaxFirTaps = 64;

// The cubic kind's table (4 taps).
const FirTable& cubicTable();
// The sinc kind's table for a voice's step (16.16 samples per output frame): 8 taps up to
// a step of 1, then more taps and a lower cutoff the faster the sample plays.
const FirTable& sincTable(uint32_t step);

// Makes every table now (they are otherwise made on first use), so that the audio side
// never has to; choosing a kind that reads them (InterpolationChoice) calls it.
void prepareInterpolationTables();

// The kind a mixer interpolates with: chosen by the controlling thread, read by the audio
// side for every sub-block. Choosing cubic or sinc makes their tables first, on the
// choosing thread, so the audio side never builds them; a program that mixes with none or
// linear never spends the start-up time on them.
class InterpolationChoice {
public:
    InterpolationChoice(Interpolation kind = Interpolation::None) : kind_(kind) { prepareFor(kind); }
    InterpolationChoice& operator=(Interpolation kind) {
        prepareFor(kind);
        kind_.store(kind);
        return *this;
    }
    Interpolation load(std::memory_order order = std::memory_order_seq_cst) const { return kind_.load(order); }
    operator Interpolation() const { return kind_.load(); }

private:
    static void prepareFor(Interpolation kind) {
        if (kind == Interpolation::Cubic || kind == Interpolation::Sinc) prepareInterpolationTables();
    }
    std::atomic<Interpolation> kind_;
};

}  // namespace quorvia
