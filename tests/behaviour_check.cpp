/*
 * Plays a song offline into interleaved 16-bit stereo and judges whether its left and right sides
 * agree. A suite run goes through its table: each song is rendered, reshaped where its design asks
 * for it, then cut into fixed analysis frames whose two sides are compared first by level and then
 * by spectrum. The share of differing frames gives an outcome, which is held against the one in
 * the table. The helpers share no state: what passes between them is the sample vector, with left
 * at even and right at odd indexes.
 */
#include "tests/behaviour_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <numbers>
#include <sstream>

#include "engine/core/player.h"
#include "mixer/null_output.h"
#include "module/format_detect.h"
#include "module/module.h"
#include "tests/test_support.h"

namespace quorvia::test {
namespace {

namespace fs = std::filesystem;

// Analysis frames of about 46 ms: long enough for a spectrum that tells a semitone apart
// in the middle range, short enough to follow notes.
constexpr size_t kFrame = 2048;
// A side below this RMS (in the output's 16-bit units, mixed without amplification) is
// quiet: about -66 dB below full scale.
constexpr double kQuietRms = 16.0;
// Sides are judged only above this RMS (about -54 dB): levels where the louder side reaches
// it, spectra where both sides do. Nearer the quiet level a frame is mostly the tail of a
// fade or a ramp, and its spectrum mostly noise.
constexpr double kJudgedRms = 64.0;
// Sides whose levels differ by more than this many decibels differ.
constexpr double kLevelToleranceDb = 3.0;
// Sides whose magnitude spectra are less alike than this (cosine of the angle between them)
// differ.
constexpr double kSpectrumSimilarity = 0.8;
// A song passes when at most this share of its loud frames differ (note starts that fall a
// few milliseconds apart on the two sides, ramps).
constexpr double kMismatchShare = 0.03;

// In-place radix-2 FFT; the size is a power of two.
void fft(std::vector<std::complex<double>>& a) {
    const size_t n = a.size();
    // Puts the input in bit-reversed order, which the in-place passes below rely on. The inner
    // loop adds one to j from its top bit down: for n = 8, j runs 4, 2, 6, 1 while i runs 1, 2, 3,
    // 4. Swapping only when i < j exchanges each pair once; without that test the second visit
    // would undo the first.
    for (size_t i = 1, j = 0; i < n; ++i) {
        size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    // Each pass joins pairs of finished transforms of len / 2 points into one of len points, so
    // the lengths must grow from 2 up to n. The factor w turns by one step of the unit circle per
    // k and starts again at 1 for each block.
    for (size_t len = 2; len <= n; len <<= 1) {
        const double angle = -2.0 * std::numbers::pi / static_cast<double>(len);
        const std::complex<double> unit(std::cos(angle), std::sin(angle));
        for (size_t i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (size_t k = 0; k < len / 2; ++k) {
                std::complex<double> u = a[i + k], v = a[i + k + len / 2] * w;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                w *= unit;
            }
        }
    }
}

// Magnitude spectrum of one side of a frame, under a Hann window.
std::vector<double> magnitudes(std::span<const int16_t> interleaved, size_t first, int side,
                               const std::vector<double>& window) {
    // Reads a whole frame from `first` on without a bounds check, so the caller must make sure
    // that first + kFrame stereo frames exist.
    std::vector<std::complex<double>> a(kFrame);
    for (size_t i = 0; i < kFrame; ++i) a[i] = window[i] * interleaved[(first + i) * 2 + static_cast<size_t>(side)];
    fft(a);
    // The input is real, so the upper half of the transform mirrors the lower and only kFrame / 2
    // magnitudes are kept.
    std::vector<double> m(kFrame / 2);
    for (size_t i = 0; i < m.size(); ++i) m[i] = std::abs(a[i]);
    return m;
}

// Both vectors must have the same length. Magnitudes are not negative, so the result lies between
// 0 and 1, and scaling one side leaves it unchanged: {1, 2} against {2, 4} gives 1. An all-zero
// spectrum gives 0 instead of a division by zero.
double similarity(const std::vector<double>& a, const std::vector<double>& b) {
    double dot = 0, na = 0, nb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        dot += a[i] * b[i];
        na += a[i] * a[i];
        nb += b[i] * b[i];
    }
    return na > 0 && nb > 0 ? dot / std::sqrt(na * nb) : 0.0;
}

// Needs a whole frame from `first` on, like magnitudes(). The mean is not taken out, so a constant
// offset counts as level.
double rms(std::span<const int16_t> interleaved, size_t first, int side) {
    double sum = 0;
    for (size_t i = 0; i < kFrame; ++i) {
        double v = interleaved[(first + i) * 2 + static_cast<size_t>(side)];
        sum += v * v;
    }
    return std::sqrt(sum / kFrame);
}

}  // namespace

const char* outcomeName(Outcome outcome) {
    switch (outcome) {
        case Outcome::Pass: return "pass";
        case Outcome::Differs: return "differs";
        case Outcome::Silent: return "silent";
        case Outcome::ByEar: return "by ear";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

// A failed load returns the loader's code and a failed start returns -1, both with no call to
// runOffline(), so callers must look at loadResult before they trust the frames.
StereoRender renderSides(std::span<const uint8_t> bytes, int separation, double maxSeconds, uint64_t mutedChannels,
                         PlaybackRules rules) {
    StereoRender result;
    // The module and the output are declared before the player, which gets plain pointers to them,
    // so they are destroyed after it. Keep that order.
    auto module = std::make_unique<Module>();
    result.loadResult = loadModule(*module, bytes);
    if (result.loadResult != 0) return result;

    // The callback counts stereo frames, hence two samples are appended for each.
    NullOutput output([&](const int16_t* data, int frames) {
        result.frames.insert(result.frames.end(), data, data + static_cast<ptrdiff_t>(frames) * 2);
    });
    // The limit is in stereo frames: 60 s at 44100 Hz is 2,646,000.
    output.setFrameLimit(static_cast<int64_t>(maxSeconds * result.sampleRate));
    auto player = std::make_unique<Player>(result.sampleRate);
    player->setBufferSize(90);
    player->interpolation = Interpolation::Linear;
    player->volumeRamping = true;
    player->ampShift = 2;         // no amplification
    player->stereoSeparation = separation;
    player->setStopAtSongEnd(true);
    player->setMutedChannels(mutedChannels);
    player->setPlaybackRules(rules);
    player->setOutput(&output);
    if (player->start(module.get(), false, 0) != 0) {
        result.loadResult = -1;
        return result;
    }
    runOffline(output);
    result.ended = player->hasSongEnded();
    player->stop();
    return result;
}

// Samples after the last whole frame are not judged, and input shorter than one frame comes out as
// Silent.
SideComparison compareSides(std::span<const int16_t> interleaved, int sampleRate) {
    SideComparison c;
    std::vector<double> window(kFrame);
    for (size_t i = 0; i < kFrame; ++i)
        window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kFrame);
    const size_t totalFrames = interleaved.size() / 2;
    for (size_t first = 0; first + kFrame <= totalFrames; first += kFrame) {
        ++c.frames;
        double left = rms(interleaved, first, 0), right = rms(interleaved, first, 1);
        if (left < kQuietRms && right < kQuietRms) continue;
        ++c.loudFrames;
        bool mismatch = false;
        // Adding 1 to both levels keeps the ratio finite when one side is silent: 100 against 0
        // gives about 40 dB.
        double db = 20.0 * std::log10((left + 1.0) / (right + 1.0));
        // A frame counts as a level or a spectrum mismatch, not both, so the two counts can be
        // added below. Sides at 70 and 60 are 1.3 dB apart and the lower is under kJudgedRms, so
        // the spectra are not compared; the frame still counts as loud and agreeing.
        if (std::max(left, right) >= kJudgedRms && std::abs(db) > kLevelToleranceDb) {
            ++c.levelMismatches;
            mismatch = true;
        } else if (std::min(left, right) >= kJudgedRms &&
                   similarity(magnitudes(interleaved, first, 0, window), magnitudes(interleaved, first, 1, window)) <
                   kSpectrumSimilarity) {
            ++c.spectrumMismatches;
            mismatch = true;
        }
        // The negative start value marks that no mismatch was found yet. The time is that of the
        // frame's start: frame 32 begins at 65536 / 44100 = 1.486 s.
        if (mismatch && c.firstMismatchSeconds < 0)
            c.firstMismatchSeconds = static_cast<double>(first) / sampleRate;
    }
    const int mismatches = c.levelMismatches + c.spectrumMismatches;
    // Silence has to be tested first, since zero mismatches in zero loud frames would satisfy the
    // pass condition. With 34 loud frames one may differ (the limit is 1.02), with 33 none may
    // (0.99).
    if (c.loudFrames == 0)
        c.outcome = Outcome::Silent;
    else if (mismatches <= kMismatchShare * c.loudFrames)
        c.outcome = Outcome::Pass;
    else
        c.outcome = Outcome::Differs;
    return c;
}

std::vector<int16_t> removeOneGain(std::span<const int16_t> interleaved, double* gainDb) {
    std::vector<double> differences;
    const size_t totalFrames = interleaved.size() / 2;
    for (size_t first = 0; first + kFrame <= totalFrames; first += kFrame) {
        const double left = rms(interleaved, first, 0), right = rms(interleaved, first, 1);
        // Both sides are at least kJudgedRms here, so the ratio and its logarithm are finite.
        if (std::min(left, right) >= kJudgedRms) differences.push_back(20.0 * std::log10(right / left));
    }
    double db = 0.0;
    if (!differences.empty()) {
        // The median keeps a few frames that really differ from shifting the gain. For an even
        // count this picks the upper of the two middle values. With no usable frame the gain stays
        // 0 dB and the samples are unchanged.
        std::nth_element(differences.begin(), differences.begin() + static_cast<ptrdiff_t>(differences.size() / 2),
                         differences.end());
        db = differences[differences.size() / 2];
    }
    if (gainDb) *gainDb = db;
    // The gain is right over left, so its inverse is applied: a right side twice as loud gives
    // 6.02 dB and a scale of 0.5. A quieter right side is scaled up, which is why the result is
    // clamped.
    const double scale = std::pow(10.0, -db / 20.0);
    std::vector<int16_t> out(interleaved.begin(), interleaved.end());
    for (size_t i = 1; i < out.size(); i += 2)
        out[i] = static_cast<int16_t>(std::clamp(std::lround(out[i] * scale), -32768L, 32767L));
    return out;
}

std::vector<int16_t> removeOffsets(std::span<const int16_t> interleaved) {
    std::vector<int16_t> out(interleaved.begin(), interleaved.end());
    const size_t totalFrames = interleaved.size() / 2;
    // Uses the same frame grid as compareSides(), so an offset that holds through an analysis
    // frame vanishes from it: a constant 256 becomes 0. The shorter last frame is handled too,
    // with its own length as the divisor.
    for (size_t first = 0; first < totalFrames; first += kFrame) {
        const size_t end = std::min(first + kFrame, totalFrames);
        for (size_t side = 0; side < 2; ++side) {
            double sum = 0;
            for (size_t i = first; i < end; ++i) sum += interleaved[i * 2 + side];
            const long mean = std::lround(sum / static_cast<double>(end - first));
            for (size_t i = first; i < end; ++i)
                out[i * 2 + side] = static_cast<int16_t>(std::clamp(interleaved[i * 2 + side] - mean, -32768L, 32767L));
        }
    }
    return out;
}

std::string SideComparison::describe() const {
    std::ostringstream out;
    out << outcomeName(outcome) << ": " << loudFrames << " of " << frames << " frames sound, " << levelMismatches
        << " differ in level, " << spectrumMismatches << " in spectrum";
    if (firstMismatchSeconds >= 0) out << ", first at " << firstMismatchSeconds << " s";
    return out.str();
}

void checkBehaviourSuite(const std::string& relative, std::span<const BehaviourCase> table) {
    auto descriptions = testdataFile(relative + "/DESCRIPTIONS.md");
    if (!descriptions) GTEST_SKIP() << "behaviour songs " << relative << " not present";
    const fs::path folder = descriptions->parent_path();

    std::map<std::string, Outcome> expected;
    for (const BehaviourCase& c : table) expected[c.file] = c.expected;
    // Looks for songs the table lacks; the loop over the table below finds the opposite case, a
    // listed song with no file.
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name != "DESCRIPTIONS.md") {
            EXPECT_TRUE(expected.count(name)) << name << " is in the folder but not in the table";
        }
    }

    std::map<Outcome, int> counts;
    for (const BehaviourCase& c : table) {
        SCOPED_TRACE(c.file);
        auto path = folder / c.file;
        if (!fs::is_regular_file(path)) {
            ADD_FAILURE() << c.file << " is in the table but not in the folder";
            continue;
        }
        StereoRender render = renderSides(readFileBytes(path));
        // A song that does not load ends the whole suite here, whereas a missing file is only
        // recorded and the loop goes on.
        ASSERT_EQ(render.loadResult, 0) << c.file << " does not load";
        if (c.design == Design::FirstEqualsFourthChannel) {
            // The masks mute every channel but one: ~1 leaves bit 0, the first channel, and ~8
            // leaves bit 3, the fourth. Their left samples then become the two sides of one
            // render, cut to the shorter of the two.
            const StereoRender first = renderSides(readFileBytes(path), 200, 60.0, ~uint64_t{1});
            const StereoRender fourth = renderSides(readFileBytes(path), 200, 60.0, ~uint64_t{8});
            const size_t frames = std::min(first.frames.size(), fourth.frames.size()) / 2;
            render.frames.assign(2 * frames, 0);
            for (size_t i = 0; i < frames; ++i) {
                render.frames[2 * i] = first.frames[2 * i];
                render.frames[2 * i + 1] = fourth.frames[2 * i];
            }
        }
        // QV_BEHAVIOUR_REPORT=1 prints every song's comparison, the by-ear ones too.
        const bool report = std::getenv("QV_BEHAVIOUR_REPORT") != nullptr;
        // By-ear songs are counted here, after they were loaded and played. With the report on
        // they go on to be compared and printed, but leave the loop before the outcome is counted
        // or checked.
        if (c.expected == Outcome::ByEar) ++counts[Outcome::ByEar];
        if (c.expected == Outcome::ByEar && !report) continue;
        if (c.design == Design::RecordedAtFullScale) render.frames = removeOneGain(render.frames);
        if (c.design == Design::SilentButForAnOffset || c.design == Design::LeftEqualsRightButForAnOffset)
            render.frames = removeOffsets(render.frames);
        SideComparison result = compareSides(render.frames, render.sampleRate);
        // For these designs only silence passes; sides that sound and agree are turned into
        // Differs as well.
        if (c.design == Design::SilentWhenRight || c.design == Design::SilentButForAnOffset)
            result.outcome = result.outcome == Outcome::Silent ? Outcome::Pass : Outcome::Differs;
        if (report)
            std::printf("  %-40s %-8s %s%s\n", c.file, outcomeName(c.expected), result.describe().c_str(),
                        render.ended ? "" : " (cut at the time limit)");
        if (c.expected == Outcome::ByEar) continue;
        ++counts[result.outcome];
        // Comparing names instead of enumerators makes a failure print words such as "pass" and
        // "differs".
        EXPECT_EQ(outcomeName(result.outcome), std::string(outcomeName(c.expected)))
            << c.file << ": " << result.describe();
    }
    std::ostringstream summary;
    // The map is ordered by enumerator, so the summary keeps a fixed order. The MOD table, played
    // as listed, prints "behaviour/mod: pass 4 differs 5 by ear 2".
    for (auto [outcome, n] : counts) summary << " " << outcomeName(outcome) << " " << n;
    std::printf("%s:%s\n", relative.c_str(), summary.str().c_str());
}

}  // namespace quorvia::test
