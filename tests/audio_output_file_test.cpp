// The file output: WAV and FLAC read back with libsndfile, raw PCM to a file and to a
// stream, and the failures (a file that cannot be created, a stream that fills up).
#ifdef QV_HAVE_PLATFORM
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <utility>
#include <vector>

#include "platform/file_output.h"
#include "tests/mixer_test_support.h"
#include "tests/test_support.h"

namespace quorvia {
namespace {

using test::PatternMixer;

// Renders `buffers` buffers of the owner's frame counter through `output`.
void render(FileOutput& output, int rate, int frames, int buffers) {
    // The third argument caps the mixer's fills, which is what ends runOffline: once no refill
    // comes, the queue empties and the run returns.
    PatternMixer mixer(rate, frames, buffers);
    mixer.setOutput(&output);
    // A fatal assertion returns from this helper only, so the calling test carries on with
    // whatever file is there.
    ASSERT_EQ(mixer.startOutput(), kOk);
    runOffline(output);
    mixer.stopDevice();
    EXPECT_EQ(mixer.closeDevice(), kOk);
    EXPECT_FALSE(output.isOpen());
}

// Expects frame f to hold f % 32768 on the left and its negative on the right, so frame 32768 is
// silent again and both values fit 16 bits. An empty vector passes, so the length has to be
// checked separately.
bool isCounter(const std::vector<int16_t>& samples) {
    for (size_t f = 0; f < samples.size() / 2; ++f)
        if (samples[2 * f] != static_cast<int16_t>(f % 32768) || samples[2 * f + 1] != -samples[2 * f]) return false;
    return true;
}

TEST(AudioOutputFile, WavAndFlacReadBackExactly) {
    struct Case {
        const char* name;
        FileFormat format;
        int major;
        int rate;
    };
    const Case cases[] = {{"out.wav", FileFormat::Wav, SF_FORMAT_WAV, 44100}, {"out.flac", FileFormat::Flac, SF_FORMAT_FLAC, 11025}};
    test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir.path() / c.name;
        FileOutput output(path.string(), c.format);
        render(output, c.rate, 1000, 7);
        EXPECT_FALSE(output.failed());

        SF_INFO info{};
        SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
        // With no handle to ask, sf_strerror(nullptr) gives the reason the last open failed.
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        EXPECT_EQ(info.samplerate, c.rate);
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.format & SF_FORMAT_TYPEMASK, c.major);
        EXPECT_EQ(info.format & SF_FORMAT_SUBMASK, SF_FORMAT_PCM_16);
        // Fatal on a mismatch, because the buffer below is sized for exactly 7 buffers of 1000
        // stereo frames.
        ASSERT_EQ(info.frames, 7000);
        std::vector<int16_t> samples(14000);
        EXPECT_EQ(sf_readf_short(file, samples.data(), 7000), 7000);
        sf_close(file);
        EXPECT_TRUE(isCounter(samples));
    }
}

TEST(AudioOutputFile, RawPcmIsLittleEndianToFileAndStream) {
    test::TempDir dir;
    auto path = dir.path() / "out.raw";
    {
        FileOutput output(path.string(), FileFormat::RawPcm16);
        render(output, 22050, 300, 3);
    }
    std::FILE* stream = std::tmpfile();
    ASSERT_NE(stream, nullptr);
    {
        FileOutput output(stream);
        render(output, 22050, 300, 3);
    }
    std::rewind(stream);  // the caller's stream stays open
    // One byte more than the 900 frames need: a stream that is too long yields 3601 bytes and
    // fails the comparison instead of being cut to fit.
    std::vector<uint8_t> fromStream(4 * 900 + 1);
    fromStream.resize(std::fread(fromStream.data(), 1, fromStream.size(), stream));
    std::fclose(stream);
    std::vector<uint8_t> fromFile = test::readFileBytes(path);
    ASSERT_EQ(fromFile.size(), 4u * 900);
    EXPECT_EQ(fromFile, fromStream);
    // Frame 258: left 258 = 0x0102, right -258 = 0xFEFE.
    EXPECT_EQ(std::vector<uint8_t>(fromFile.begin() + 4 * 258, fromFile.begin() + 4 * 259),
              (std::vector<uint8_t>{0x02, 0x01, 0xFE, 0xFE}));
}

TEST(AudioOutputFile, FailuresAreReported) {
    test::TempDir dir;
    PatternMixer mixer(44100, 100);
    for (FileFormat format : {FileFormat::Wav, FileFormat::Flac, FileFormat::RawPcm16}) {
        // The directory "missing" is never created, so no format can create its file; the format
        // comes from the argument, not from the .wav name.
        FileOutput output((dir.path() / "missing" / "out.wav").string(), format);
        EXPECT_EQ(output.open(44100, &mixer), kErrOpenDevice);
        EXPECT_FALSE(output.isOpen());
        EXPECT_FALSE(output.errorText().empty());
        // The path is still impossible, yet the rate is what gets reported: an unsupported rate
        // takes precedence over the file error.
        EXPECT_EQ(output.open(32000, &mixer), kErrBadFormat);
    }
    // A stream that takes nothing: the run stops at the first failed write.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (!full) GTEST_SKIP() << "no /dev/full";
    // Without buffering each write reaches the device at once. Otherwise stdio could hold a
    // 400-byte buffer and show the failure only at a later flush.
    std::setvbuf(full, nullptr, _IONBF, 0);
    FileOutput output(full);
    // No fill limit here, so the failed write is what must end the run.
    PatternMixer endless(44100, 100);
    endless.setOutput(&output);
    ASSERT_EQ(endless.startOutput(), kOk);
    // The buffer whose write failed still counts as run, hence 100 frames and not 0.
    EXPECT_EQ(runOffline(output), 100);
    EXPECT_TRUE(output.failed());
    endless.stopDevice();
    endless.closeDevice();
    std::fclose(full);
}

// Reads a WAV (through libsndfile) or raw file's frames.
std::vector<int16_t> samplesOf(const std::filesystem::path& path, FileFormat format) {
    std::vector<int16_t> samples;
    if (format == FileFormat::RawPcm16) {
        auto bytes = test::readFileBytes(path);
        // Low byte first; the cast turns 0xFEFE back into -258. An odd last byte is dropped.
        for (size_t i = 0; i + 1 < bytes.size(); i += 2) samples.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
        return samples;
    }
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) return samples;
    samples.resize(static_cast<size_t>(info.frames) * 2);
    // Shrinks to the frames actually read, so a file shorter than its header claims fails the
    // caller's size check.
    samples.resize(static_cast<size_t>(sf_readf_short(file, samples.data(), info.frames)) * 2);
    sf_close(file);
    return samples;
}

// Frames already written, read back and changed in place while the file is open: in a WAV
// and a raw file exactly the frames asked for change (across the pieces rewrite works in),
// and the file stays whole; FLAC and streams cannot be rewritten, and a range beyond the
// written frames is refused as a failure.
TEST(AudioOutputFile, WrittenFramesAreRewrittenInPlace) {
    test::TempDir dir;
    auto halve = [](int16_t* samples, int frames) {
        // The shift rounds down, not towards zero: -1501 becomes -751 while 1501 becomes 750.
        for (int i = 0; i < 2 * frames; ++i) samples[i] = static_cast<int16_t>(samples[i] >> 1);
    };
    constexpr int kFrames = 7 * 20000;
    // The range is half-open, starting inside the first buffer and ending inside the last, so
    // untouched frames remain on both sides to be checked.
    constexpr int64_t kFirst = 1500, kEnd = 134000;
    for (auto [name, format] : {std::pair{"out.wav", FileFormat::Wav}, std::pair{"out.raw", FileFormat::RawPcm16}}) {
        SCOPED_TRACE(name);
        auto path = dir.path() / name;
        {
            FileOutput output(path.string(), format);
            PatternMixer mixer(44100, 20000, 7);
            mixer.setOutput(&output);
            ASSERT_EQ(mixer.startOutput(), kOk);
            runOffline(output);
            ASSERT_TRUE(output.canRewrite());
            EXPECT_TRUE(output.rewrite(kFirst, kEnd, halve));
            // An empty range succeeds and changes nothing, unlike a backwards one, which is
            // refused below.
            EXPECT_TRUE(output.rewrite(kEnd, kEnd, halve));
            mixer.stopDevice();
            EXPECT_EQ(mixer.closeDevice(), kOk);
            EXPECT_FALSE(output.failed()) << output.errorText();
        }
        auto samples = samplesOf(path, format);
        ASSERT_EQ(samples.size(), 2u * kFrames);
        int wrong = 0;
        for (int f = 0; f < kFrames; ++f) {
            // Expected values use the same shift as halve, since a division would differ for odd
            // negative samples. Frame 133999 is the last one halved.
            const int v = f % 32768, shift = f >= kFirst && f < kEnd ? 1 : 0;
            if (samples[2 * static_cast<size_t>(f)] != v >> shift || samples[2 * static_cast<size_t>(f) + 1] != -v >> shift)
                ++wrong;
        }
        // Counting mismatches gives one failure message instead of up to 140000.
        EXPECT_EQ(wrong, 0);
    }

    struct Refusal {
        const char* name;
        FileFormat format;
        bool stream;
        int64_t first, end;
    };
    // Each output gets 1000 frames, so 0 to 10 is a valid range and only the kind of output can
    // cause the first two refusals.
    const Refusal refusals[] = {{"compressed.flac", FileFormat::Flac, false, 0, 10},
                                {"stream", FileFormat::RawPcm16, true, 0, 10},
                                {"beyond.raw", FileFormat::RawPcm16, false, 100, 5000},
                                {"backwards.wav", FileFormat::Wav, false, 20, 10}};
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.name);
        std::FILE* stream = r.stream ? std::tmpfile() : nullptr;
        {
            // Declared before the mixer and so destroyed after it, as the mixer is given a pointer
            // to it.
            auto output = stream ? std::make_unique<FileOutput>(stream)
                                 : std::make_unique<FileOutput>((dir.path() / r.name).string(), r.format);
            PatternMixer mixer(44100, 1000, 1);
            mixer.setOutput(output.get());
            ASSERT_EQ(mixer.startOutput(), kOk);
            runOffline(*output);
            EXPECT_EQ(output->canRewrite(), !stream && r.format != FileFormat::Flac);
            EXPECT_FALSE(output->rewrite(r.first, r.end, halve));
            EXPECT_TRUE(output->failed());
            EXPECT_FALSE(output->errorText().empty());
            mixer.stopDevice();
            mixer.closeDevice();
        }
        // Closed only after the output that writes to it has been destroyed.
        if (stream) std::fclose(stream);
    }
}

TEST(AudioOutputFile, FormatFromTheFileName) {
    // The extension is matched without regard to case.
    EXPECT_EQ(FileOutput::formatForPath("a/b/song.WAV"), FileFormat::Wav);
    EXPECT_EQ(FileOutput::formatForPath("x.flac"), FileFormat::Flac);
    EXPECT_EQ(FileOutput::formatForPath("x.pcm"), FileFormat::RawPcm16);
    EXPECT_EQ(FileOutput::formatForPath("x.mp3"), std::nullopt);
    // A dot in a directory name does not count as an extension.
    EXPECT_EQ(FileOutput::formatForPath("dir.wav/file"), std::nullopt);
    EXPECT_EQ(FileOutput::formatForPath("noext"), std::nullopt);
}

}  // namespace
}  // namespace quorvia
#endif
