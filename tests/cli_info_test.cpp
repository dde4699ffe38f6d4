/*
 * Runs the command-line program's info command and checks its exit status and what it prints, as
 * JSON and as text. Each test builds small songs in memory, puts them into temporary files, runs
 * the program on them through runCli and compares the output with the values the song was built
 * from. The first test covers one file, several files and refused files, the second the texts and
 * sample data inside a song. Both exist only where QV_CLI_PATH is defined.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/it_fixture.h"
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
    // Stop here on failure: json::parse throws on output that is not JSON.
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
    // One file gives an object, several give an array in command-line order, so the damaged file
    // comes first. The size must hold before the elements are indexed.
    ASSERT_EQ(arr.size(), 3u);
    EXPECT_EQ(arr[0]["file"], bad.path().string());
    EXPECT_TRUE(arr[0]["error"].is_string());
    EXPECT_EQ(arr[1]["file"], good.path().string());
    EXPECT_EQ(arr[1]["title"], "Info song");
    EXPECT_EQ(arr[2]["error"], "File not found!");

    // A file far larger than any song is refused before it is read, and says why.
    test::TempFile huge(test::buildMod(desc), "huge.mod");
    // 65 MiB, one above the limit named in the message. The start of the file is still a valid
    // MOD, so the size alone is the reason to refuse it.
    std::filesystem::resize_file(huge.path(), (65u << 20));  // sparse: no disk space used
    test::CliResult refused = runCli("info --json " + huge.path().string() + " " + good.path().string());
    EXPECT_NE(refused.status, 0);
    EXPECT_EQ(nlohmann::json::parse(refused.out)[0]["error"], "File larger than 64 MiB: too large to be a song");

    test::CliResult text = runCli("info " + good.path().string());
    EXPECT_EQ(text.status, 0);
    EXPECT_NE(text.out.find("Instruments/Samples:  31/31"), std::string::npos) << text.out;
    EXPECT_EQ(runCli("--version").status, 0);
}

// The song's insides: message, instruments and samples, decoded from code page 437.
TEST(CliInfo, MessageInstrumentsAndSamplesAsTextAndJson) {
    test::ItFixture desc = test::basicIt();
    // The literal is split because a hex escape takes in all hex digits that follow: "\xE1e" would
    // be read as one number.
    desc.title = "Gr\x81\xE1" "e";  // "Grüße"
    desc.special = 0x01;
    // Expected below: byte 0x01 becomes a space, so two spaces follow "Hello"; each carriage
    // return becomes a newline; the last three bytes become box-drawing characters.
    desc.message = "Hello \x01there\r\r\xC9\xCD\xBB";
    desc.samples[0].name = "K\x84se";
    desc.samples[0].length = 16;
    desc.samples[0].data.assign(16, 0);
    desc.samples[0].loopBegin = 4;
    desc.samples[0].loopEnd = 12;
    desc.samples[0].c5Speed = 22050;
    desc.samples[0].volume = 48;
    test::TempFile song(test::buildIt(desc), "insides.it");

    test::CliResult json = runCli("info --json --message --instruments --samples " + song.path().string());
    ASSERT_EQ(json.status, 0) << json.out;
    auto j = nlohmann::json::parse(json.out);
    EXPECT_EQ(j["title"], "Gr\u00FC\u00DFe");
    EXPECT_EQ(j["message"], "Hello  there\n\n\u2554\u2550\u2557");
    ASSERT_EQ(j["instrumentList"].size(), 1u);
    EXPECT_EQ(j["instrumentList"][0]["number"], 1);
    ASSERT_EQ(j["sampleList"].size(), desc.samples.size());
    const auto& first = j["sampleList"][0];
    EXPECT_EQ(first["name"], "K\u00E4se");
    EXPECT_EQ(first["loop"], "forward 4-12");
    EXPECT_EQ(first["bits"], 8);
    EXPECT_EQ(first["volume"], 48);
    EXPECT_EQ(first["c5Speed"], 22050);
    EXPECT_EQ(j["sampleList"][1]["bits"], 16);

    test::CliResult text = runCli("info --message --samples " + song.path().string());
    ASSERT_EQ(text.status, 0);
    // The message is indented by four spaces, its empty line included.
    EXPECT_NE(text.out.find("  Message:\n    Hello  there\n    \n    \u2554\u2550\u2557\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  Samples:\n  # Name"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("K\u00E4se"), std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("Instruments:\n"), std::string::npos) << "not asked for";
}

}  // namespace
}  // namespace quorvia
#endif
