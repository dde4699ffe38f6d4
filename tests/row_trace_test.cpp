#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "cli/row_trace.h"
#include "module/pattern_cell.h"
#include "tests/song_fixture.h"

// The command-line support library is built with the command-line tool.
#ifdef QV_CLI_PATH
namespace quorvia {
namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// One line per row played, in playing order, with what the engine made of each cell.
TEST(RowTrace, OneLinePerRowWithNotesPeriodsVolumesAndEffects) {
    test::SongBuilder song(2);
    song.pattern(0, 4).pattern(1, 2).orders({0, 1}).sample(1, 4000).speed(3);
    song.cell(0, 0, 0, {49, 1, {}});
    song.cell(0, 1, 1, {58, 1, {{fx::kVolumeSlide, 0x03}}});
    song.cell(0, 2, 0, {0, 0, {{fx::kPatternBreak, 0x01}}});
    auto module = song.take();
    std::ostringstream out;
    ASSERT_TRUE(cli::writeRowTrace(*module, out, 60));
    auto rows = lines(out.str());
    ASSERT_EQ(rows.size(), 4u) << out.str();  // rows 0..2 of pattern 0, then row 1 of pattern 1
    EXPECT_NE(rows[0].find(" o0 p0 r0 | 0: C-4 p1712 v255 | 1: --- p0 v0"), std::string::npos) << rows[0];
    EXPECT_NE(rows[1].find("| 1: A-4 p"), std::string::npos) << rows[1];
    EXPECT_NE(rows[1].find(" 0A:03"), std::string::npos) << rows[1];
    EXPECT_NE(rows[2].find(" 0D:01"), std::string::npos) << rows[2];
    EXPECT_NE(rows[3].find(" o1 p1 r1 |"), std::string::npos) << rows[3];
}

}  // namespace
}  // namespace quorvia
#endif
