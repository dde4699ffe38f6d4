// The song model as JSON (quorvia-cli dump): round trip, stability, frames, and whole-model
// fingerprints of one real song per format, so that any change to what a loader produces
// shows up here.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

#include "cli/module_json.h"
#include "module/format_detect.h"
#include "module/module.h"
#include "tests/mod_fixture.h"
#include "tests/test_support.h"

namespace quorvia {
namespace {

using Json = nlohmann::ordered_json;

test::ModFixture dumpSong() {
    test::ModFixture desc;
    desc.title = "Dump me";
    desc.songLength = 2;
    desc.orders = {0, 1};
    desc.patterns = {std::vector<test::ModNote>(4), std::vector<test::ModNote>(4)};
    desc.patterns[1][1] = {856, 2, 0x0C, 0x20};
    desc.samples = {{"one", 4, 0, 64, 1, 2, {10, 20, 30, 40, 50, 60, 70, 80}}, {"two", 5, 0, 32, 0, 0, {-1, -2, -3}}};
    return desc;
}

Json loadAndDump(const std::vector<uint8_t>& bytes, const cli::DumpOptions& options = {}) {
    auto m = std::make_unique<Module>();
    EXPECT_EQ(loadModule(*m, bytes), 0);
    return cli::moduleToJson(*m, options);
}

TEST(ModuleDump, RoundTripsAndIsStable) {
    const std::vector<uint8_t> song = test::buildMod(dumpSong());
    Json a = loadAndDump(song);
    Json b = loadAndDump(song);
    EXPECT_EQ(a.dump(), b.dump());
    EXPECT_EQ(Json::parse(a.dump(1)), a);
    EXPECT_EQ(a["title"], "Dump me");
    EXPECT_EQ(a["orders"], Json::parse("[0,1]"));
    EXPECT_EQ(a["channelPanning"].size(), 4u);
    EXPECT_EQ(a["instruments"].size(), 31u);
    EXPECT_EQ(a["instruments"][0]["noteToSample"].size(), 120u);
    EXPECT_EQ(a["patterns"].size(), 2u);
    // Pattern 1, row 0, channel 1: note 37, instrument 2, set volume 0x20 -> 127.
    EXPECT_EQ(a["patterns"][1]["cells"][0][1], Json::parse("[37,2,[[12,127]]]"));
    // Frames 4 and 5 follow the loop end: the guard fix-up repeats the loop start there.
    EXPECT_EQ(a["samples"][0]["sha256"], cli::sha256Hex("\x0a\x14\x1e\x28\x0a\x14\x46\x50", 8));
}

TEST(ModuleDump, FramesGuardFramesAndPatternRange) {
    const std::vector<uint8_t> song = test::buildMod(dumpSong());
    cli::DumpOptions options;
    options.frames = true;
    options.patterns = std::make_pair(1, 1);
    Json j = loadAndDump(song, options);
    const Json& one = j["samples"][0];  // 8 frames, forward loop 0..4 (start 2 frames -> 0)
    EXPECT_EQ(one["frames"], Json::parse("[10,20,30,40,10,20,70,80]"));
    EXPECT_EQ(one["loopLength"], 4);
    EXPECT_EQ(one["guardFrames"], Json::parse("[10,20]"));  // frames 4 and 5 repeat the loop start
    const Json& two = j["samples"][1];  // unlooped: the frame at the end repeats the last one
    EXPECT_EQ(two["guardFrames"], Json::parse("[0]"));
    ASSERT_EQ(j["patterns"].size(), 1u);
    EXPECT_EQ(j["patterns"][0]["index"], 1);
}

#ifdef QV_CLI_PATH
TEST(ModuleDump, CommandReportsDamagedFiles) {
    test::TempFile bad(std::vector<uint8_t>(100, 0x41));
    std::string cmd = std::string(QV_CLI_PATH) + " dump " + bad.path().string() + " >/dev/null 2>&1";
    EXPECT_NE(std::system(cmd.c_str()), 0);
    test::TempFile good(test::buildMod(dumpSong()));
    cmd = std::string(QV_CLI_PATH) + " dump --patterns 0-1 " + good.path().string() + " >/dev/null";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}
#endif

// One real song per format, fingerprinted by the SHA-256 of its whole dump (with frames).
// QV_UPDATE_GOLDEN=1 rewrites the expected values after an intended loader change.
struct RealSong {
    const char* key;
    bool corpus;  // from the Debian corpus, else from the shared test data
    const char* path;
};

const RealSong kRealSongs[] = {
    {"mod", true, "circuslinux-data/finally.mod"},
    {"xm", true, "njam-data/satisfy.xm"},
    {"s3m", true, "njam-data/ritam.s3m"},
    {"stm", false, "stm/axel_f.stm"},
    {"mtm", false, "mtm/FALL2.MTM"},
    {"ptm", false, "ptm/rew_vibr.ptm"},
    {"mdl", false, "mdl/the_spring.mdl"},
    {"amf", false, "amf/XON_BATT.AMF"},
    {"psm-old", false, "psm-old/silver-song0.psm"},
    {"psm-new", false, "psm-new/ep-song1.psm"},
    {"it", true, "cuyo-data/cuyo.it"},
};

std::filesystem::path goldenFile() { return std::filesystem::path(QV_SOURCE_DIR) / "tests/golden/model_dumps.txt"; }

std::map<std::string, std::string> readGolden() {
    std::map<std::string, std::string> values;
    std::ifstream in(goldenFile());
    std::string key, hash;
    while (in >> key >> hash) values[key] = hash;
    return values;
}

TEST(ModuleDump, RealSongFingerprints) {
    auto golden = readGolden();
    bool update = std::getenv("QV_UPDATE_GOLDEN") != nullptr;
    int checked = 0;
    for (const auto& song : kRealSongs) {
        std::optional<std::filesystem::path> path;
        if (song.corpus) {
            if (auto dir = test::corpusDir()) {
                auto p = *dir / song.path;
                if (std::filesystem::exists(p)) path = p;
            }
        } else {
            path = test::testdataFile(song.path);
        }
        if (!path) continue;
        auto m = std::make_unique<Module>();
        if (loadModule(*m, *path) != 0) {
            if (golden.count(song.key)) ADD_FAILURE() << song.key << ": " << *path << " does not load";
            continue;
        }
        cli::DumpOptions options;
        options.frames = true;
        std::string text = cli::moduleToJson(*m, options).dump();
        std::string hash = cli::sha256Hex(text.data(), text.size());
        if (update) {
            golden[song.key] = hash;
        } else if (!golden.count(song.key)) {
            ADD_FAILURE() << song.key << ": no fingerprint yet; run with QV_UPDATE_GOLDEN=1 (" << hash << ")";
        } else {
            EXPECT_EQ(golden[song.key], hash) << song.key << " (" << *path
                                              << "): the loaded model changed; if intended, rerun with QV_UPDATE_GOLDEN=1";
        }
        ++checked;
    }
    if (update) {
        std::ofstream out(goldenFile());
        for (const auto& [key, hash] : golden) out << key << " " << hash << "\n";
    }
    if (checked == 0) GTEST_SKIP() << "no real songs present";
}

}  // namespace
}  // namespace quorvia
