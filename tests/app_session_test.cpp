// The session kept for the next start: the open playlist (its file, or a copy of one that
// was never saved or has changed) and its current entry, and closing the window asking
// about unsaved changes as Exit does.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "tests/app_test_support.h"

namespace quorvia {
namespace {

using test::AppTest;
using Answer = AppHost::Answer;

// The host outlives each Application, so scripted answers and recorded calls carry over from one
// start to the next. restart() works on app but leaves the ended program in it. A test that
// restarts twice must first move the returned Application into app, or the second restart would
// save from the one already shut down.
class AppSession : public AppTest {
protected:
    Path stateDir() { return dir->path() / "state" / "quorvia"; }
    // A program start after this one ended: a new Application over the same host.
    std::unique_ptr<Application> restart() {
        // Saved while the program is still running, before shutDown(), so the session records the
        // playlist as the user left it.
        EXPECT_TRUE(app->saveSession(stateDir()));
        app->shutDown();
        auto next = std::make_unique<Application>(host, [] { return std::make_unique<NullOutput>(); });
        // Started without a file, so whatever playlist the caller then finds can only come from
        // the restoreSession() call below.
        EXPECT_TRUE(next->startUp(std::nullopt));
        next->restoreSession(stateDir());
        return next;
    }
};

TEST_F(AppSession, ASavedPlaylistComesBackWithItsCurrentEntry) {
    const Path a = song("a.mod"), b = song("b.mod");
    const Path list = playlistFile("list.qvl", {a, b});
    ASSERT_TRUE(app->openPlaylistFile(list));
    // Play and then Forward move the current entry to index 1. An index of 0 would prove little,
    // since a list opened afresh could show it too.
    tap(kPlayElement);
    tap(kForwardElement);
    ASSERT_EQ(app->playlist()->currentIndex, 1);

    auto next = restart();
    ASSERT_NE(next->playlist(), nullptr);
    EXPECT_EQ(next->playlistPath(), list);
    EXPECT_FALSE(next->playlist()->modified);
    EXPECT_EQ(next->playlist()->currentIndex, 1);
    EXPECT_EQ(next->modulePath(), b) << "the current entry is loaded";
    EXPECT_FALSE(next->player().isPlaying()) << "and waits for Play";
    EXPECT_FALSE(std::filesystem::exists(stateDir() / "playlist.qvl")) << "no copy of a saved playlist";
}

TEST_F(AppSession, AnUnsavedOrChangedPlaylistComesBackFromACopyStillChanged) {
    // Never saved.
    app->command(kCmdNewPlaylist);
    app->playlist()->addEntry("x.mod", dir->path().string());
    auto next = restart();
    ASSERT_NE(next->playlist(), nullptr);
    EXPECT_EQ(next->playlist()->entryCount(), 1u);
    EXPECT_TRUE(next->playlist()->modified) << "closing asks about it again";
    EXPECT_TRUE(next->playlistPath().empty());

    // Saved, then changed: the copy holds the change, Save still writes the playlist's file.
    const Path list = playlistFile("list.qvl", {song("a.mod")});
    // The restored program takes the place of the ended one, so the next restart() saves its
    // state.
    app = std::move(next);
    // Answers the question about the restored playlist, which still counts as changed when another
    // one is opened over it.
    host.answers.push_back(Answer::No);
    ASSERT_TRUE(app->openPlaylistFile(list));
    // The file holds one entry and the open playlist now two, so the counts below tell which of
    // them was brought back.
    app->playlist()->addEntry("added.mod", dir->path().string());
    next = restart();
    ASSERT_NE(next->playlist(), nullptr);
    EXPECT_EQ(next->playlistPath(), list);
    EXPECT_EQ(next->playlist()->entryCount(), 2u);
    EXPECT_TRUE(next->playlist()->modified);
    // Read straight from disk, past the application, as the restored playlist would show the
    // copy's entries.
    Playlist onDisk;
    ASSERT_TRUE(onDisk.read(list));
    EXPECT_EQ(onDisk.entryCount(), 1u) << "the playlist's own file is not touched";

    // Closed: nothing comes back.
    app = std::move(next);
    // The playlist is still marked as changed, so closing it asks once more, and No lets it go.
    host.answers.push_back(Answer::No);
    app->command(kCmdClosePlaylist);
    next = restart();
    EXPECT_EQ(next->playlist(), nullptr);
}

TEST_F(AppSession, DontSaveAtExitDiscardsTheEditsForTheNextStart) {
    const Path a = song("a.mod"), b = song("b.mod");
    const Path list = playlistFile("list.qvl", {a, b});
    ASSERT_TRUE(app->openPlaylistFile(list));
    tap(kPlayElement);
    tap(kForwardElement);
    // The file has two entries and this makes three. Answering No at Exit must bring the count
    // back to two, while index 1 is valid before and after.
    app->playlist()->addEntry("added.mod", dir->path().string());
    host.answers = {Answer::No};
    app->command(kCmdExit);
    ASSERT_TRUE(host.called("quit"));
    ASSERT_NE(app->playlist(), nullptr);
    EXPECT_EQ(app->playlist()->entryCount(), 2u) << "back as its file holds it";
    EXPECT_FALSE(app->playlist()->modified);
    EXPECT_EQ(app->playlist()->currentIndex, 1) << "the song playing stays current";
    // This saves after the question was answered, so the discarded third entry must not get into
    // the session.
    auto next = restart();
    ASSERT_NE(next->playlist(), nullptr);
    EXPECT_EQ(next->playlist()->entryCount(), 2u);
    EXPECT_FALSE(next->playlist()->modified);
    EXPECT_EQ(next->modulePath(), b);

    // A playlist never saved is dropped: nothing comes back.
    app = std::move(next);
    host.answers = {Answer::No};
    app->command(kCmdNewPlaylist);
    app->playlist()->addEntry("x.mod", dir->path().string());
    // Assigned rather than appended, so that exactly one answer waits for Exit, whether or not the
    // new playlist used up the earlier one.
    host.answers = {Answer::No};
    app->command(kCmdExit);
    EXPECT_EQ(app->playlist(), nullptr);
    next = restart();
    EXPECT_EQ(next->playlist(), nullptr);
}

TEST_F(AppSession, APlaylistOfTheCommandLineAsksNothingAndKeepsTheRestoredEdits) {
    app->command(kCmdNewPlaylist);
    app->playlist()->addEntry("unsaved.mod", dir->path().string());
    EXPECT_TRUE(app->saveSession(stateDir()));
    app->shutDown();
    app = std::make_unique<Application>(host, [] { return std::make_unique<NullOutput>(); });
    ASSERT_TRUE(app->startUp(std::nullopt));
    // The session comes back before the playlist of the command line is opened by the second
    // startUp(), so there are unsaved edits for it to replace.
    app->restoreSession(stateDir());
    ASSERT_TRUE(app->playlist() && app->playlist()->modified) << "restored, marked as changed";

    // No question is scripted: one would fail the test.
    const Path list = playlistFile("given.qvl", {song("a.mod")});
    ASSERT_TRUE(app->startUp(list));
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(app->playlistPath(), list);
    EXPECT_TRUE(app->player().isPlaying());
    ASSERT_EQ(host.noticeBar.size(), 1u);
    // The replaced edits go to a file of their own in the state directory. The single notice has
    // to contain its full path, as no question told the user about them.
    const Path kept = stateDir() / "unsaved-playlist-1.qvl";
    EXPECT_NE(host.noticeBar[0].find(kept.string()), std::string::npos) << host.noticeBar[0];
    Playlist edits;
    ASSERT_TRUE(edits.read(kept));
    EXPECT_EQ(edits.entry(0).name, "unsaved.mod");
}

TEST_F(AppSession, ADamagedOrMissingSessionBringsNothingBack) {
    // In turn: a playlist file that does not exist, a current index too large for 64 bits, raw
    // bytes, and a long text without any line end or equals sign. The raw bytes need the explicit
    // length 4, because a string built from the literal alone would end at its leading zero byte.
    for (const std::string& text : {std::string("playlist=/no/such/list.qvl\ncopy=0\ncurrent=0\n"),
                                    std::string("copy=1\ncurrent=99999999999999999999\n"), std::string("\0\xff=\n", 4),
                                    std::string(100000, 'x')}) {
        std::filesystem::create_directories(stateDir());
        std::ofstream(stateDir() / "session", std::ios::binary) << text;
        // Each round has a damaged copy in place, so the case with copy=1 finds a file but no
        // readable playlist. Both streams are temporaries, closed at the end of their statements,
        // so the text is on disk before the session is read.
        std::ofstream(stateDir() / "playlist.qvl", std::ios::binary) << "QVPL broken";
        app->restoreSession(stateDir());
        EXPECT_EQ(app->playlist(), nullptr);
    }
    // Here even the directory is missing, unlike the rounds above, which create it.
    app->restoreSession(dir->path() / "nowhere");
    EXPECT_EQ(app->playlist(), nullptr);
}

}  // namespace
}  // namespace quorvia
