/*
 * Checks the texts that SongWindowModel makes from a loaded module: window title, message, detail
 * rows, sample names and the rows copied as text. Each test writes a small song, opens it through
 * the Application and passes app->module() and app->modulePath() to follow(), after which the
 * model answers for that song. follow() returns true when the model was made anew and false when
 * nothing changed, so a caller can tell whether to redraw.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "app/command_ids.h"
#include "app/song_window.h"
#include "tests/app_test_support.h"
#include "tests/it_fixture.h"

namespace quorvia::test {
namespace {

class AppSongWindow : public AppTest {
protected:
    // An IT song with a message and named samples, in code page 437.
    Path songWithMessage() {
        ItFixture desc = basicIt();
        // Bytes 0x81 and 0xE1 are u-umlaut and sharp s in code page 437. The literal is split
        // before the "e" because a hex escape takes in every hex digit that follows it.
        desc.title = "Gr\x81\xE1" "e";
        desc.special = 0x01;
        desc.message = "Line one\r  Line two\r";
        desc.samples[0].name = "K\x84se";
        desc.samples[1].name = "Bass";
        return writeFile("message.it", buildIt(desc));
    }
};

TEST_F(AppSongWindow, SongInfoOpensTheWindowWhichFollowsTheLoadedSong) {
    EXPECT_TRUE(app->command(kCmdSongInfo));
    EXPECT_TRUE(host.called("songWindow"));
    EXPECT_TRUE(app->menuState().isEnabled(kCmdSongInfo));

    SongWindowModel model;
    model.follow(app->module(), app->modulePath());
    EXPECT_FALSE(model.hasSong());
    EXPECT_EQ(model.windowTitle(), "Song Info");

    ASSERT_TRUE(app->openModuleFile(songWithMessage(), true));
    ASSERT_TRUE(model.follow(app->module(), app->modulePath()));
    EXPECT_FALSE(model.follow(app->module(), app->modulePath())) << "the same song: nothing to redo";
    EXPECT_EQ(model.windowTitle(), "Song Info - Gr\u00FC\u00DFe");
    EXPECT_EQ(model.message(), "Line one\n  Line two\n");
    std::vector<std::string> labels, values;
    for (const SongDetail& d : model.details()) labels.push_back(d.label), values.push_back(d.value);
    EXPECT_EQ(labels, (std::vector<std::string>{"Format", "Title", "Tracker", "Channels", "Orders", "Patterns",
                                                "Instruments", "Samples", "Duration", "Text"}));
    EXPECT_EQ(values[0], "IT (Impulse Tracker)");
    EXPECT_EQ(values[1], "Gr\u00FC\u00DFe");
    EXPECT_EQ(values[9], "CP437");
    ASSERT_EQ(model.samples().size(), 2u);
    EXPECT_EQ(model.samples()[0].name, "K\u00E4se");

    // Another song replaces it; without a song the window shows none.
    ASSERT_TRUE(app->openModuleFile(song("plain.mod"), true));
    ASSERT_TRUE(model.follow(app->module(), app->modulePath()));
    EXPECT_EQ(model.details()[0].value, "MOD (Protracker Modules)");
    EXPECT_EQ(model.message(), "");
    // A null module counts as a change too, so the old song's rows are dropped.
    EXPECT_TRUE(model.follow(nullptr, {}));
    EXPECT_FALSE(model.hasSong());
    EXPECT_TRUE(model.details().empty());
}

TEST_F(AppSongWindow, CopiedRowsAreTabSeparatedUnderAHeading) {
    ASSERT_TRUE(app->openModuleFile(songWithMessage(), false));
    SongWindowModel model;
    model.follow(app->module(), app->modulePath());
    // The rows as selected, in the order shown (here sorted the other way); unknown rows are left out.
    const std::string text = model.samplesText({1, 0, 7});
    const auto first = text.find('\n');
    EXPECT_EQ(text.substr(0, first), "#\tName\tLength\tLoop\tBits\tVolume\tC5 speed\tFinetune");
    // Selected indices count from 0 but the "#" column from 1: index 1 is the row "2", Bass.
    EXPECT_EQ(text.substr(first + 1, 7), "2\tBass\t");
    EXPECT_NE(text.find("\n1\tK\u00E4se\t"), std::string::npos) << text;
    // The heading and two rows each end in a newline, which makes three; a row for index 7 would
    // make a fourth.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_EQ(model.instrumentsText({0}), "#\tName\tSamples\n1\tlead\t1\n");
}

}  // namespace
}  // namespace quorvia::test
