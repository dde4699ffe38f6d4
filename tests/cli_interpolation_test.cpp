// quorvia-cli's --interpolation: each kind renders its own sound, the default is the kind
// kDefaultInterpolation names, and the switches of earlier versions keep their meaning.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "cli/interpolation_option.h"
#include "tests/test_support.h"

#ifdef QV_CLI_PATH
namespace quorvia {
namespace {

TEST(CliInterpolation, KindsByNameAndTheEarlierSwitches) {
    const std::string song = std::string(QV_SOURCE_DIR) + "/data/demo.mod";
    test::TempDir dir;
    const std::string out = (dir.path() / "song.raw").string();
    // All renders go to the same file, so its bytes must be read before the next call overwrites
    // it. The options come last on the command line.
    auto render = [&](const std::string& options) {
        EXPECT_EQ(test::runCli("render " + song + " -o " + out + " --rate 11025 " + options).status, 0) << options;
        return test::readFileBytes(out);
    };
    std::map<std::string, std::vector<uint8_t>> byKind;
    for (const char* kind : {"none", "linear", "cubic", "sinc"}) byKind[kind] = render(std::string("--interpolation ") + kind);
    // The values named hash are the complete rendered files, not digests. Each pair is compared,
    // so no two kinds may give the same bytes.
    for (const auto& [kind, hash] : byKind)
        for (const auto& [other, otherHash] : byKind)
            if (kind != other) {
                EXPECT_TRUE(hash != otherHash) << kind << " and " << other << " sound the same";
            }
    EXPECT_TRUE(render("") == byKind[interpolationName(cli::kDefaultInterpolation)]);
    // Without a name the switch means linear. Nothing follows it on the command line here, so no
    // later argument can be taken for the name.
    EXPECT_TRUE(render("--interpolation") == byKind["linear"]);
    EXPECT_TRUE(render("--no-interpolation") == byKind["none"]);
    // An unknown name must fail the run rather than fall back to the default.
    EXPECT_NE(test::runCli("render " + song + " -o - --interpolation spline").status, 0);
    EXPECT_EQ(test::runCli("snapshot " + song + " --seconds 1 --interpolation sinc -o /dev/null").status, 0);
}

}  // namespace
}  // namespace quorvia
#endif
