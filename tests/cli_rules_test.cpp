// quorvia-cli's --rules: the two rule sets by name, in any case, and nothing else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/test_support.h"

#ifdef QV_CLI_PATH
namespace quorvia {
namespace {

TEST(CliRules, ByNameOnly) {
    const std::string song = std::string(QV_SOURCE_DIR) + "/data/demo.mod";
    test::TempDir dir;
    const std::string out = (dir.path() / "song.raw").string();
    // Three seconds at a low rate keep the renders short, yet the two rule sets must already
    // differ within them.
    auto render = [&](const std::string& options) {
        EXPECT_EQ(test::runCli("render " + song + " -o " + out + " --rate 11025 --max-seconds 3 " + options).status, 0)
            << options;
        return test::readFileBytes(out);
    };
    const std::vector<uint8_t> classic = render("--rules classic");
    const std::vector<uint8_t> tracker = render("--rules tracker");
    EXPECT_TRUE(classic != tracker) << "a MOD song plays alike by both rule sets";
    // Without the option a MOD song is rendered by the tracker rules.
    EXPECT_TRUE(render("") == tracker);
    EXPECT_TRUE(render("--rules Classic") == classic);
    // Numbers are no substitute for the names. The quotes keep the empty string as an argument of
    // its own; without them --rules would have no value at all.
    for (const char* refused : {"0", "1", "2", "impulse", ""})
        EXPECT_NE(test::runCli("info " + song + " --rules '" + refused + "'").status, 0) << refused;
}

// dump's subsong lengths come from the rules asked for, as info's Duration does.
TEST(CliRules, DumpMeasuresTheSubsongsByTheRulesAsked) {
    const std::string song = std::string(QV_SOURCE_DIR) + "/data/demo.mod";
    for (const char* rules : {"classic", "tracker"}) {
        const test::CliResult dump = test::runCli("dump " + song + " --rules " + rules);
        const test::CliResult info = test::runCli("info --json " + song + " --rules " + rules);
        ASSERT_EQ(dump.status, 0) << rules;
        ASSERT_EQ(info.status, 0) << rules;
        // Takes the number after the first occurrence of the key: from "durationSeconds": 12.5 it
        // reads 12.5, as stod skips the space. A missing key gives -1.
        const auto seconds = [](const std::string& json, const std::string& key) {
            const size_t at = json.find("\"" + key + "\":");
            return at == std::string::npos ? -1.0 : std::stod(json.substr(json.find(':', at) + 1));
        };
        // Needed before the comparison: if the key were missing from both outputs, -1 would equal
        // -1 and the test would pass.
        EXPECT_GT(seconds(dump.out, "durationSeconds"), 0.0) << rules;
        EXPECT_EQ(seconds(dump.out, "durationSeconds"), seconds(info.out, "durationSeconds")) << rules;
    }
}

}  // namespace
}  // namespace quorvia
#endif
