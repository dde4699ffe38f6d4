// Whole songs through the player into an offline output: exact length, golden PCM of the
// demo song, every corpus MOD to its end, and the render command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>

#include "engine/core/player.h"
#include "engine/core/song_length.h"
#include "mixer/null_output.h"
#include "module/format_detect.h"
#include "module/module.h"
#include "tests/song_fixture.h"
#include "tests/test_support.h"
#ifdef QV_HAVE_PLATFORM
#include "cli/module_json.h"
#endif

namespace quorvia {
namespace {

struct Rendered {
    uint64_t frames = 0;
    bool ended = false;
    std::vector<int16_t> pcm;
};

// How a render mixes: the interpolation kind and volume ramping.
struct Mixing {
    Interpolation interpolation = Interpolation::Linear;
    bool ramping = true;
};

// Plays `module` once at `rate` with `mixing` into a null output.
Rendered render(const Module& module, int rate, Mixing mixing, bool keep, double maxSeconds = 1200,
                PlaybackRules rules = kDefaultPlaybackRules) {
    Rendered r;
    NullOutput output([&](const int16_t* data, int frames) {
        r.frames += static_cast<uint64_t>(frames);
        if (keep) r.pcm.insert(r.pcm.end(), data, data + 2 * frames);
    });
    auto player = std::make_unique<Player>(rate);
    player->setBufferSize(60);
    player->setPlaybackRules(rules);
    player->interpolation = mixing.interpolation;
    player->volumeRamping = mixing.ramping;
    player->setStopAtSongEnd(true);
    player->setOutput(&output);
    output.setFrameLimit(static_cast<int64_t>(maxSeconds * rate));
    EXPECT_EQ(player->start(&module, false, 0), 0);
    runOffline(output);
    r.ended = player->hasSongEnded();
    player->stop();
    return r;
}

[[maybe_unused]] std::filesystem::path demoPath() { return std::filesystem::path(QV_SOURCE_DIR) / "data/demo.mod"; }

TEST(Render, LengthIsTheMeasuredDurationAtEveryRate) {
    // A short song: 3 orders, a break and a jump past the end that ends it.
    test::SongBuilder b;
    b.orders({0, 1, 2}).sample(1, 3000, 0, 3000);
    b.cell(0, 0, 0, {49, 1, {}}).cell(0, 10, 1, {0, 0, {{fx::kPatternBreak, 0x60}}});
    b.cell(1, 5, 2, {0, 0, {{fx::kSetTempo, 77}}}).cell(1, 20, 3, {0, 0, {{fx::kPositionJump, 200}}});
    auto song = b.take();
    SongDuration d = measureSongDuration(*song, 7200.0, kDefaultPlaybackRules);
    ASSERT_TRUE(d.ends);
    EXPECT_GT(d.seconds, 1.0);
    for (int rate : {48000, 44100, 22050, 11025}) {
        SCOPED_TRACE(rate);
        Rendered r = render(*song, rate, Mixing{}, false);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.frames, d.frames44100 * static_cast<uint64_t>(rate) / 44100u);
    }
}

#ifdef QV_HAVE_PLATFORM
// The demo song's PCM for the mixing routines at 44100 Hz. After an intended change
// of the sound, QV_UPDATE_GOLDEN=1 rewrites tests/golden/demo_render.txt.
TEST(Render, DemoSongGoldenPcm) {
    auto module = std::make_unique<Module>();
    ASSERT_EQ(loadModule(*module, demoPath()), 0);
    const auto golden = std::filesystem::path(QV_SOURCE_DIR) / "tests/golden/demo_render.txt";
    std::map<std::string, std::string> expected;
    {
        std::ifstream in(golden);
        std::string key, hash;
        while (in >> key >> hash) expected[key] = hash;
    }
    const bool update = std::getenv("QV_UPDATE_GOLDEN") != nullptr;
    std::map<std::string, std::string> got;
    const struct {
        const char* name;
        Mixing mixing;
    } routines[] = {{"plain", {Interpolation::None, false}},          {"ramped", {Interpolation::None, true}},
                    {"interpolated", {Interpolation::Linear, false}}, {"interpolated-ramped", {Interpolation::Linear, true}},
                    {"cubic-ramped", {Interpolation::Cubic, true}},   {"sinc-ramped", {Interpolation::Sinc, true}}};
    for (const auto& routine : routines) {
        Rendered r = render(*module, 44100, routine.mixing, true, 1200, PlaybackRules::Classic);
        ASSERT_TRUE(r.ended);
        got[routine.name] = cli::sha256Hex(r.pcm.data(), r.pcm.size() * sizeof(int16_t));
    }
    if (update) {
        std::ofstream out(golden);
        for (const auto& [key, hash] : got) out << key << " " << hash << "\n";
        return;
    }
    for (const auto& [key, hash] : got) {
        EXPECT_EQ(expected[key], hash) << "demo song rendered with the " << key
                                       << " routine changed; new hash " << hash
                                       << ". If the change of sound is intended, run the tests with QV_UPDATE_GOLDEN=1";
    }
}
#endif

// Under the sanitizers mixing is many times slower: there every third song is rendered
// whole (the release build renders them all) and the others are only measured.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr size_t kRenderEvery = 3;
#else
constexpr size_t kRenderEvery = 1;
#endif

TEST(Render, EveryCorpusModPlaysToItsEnd) {
    auto files = test::corpusFiles({"MOD"});
    if (files.empty()) GTEST_SKIP() << "no corpus: run tools/fetch-corpus.sh";
    for (size_t i = 0; i < files.size(); ++i) {
        const auto& f = files[i];
        SCOPED_TRACE(f.string());
        auto module = std::make_unique<Module>();
        if (loadModule(*module, f) != 0) continue;  // the loader tests judge damaged files
        SongDuration d = measureSongDuration(*module, 7200.0, kDefaultPlaybackRules);
        ASSERT_TRUE(d.ends);
        EXPECT_GT(d.seconds, 2.0);
        EXPECT_LT(d.seconds, 1200.0);
        if (i % kRenderEvery != 0) continue;
        Rendered r = render(*module, 44100, Mixing{}, false);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.frames, d.frames44100);
    }
}

// Real songs of the shared test data (formats the corpus has none of), played once to
// their end.
TEST(Render, RealSongsPlayToTheirEnd) {
    int played = 0;
    for (const char* file : {"mdl/the_spring.mdl", "amf/XON_BATT.AMF", "psm-old/silver-song0.psm",
                             "psm-new/ep-song1.psm"}) {
        auto path = test::testdataFile(file);
        if (!path) continue;
        SCOPED_TRACE(file);
        auto module = std::make_unique<Module>();
        ASSERT_EQ(loadModule(*module, *path), 0);
        SongDuration d = measureSongDuration(*module, 7200.0, kDefaultPlaybackRules);
        ASSERT_TRUE(d.ends);
        EXPECT_GT(d.seconds, 2.0);
        Rendered r = render(*module, 44100, Mixing{}, false);
        EXPECT_TRUE(r.ended);
        EXPECT_EQ(r.frames, d.frames44100);
        ++played;
    }
    if (played == 0) GTEST_SKIP() << "no real songs present";
}

#ifdef QV_CLI_PATH
TEST(Render, CommandWritesTheWholeSongOnce) {
    test::TempDir dir;
    auto wav = dir.path() / "demo.wav";
    std::string cmd = std::string(QV_CLI_PATH) + " render " + demoPath().string() + " -o " + wav.string() +
                      " 2>" + (dir.path() / "err.txt").string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    auto module = std::make_unique<Module>();
    ASSERT_EQ(loadModule(*module, demoPath()), 0);
    SongDuration d = measureSongDuration(*module, 7200.0, kDefaultPlaybackRules);
    // 44 bytes of RIFF header, then 4 bytes per frame.
    EXPECT_EQ(std::filesystem::file_size(wav), 44 + 4 * d.frames44100);

    // By default the amplification is the loudest that does not clip, chosen while the
    // song renders; the file is the one the setting it names gives.
    std::ifstream errors(dir.path() / "err.txt");
    std::string text((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    auto at = text.find("Amplification ");
    ASSERT_NE(at, std::string::npos) << text;
    std::string chosen = text.substr(at + 14, text.find(' ', at + 14) - at - 14);
    auto named = dir.path() / "named.wav";
    cmd = std::string(QV_CLI_PATH) + " render " + demoPath().string() + " -a " + chosen + " -o " + named.string() +
          " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << chosen;
    EXPECT_TRUE(test::readFileBytes(wav) == test::readFileBytes(named)) << chosen;

    auto raw = dir.path() / "demo.raw";
    cmd = std::string(QV_CLI_PATH) + " render " + demoPath().string() + " -o - --rate 11025 --no-interpolation >" +
          raw.string() + " 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    EXPECT_EQ(std::filesystem::file_size(raw), 4 * d.frames44100 / 4);

    // A missing file and an unknown output format fail with a message.
    cmd = std::string(QV_CLI_PATH) + " render /no/such.mod -o " + wav.string() + " 2>/dev/null";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    cmd = std::string(QV_CLI_PATH) + " render " + demoPath().string() + " -o " + (dir.path() / "x.mp3").string() +
          " 2>/dev/null";
    EXPECT_NE(std::system(cmd.c_str()), 0);
}

TEST(Render, ASongCutAtMaxSecondsIsNotSaidNeverToEnd) {
    test::TempDir dir;
    const auto err = dir.path() / "err.txt";
    const std::string cmd = std::string(QV_CLI_PATH) + " render " + demoPath().string() + " --max-seconds 1 -o " +
                            (dir.path() / "cut.wav").string() + " 2>" + err.string();
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::ifstream errors(err);
    const std::string text((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
    // The demo song ends, after more than a second.
    EXPECT_NE(text.find("cut at --max-seconds"), std::string::npos) << text;
    EXPECT_EQ(text.find("does not end"), std::string::npos) << text;
}
#endif

}  // namespace
}  // namespace quorvia
