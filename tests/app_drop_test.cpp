// Files dropped onto the main window, as a file manager sends them: the URI list through
// to what the application opens and plays.
#include <gtest/gtest.h>

#include "app/command_ids.h"
#include "app/desktop/file_drop.h"
#include "app/desktop/mpris_model.h"
#include "tests/app_test_support.h"

namespace quorvia {
namespace {

using test::AppTest;
using Answer = AppHost::Answer;

// Sends dropped files through the same steps as a real drop, from URI text to a playing song,
// without a window. The helpers build the text, parseUriList splits it, planDrop decides what the
// files mean and applyDrop carries that out on the application. The host stands in for the
// dialogs: a test sets its answers before a drop, then reads the questions and messages it
// collected. Questions add up over a test, so their count covers the earlier drops too.
class AppDrop : public AppTest {
protected:
    // Drops the files as Nautilus does: percent-encoded file URIs, CRLF line ends.
    void drop(const std::vector<std::string>& uris) {
        std::string text;
        for (const auto& uri : uris) text += uri + "\r\n";
        app->applyDrop(planDrop(parseUriList(text)));
    }
    void dropFiles(const std::vector<Path>& files) {
        std::vector<std::string> uris;
        // The encoder comes from the MPRIS code, so these tests also check that its URIs decode
        // back to the same path.
        for (const auto& f : files) uris.push_back(fileUriOf(f));
        drop(uris);
    }
    // A modified playlist, as New Playlist leaves it.
    void makeModifiedPlaylist() {
        app->command(kCmdNewPlaylist);
        // A failed ASSERT leaves just this helper, and the calling test runs on.
        ASSERT_NE(app->playlist(), nullptr);
        // A new playlist counts as modified even while empty, which is what makes the next drop
        // ask before replacing it.
        ASSERT_TRUE(app->playlist()->modified);
    }
};

TEST_F(AppDrop, OneModuleOpensAndPlays) {
    // The name mixes spaces with characters of two and three UTF-8 bytes, so each byte must
    // survive percent-encoding and decoding for the path to match.
    const Path file = song("Mein Lied – äöü ♫.mod");
    dropFiles({file});
    EXPECT_EQ(app->modulePath(), file);
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_EQ(elementState(kPlayElement), 1);
    EXPECT_TRUE(host.messages.empty());
    // One module is played on its own and does not create a playlist.
    EXPECT_EQ(app->playlist(), nullptr);
}

TEST_F(AppDrop, OnePlaylistOpensAsOpenPlaylistDoes) {
    const Path a = song("a.mod");
    const Path list = playlistFile("my list.qvl", {a, song("b.mod")});

    makeModifiedPlaylist();
    host.answers = {Answer::Cancel};
    dropFiles({list});
    EXPECT_EQ(host.questions.size(), 1u);
    // The caption is that of the Open Playlist command.
    EXPECT_EQ(host.questions[0].second, "Open playlist...");
    // The playlist from New Playlist has no entries and the dropped one has two, so 0 shows that
    // the old one is still there.
    EXPECT_EQ(app->playlist()->entryCount(), 0u) << "Cancel keeps the current playlist";

    host.answers = {Answer::No};
    dropFiles({list});
    ASSERT_NE(app->playlist(), nullptr);
    EXPECT_EQ(app->playlist()->entryCount(), 2u);
    EXPECT_EQ(app->playlistPath(), list);
    EXPECT_FALSE(app->player().isPlaying()) << "opening a playlist starts nothing";
}

TEST_F(AppDrop, SeveralModulesBecomeANewPlaylistPlayingTheFirst) {
    const std::vector<Path> files = {song("one.mod"), song("two two.mod"), song("drei é.mod")};
    makeModifiedPlaylist();
    host.answers = {Answer::Cancel};
    dropFiles(files);
    EXPECT_EQ(app->playlist()->entryCount(), 0u) << "Cancel changes nothing";
    EXPECT_FALSE(app->player().isPlaying());

    host.answers = {Answer::No};
    dropFiles(files);
    ASSERT_NE(app->playlist(), nullptr);
    ASSERT_EQ(app->playlist()->entryCount(), 3u);
    // The entries keep the order of the drop and are not sorted by name.
    for (size_t i = 0; i < files.size(); ++i) EXPECT_EQ(app->playlist()->entryPath(static_cast<long>(i)), files[i].string());
    // The new playlist has no file yet and is marked modified, so replacing it later asks again.
    EXPECT_TRUE(app->playlistPath().empty());
    EXPECT_TRUE(app->playlist()->modified);
    EXPECT_EQ(app->playlist()->currentIndex, 0);
    EXPECT_EQ(app->playlist()->nextIndex, 1);
    EXPECT_EQ(app->modulePath(), files[0]);
    EXPECT_TRUE(app->player().isPlaying());

    // A further drop of several replaces that unsaved playlist after asking again.
    host.answers = {Answer::No};
    dropFiles({files[2], files[1]});
    // One question for each of the three drops: Cancel, No and this No.
    EXPECT_EQ(host.questions.size(), 3u);
    // The files were dropped in reverse order, and the first one dropped plays, not the first by
    // name.
    EXPECT_EQ(app->modulePath(), files[2]);
    EXPECT_EQ(app->playlist()->entryCount(), 2u);
}

TEST_F(AppDrop, OtherFilesAreIgnoredWithAMessage) {
    const Path module = song("keep.mod");
    // A song must already be playing, so that the loop can show that a rejected drop neither stops
    // nor replaces it.
    app->openModuleFile(module, true);
    const Path text = writeFile("notes.txt", {'n', 'o'});

    struct Case {
        std::vector<std::string> uris;
        std::string named;  // what the message must name
    };
    // The cases are a file that is no module, a URI that is not a file, a percent sign without two
    // hex digits, a missing file and a directory. Where no path can be had from the URI, the
    // message names the URI itself.
    const std::vector<Case> cases = {
        {{fileUriOf(text)}, "notes.txt"},
        {{"https://example.com/song.mod"}, "https://example.com/song.mod"},
        {{"file:///tmp/broken%2.mod"}, "file:///tmp/broken%2.mod"},
        {{fileUriOf(dir->path() / "gone.mod")}, "gone.mod"},
        {{fileUriOf(dir->path())}, dir->path().filename().string()},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that exactly one message must come from this drop.
        host.messages.clear();
        drop(c.uris);
        ASSERT_EQ(host.messages.size(), 1u) << c.named;
        EXPECT_NE(host.messages[0].first.find(c.named), std::string::npos) << host.messages[0].first;
        EXPECT_EQ(host.messages[0].second, kDropCaption);
        EXPECT_EQ(app->modulePath(), module) << "the song plays on";
        EXPECT_TRUE(app->player().isPlaying());
    }

    // A module among other files still plays; the others are named.
    host.messages.clear();
    const Path other = song("other.mod");
    // A line starting with # is a comment in a URI list and is no file. One module remains, so it
    // plays as a single drop would.
    drop({fileUriOf(text), "# comment", fileUriOf(other)});
    EXPECT_EQ(app->modulePath(), other);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].first.find("notes.txt"), std::string::npos);
}

}  // namespace
}  // namespace quorvia
