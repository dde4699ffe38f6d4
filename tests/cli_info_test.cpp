#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

#include "tests/mod_fixture.h"
#include "tests/test_support.h"

#ifdef QV_CLI_PATH
namespace quorvia {
namespace {

struct CliRun {
    int status;
    std::string out;
};

CliRun runCli(const std::string& args) {
    std::string cmd = std::string(QV_CLI_PATH) + " " + args + " 2>/dev/null";
    CliRun r{-1, {}};
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(CliInfo, JsonForOneAndSeveralFilesAndErrors) {
    test::ModSpec spec;
    spec.title = "Info song";
    spec.tag = "6CHN";
    spec.channels = 6;
    test::TempFile good(test::buildMod(spec), "good.mod");
    test::TempFile bad(std::vector<uint8_t>(64, 7), "bad.mod");

    CliRun one = runCli("info --json " + good.path().string());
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

    // A damaged and a missing file fail, but the good one is still reported.
    CliRun several = runCli("info --json " + bad.path().string() + " " + good.path().string() + " /no/such.mod");
    EXPECT_NE(several.status, 0);
    auto arr = nlohmann::json::parse(several.out);
    ASSERT_TRUE(arr.is_array());
    ASSERT_EQ(arr.size(), 1u);
    EXPECT_EQ(arr[0]["file"], good.path().string());

    CliRun text = runCli("info " + good.path().string());
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("Instruments/Samples:  31/31"), std::string::npos) << text.out;
    EXPECT_EQ(runCli("--version").status, 0);
}

}  // namespace
}  // namespace quorvia
#endif
