// The loudest amplification that does not clip, found while a song renders: the shift a
// buffer of sums needs, and whole renders through the one pass of "auto" compared byte for
// byte with renders at the amplification it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "mixer/rising_amplification.h"
#include "tests/song_fixture.h"
#include "tests/test_support.h"

#ifdef QV_CLI_PATH
#include "cli/render_amplification.h"
#include "cli/render_song.h"
#include "platform/file_output.h"
#endif

namespace quorvia {
namespace {

TEST(RisingAmplification, ShiftIsTheSmallestUnderWhichNoSumClips) {
    struct Case {
        int32_t sum;
        int shift;
    };
    const Case cases[] = {{0, 0},      {32767, 0},  {-32768, 0}, {32768, 1},     {-32769, 1},
                          {65535, 1},  {-65536, 1}, {65536, 2},  {-65537, 2},    {131072, 2},
                          {-131073, 2}, {INT32_MAX, 2}, {INT32_MIN, 2}};
    for (const auto& c : cases) {
        // Among quiet sums, at every place of a buffer: in the vector steps and in the tail.
        for (size_t at = 0; at < 11; ++at) {
            std::vector<int32_t> sums(11, -7);
            sums[at] = c.sum;
            EXPECT_EQ(RisingAmplification::unclippedShift(sums.data(), sums.size()), c.shift)
                << c.sum << " at " << at;
        }
    }
}

TEST(RisingAmplification, RisesOnlyAsFarAsTheFramesWithinTheLimitNeed) {
    // Buffers of 4 stereo frames; only the first 6 frames count.
    RisingAmplification rising;
    rising.limitFrames(6);
    std::vector<int32_t> quiet(8, 1000);
    EXPECT_EQ(rising.shiftFor(0, quiet.data(), 4), 0);
    std::vector<int32_t> second = {1000, 1000, 1000, -40000, 200000, 0, 0, 0};  // frame 3 lies beyond the limit
    EXPECT_EQ(rising.shiftFor(0, second.data(), 4), 1);
    std::vector<int32_t> loud(8, 200000);
    EXPECT_EQ(rising.shiftFor(1, loud.data(), 4), 1);  // past the limit
    // It never falls back.
    RisingAmplification unlimited;
    EXPECT_EQ(unlimited.shiftFor(1, quiet.data(), 4), 1);
    EXPECT_EQ(unlimited.shiftFor(0, loud.data(), 4), 2);
    EXPECT_EQ(unlimited.shiftFor(2, quiet.data(), 4), 2);
}

#ifdef QV_CLI_PATH

// Where `render` writes: a raw or a WAV file, which are written as the song plays and
// rewritten at the end, or a stream, for which the sound waits in a temporary file.
enum class Target { RawFile, WavFile, Stream };

struct Render {
    std::string amplification;
    std::vector<uint8_t> bytes;
    std::vector<int16_t> samples;  // of raw output
};

// The song rendered as `render` does, at the given amplification or "auto"; checks that no
// temporary file is left beside the output.
Render renderTo(Target target, const Module& module, cli::OutputOptions options, double maxSeconds = 60) {
    test::TempDir dir;
    const auto path = dir.path() / (target == Target::WavFile ? "song.wav" : "song.raw");
    std::FILE* stream = target == Target::Stream ? std::tmpfile() : nullptr;
    Render result;
    {
        auto file = stream ? std::make_unique<FileOutput>(stream)
                           : std::make_unique<FileOutput>(path.string(), target == Target::WavFile ? FileFormat::Wav
                                                                                               : FileFormat::RawPcm16);
        cli::RenderedSong rendered = cli::renderSong(module, *file, options, maxSeconds, dir.path().string());
        EXPECT_EQ(rendered.code, 0);
        EXPECT_FALSE(rendered.failed) << rendered.errorText;
        EXPECT_TRUE(rendered.complete);
        result.amplification = rendered.amplification;
    }
    if (stream) {
        std::rewind(stream);
        for (int c; (c = std::fgetc(stream)) != EOF;) result.bytes.push_back(static_cast<uint8_t>(c));
        std::fclose(stream);
    } else {
        result.bytes = test::readFileBytes(path);
    }
    if (target != Target::WavFile) {
        result.samples.resize(result.bytes.size() / 2);
        for (size_t i = 0; i < result.samples.size(); ++i)
            result.samples[i] = static_cast<int16_t>(result.bytes[2 * i] | result.bytes[2 * i + 1] << 8);
    }
    size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++files;
    EXPECT_EQ(files, stream ? 0u : 1u) << "a temporary file was left behind";
    return result;
}

int peakOf(const std::vector<int16_t>& samples) {
    int peak = 0;
    for (int16_t s : samples) peak = std::max(peak, std::abs(static_cast<int>(s)));
    return peak;
}

// A song of `channels` channels whose notes (a looped square wave at full volume) start
// on the given rows, `perRow` more channels each time; quiet before, louder after.
std::unique_ptr<Module> swellingSong(unsigned channels, std::vector<std::pair<unsigned, unsigned>> entries,
                                     uint8_t volume = 255) {
    test::SongBuilder song(channels);
    song.pattern(0, 24).orders({0}).sample(1, 64, 0, 64, volume);
    unsigned channel = 0;
    for (auto [row, count] : entries)
        for (unsigned k = 0; k < count && channel < channels; ++k) song.cell(0, row, channel++, {49, 1, {}});
    return song.take();
}

// A quiet, a loud and a clipping song, also ones that grow louder as they play (their
// early sound is kept at a louder amplification than the final one), with the other sound
// options and a cut at the frame limit: "auto" reports the loudest amplification whose
// render does not reach full scale while the next louder one does, and writes exactly the
// render at the amplification it reports, into a file or a stream.
TEST(RenderAmplification, AutoWritesTheRenderOfTheLoudestUnclippedSetting) {
    struct Case {
        const char* name;
        std::unique_ptr<Module> song;
        std::string expected;
        Interpolation interpolation = Interpolation::Linear;
        bool ramping = true;
        int volume = 256;
        double maxSeconds = 60;
        bool clipsAtNone = false;
    };
    std::vector<Case> cases;
    cases.push_back({"quiet", swellingSong(4, {{0, 1}}, 60), "x4"});
    cases.push_back({"loud", swellingSong(8, {{0, 8}}, 128), "x2"});
    cases.push_back({"clipping even at none", swellingSong(32, {{0, 32}}), "none", Interpolation::Linear, true, 256, 60, true});
    cases.push_back({"quiet, then loud", swellingSong(8, {{0, 1}, {8, 7}}, 128), "x2", Interpolation::None, false});
    cases.push_back({"quiet, loud, then clipping", swellingSong(32, {{0, 1}, {8, 7}, {16, 24}}), "none", Interpolation::Linear, true, 256, 60, true});
    // The master volume comes before the amplification: half of "none" is "x2".
    cases.push_back({"too loud for x2, at half volume", swellingSong(8, {{0, 1}, {8, 7}}), "x2", Interpolation::Sinc, false, 128});
    // Cut at 1.5 s, before row 13 (rows of 0.12 s) grows loud within the same buffer of
    // 15840 frames: only the quiet part is written, and only that counts.
    cases.push_back({"cut before it grows loud", swellingSong(32, {{0, 1}, {13, 31}}), "x4", Interpolation::Cubic, true, 256, 1.5});
    const char* louder[] = {"x4", "x2", "none"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cli::OutputOptions options;
        options.interpolation = c.interpolation;
        options.ramping = c.ramping;
        options.volume = c.volume;
        const Target targets[] = {Target::RawFile, Target::WavFile, Target::Stream};
        for (Target target : targets) {
            SCOPED_TRACE(static_cast<int>(target));
            options.amplification = cli::kAutoAmplification;
            Render automatic = renderTo(target, *c.song, options, c.maxSeconds);
            EXPECT_EQ(automatic.amplification, c.expected);
            options.amplification = c.expected;
            Render fixed = renderTo(target, *c.song, options, c.maxSeconds);
            ASSERT_GT(fixed.bytes.size(), 44u);
            EXPECT_TRUE(automatic.bytes == fixed.bytes) << "differs from the render at " << c.expected;
            if (target != Target::RawFile) continue;
            EXPECT_EQ(peakOf(fixed.samples) >= 32767, c.clipsAtNone);
            auto index = std::find(std::begin(louder), std::end(louder), c.expected) - std::begin(louder);
            if (index > 0) {
                options.amplification = louder[index - 1];
                EXPECT_GE(peakOf(renderTo(target, *c.song, options, c.maxSeconds).samples), 32767);
            }
        }
    }
}

#endif

}  // namespace
}  // namespace quorvia
