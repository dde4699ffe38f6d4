#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/mod_fixture.h"
#include "tests/test_support.h"

#ifdef QV_CLI_PATH
namespace quorvia {
namespace {

using test::runCli;

TEST(CliInfo, JsonForOneAndSeveralFilesAndErrors) {
    test::ModFixture desc;
    desc.title = "Info song";
    desc.tag = "6CHN";
    desc.channels = 6;
    test::TempFile good(test::buildMod(desc), "good.mod");
    test::TempFile bad(std::vector<uint8_t>(64, 7), "bad.mod");

    test::CliResult one = runCli("info --json " + good.path().string());
    ASSERT_EQ(one.status, 0);
    auto j = nlohmann::json::parse(one.out);
    EXPECT_EQ(j["file"], good.path().string());
    EXPECT_EQ(j["format"], "MOD");
    EXPECT_EQ(j["title"], "Info song");
    EXPECT_EQ(j["tracker"], "Protracker");
    EXPECT_EQ(j["signature"], "6CHN");
    EXPECT_EQ(j["channels"], 6);
    EXPECT_EQ(j["songLength"], 1);
    EXPECT_EQ(j["instruments"], 31);

    // A damaged and a missing file fail, with their errors in their elements; the good one
    // is still reported.
    test::CliResult several = runCli("info --json " + bad.path().string() + " " + good.path().string() + " /no/such.mod");
    EXPECT_NE(several.status, 0);
    auto arr = nlohmann::json::parse(several.out);
    ASSERT_TRUE(arr.is_array());
    ASSERT_EQ(arr.size(), 3u);
    EXPECT_EQ(arr[0]["file"], bad.path().string());
    EXPECT_TRUE(arr[0]["error"].is_string());
    EXPECT_EQ(arr[1]["file"], good.path().string());
    EXPECT_EQ(arr[1]["title"], "Info song");
    EXPECT_EQ(arr[2]["error"], "File not found!");

    // A file far larger than any song is refused before it is read, and says why.
    test::TempFile huge(test::buildMod(desc), "huge.mod");
    std::filesystem::resize_file(huge.path(), (65u << 20));  // sparse: no disk space used
    test::CliResult refused = runCli("info --json " + huge.path().string() + " " + good.path().string());
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(nlohmann::json::parse(refused.out)[0]["error"], "File larger than 64 MiB: too large to be a song");

    test::CliResult text = runCli("info " + good.path().string());
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("Instruments/Samples:  31/31"), std::string::npos) << text.out;
    EXPECT_EQ(runCli("--version").status, 0);
}

}  // namespace
}  // namespace quorvia
#endif
