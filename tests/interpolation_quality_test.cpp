// How cleanly each interpolation kind resamples: a looped 16-bit sample of two sines of
// equal level (together near full scale), at 1/64 and 1/4 of the sample's own rate, played
// alone at steps from 1/8 to 4 at 44.1 kHz. Everything in the output but the intended tones
// counts against the kind: images, what folds back, and a tone that would land above 20 kHz
// (it must be filtered away, not kept or folded). The sinc kind keeps all of it at least
// 60 dB below the tones at every step, cubic 25 dB up to a step of 1.
//
// With QV_QUALITY_CSV set to a path the figures are written there (kind, ratio, dB), as
// tools/plot_interpolation_quality.py reads them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <vector>

#include "mixer/mixer.h"
#include "module/module.h"
#include "tests/mixer_test_support.h"

namespace quorvia {
namespace {

constexpr int kRate = 44100;
constexpr int kLoopFrames = 4096;  // whole periods of both tones
constexpr double kToneAmplitude = 0.45 * 32767;
constexpr double kTones[] = {1.0 / 64, 1.0 / 4};  // cycles per sample frame
constexpr double kPhases[] = {0.3, 1.1};          // so that no step samples a tone at its zeros
constexpr double kHighestIntended = 20000.0 / kRate;  // cycles per output frame

// Least-squares fit of the intended tones (a sine and a cosine each) to `y`; returns the
// energy of what is left and of the tones as the sample holds them, at the voice's gain.
struct Residual {
    double left;
    double nominal;
    double lastToneDb;  // the level of the last intended tone against the sample's
};
Residual residualAfterTones(const std::vector<double>& y, const std::vector<double>& frequencies, double gain) {
    const size_t n = y.size();
    const size_t k = 2 * frequencies.size();
    std::vector<std::vector<double>> basis(k, std::vector<double>(n));
    for (size_t t = 0; t < frequencies.size(); ++t)
        for (size_t i = 0; i < n; ++i) {
            const double phase = 2 * std::numbers::pi * frequencies[t] * static_cast<double>(i);
            basis[2 * t][i] = std::sin(phase);
            basis[2 * t + 1][i] = std::cos(phase);
        }
    // Normal equations, solved by Gaussian elimination (k is at most 4).
    std::vector<std::vector<double>> a(k, std::vector<double>(k + 1, 0.0));
    for (size_t r = 0; r < k; ++r) {
        for (size_t c = 0; c < k; ++c)
            for (size_t i = 0; i < n; ++i) a[r][c] += basis[r][i] * basis[c][i];
        for (size_t i = 0; i < n; ++i) a[r][k] += basis[r][i] * y[i];
    }
    for (size_t p = 0; p < k; ++p)
        for (size_t r = p + 1; r < k; ++r) {
            const double f = a[r][p] / a[p][p];
            for (size_t c = p; c <= k; ++c) a[r][c] -= f * a[p][c];
        }
    std::vector<double> x(k);
    for (size_t p = k; p-- > 0;) {
        double sum = a[p][k];
        for (size_t c = p + 1; c < k; ++c) sum -= a[p][c] * x[c];
        x[p] = sum / a[p][p];
    }
    double left = 0;
    for (size_t i = 0; i < n; ++i) {
        double fit = 0;
        for (size_t r = 0; r < k; ++r) fit += x[r] * basis[r][i];
        left += (y[i] - fit) * (y[i] - fit);
    }
    const double amplitude = kToneAmplitude * gain;
    const double last = k ? std::hypot(x[k - 2], x[k - 1]) / amplitude : 0;
    return {left, static_cast<double>(n) * std::size(kTones) * amplitude * amplitude / 2, 20 * std::log10(last + 1e-30)};
}

// dB of everything but the intended tones, relative to the tones, for `kind` at `ratio`;
// `keptDb` is how loud the highest intended tone came out.
double unintendedDb(double& keptDb, MixRoutine routine, const std::vector<int16_t>& frames, double ratio) {
    test::BareMixer mixer(1, kRate, 4096);
    const int32_t step = static_cast<int32_t>(std::lround(ratio * 65536));
    mixer.voices[0] = test::makeVoice(frames.data() + kSampleGuardFrames, kVoice16Bit | 1, 0, kLoopFrames, step, 0, 0x5A3C);
    const int32_t gain = (128 * 255) >> 1;  // the plain routines' centred gain
    constexpr int kWarmUp = 2048, kMeasured = 16384, kCall = 176;
    std::vector<int32_t> out(2 * static_cast<size_t>(kWarmUp + kMeasured), 0);
    for (int done = 0; done < kWarmUp + kMeasured; done += kCall)
        routine(mixer, 1, out.data() + 2 * done, std::min(kCall, kWarmUp + kMeasured - done));
    std::vector<double> y(kMeasured);
    for (int i = 0; i < kMeasured; ++i) y[static_cast<size_t>(i)] = out[2 * static_cast<size_t>(kWarmUp + i)];
    std::vector<double> intended;
    const double actual = step / 65536.0;
    for (double tone : kTones)
        if (tone * actual <= kHighestIntended) intended.push_back(tone * actual);
    const Residual r = residualAfterTones(y, intended, gain / 32768.0);
    keptDb = r.lastToneDb;
    return 10 * std::log10(std::max(r.left, 1e-30) / r.nominal);
}

TEST(InterpolationQuality, UnintendedEnergyBelowTheTones) {
    // The sample, with the guard room of a song's sample memory around it.
    std::vector<int16_t> frames(kLoopFrames + 2 * kSampleGuardFrames, 0);
    for (int i = 0; i < kLoopFrames; ++i) {
        double v = 0;
        for (size_t t = 0; t < std::size(kTones); ++t)
            v += kToneAmplitude * std::sin(2 * std::numbers::pi * kTones[t] * i + kPhases[t]);
        frames[static_cast<size_t>(i) + kSampleGuardFrames] = static_cast<int16_t>(std::lround(v));
    }
    frames[kLoopFrames + kSampleGuardFrames] = frames[kSampleGuardFrames];  // the guard frame at the loop end
    frames[kLoopFrames + kSampleGuardFrames + 1] = frames[kSampleGuardFrames + 1];

    const struct {
        const char* name;
        MixRoutine routine;
        double limitDb;     // at most this far below the tones...
        double limitUpTo;   // ...for ratios up to this
    } kinds[] = {{"none", mixPlain, 0, 0},
                 {"linear", mixInterpolated, 0, 0},
                 {"cubic", mixCubic, -25, 1},
                 {"sinc", mixSinc, -60, 4}};
    const double ratios[] = {0.125, 0.25, 0.5, 0.7, 1.0, 1.5, 1.9, 2.0, 2.9, 4.0};
    const char* csv = std::getenv("QV_QUALITY_CSV");
    std::ofstream table;
    if (csv) table.open(csv);
    if (csv) table << "kind,ratio,dB\n";
    for (const auto& kind : kinds) {
        for (double ratio : ratios) {
            double kept = 0;
            const double db = unintendedDb(kept, kind.routine, frames, ratio);
            if (csv) table << kind.name << "," << ratio << "," << db << "\n";
            std::printf("%-7s ratio %5.3f: %7.1f dB, highest intended tone at %6.1f dB\n", kind.name, ratio, db, kept);
            if (ratio <= kind.limitUpTo) {
                EXPECT_LE(db, kind.limitDb) << kind.name << " at ratio " << ratio;
            }
        }
    }
}

}  // namespace
}  // namespace quorvia
