// Playback control of the application: the skin buttons, the end of a song moving through
// the playlist, opening modules and playlists, the unsaved-changes question and a file
// handed over by a second program start.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/desktop/file_drop.h"
#include "app/desktop/mpris_model.h"
#include "app/song_loading.h"
#include "app/song_window.h"
#include "tests/mod_fixture.h"
#include "tests/app_test_support.h"

namespace quorvia {
namespace {

using test::AppTest;
using Answer = AppHost::Answer;

constexpr const char* kLoaderFailed = "Loader failed\n(corrupt file maybe?)";

// A message is the error's own text, then the file's name and the reason.
void expectFailureMessage(const std::string& text, const std::string& firstLines, const std::string& file,
                          const std::string& reason) {
    EXPECT_EQ(text.substr(0, firstLines.size()), firstLines) << text;
    EXPECT_NE(text.find(file + ": " + reason), std::string::npos) << text;
}

class AppPlayback : public AppTest {
protected:
    // Opens a playlist of `count` songs and starts its first entry with Play.
    void startPlaylist(unsigned count, unsigned orders = 1, bool short_ = false) {
        std::vector<Path> songs;
        for (unsigned i = 0; i < count; ++i) songs.push_back(song("song" + std::to_string(i) + ".mod", orders, short_));
        entries = songs;
        ASSERT_TRUE(app->openPlaylistFile(playlistFile("list.qvl", songs)));
        tap(kPlayElement);
        ASSERT_TRUE(app->player().isPlaying());
        expectEntry(0, count > 1 ? 1 : -1);
    }
    void expectEntry(int current, int next) {
        ASSERT_NE(app->playlist(), nullptr);
        EXPECT_EQ(app->playlist()->currentIndex, current);
        EXPECT_EQ(app->playlist()->nextIndex, next);
        if (current >= 0) {
            EXPECT_EQ(app->modulePath(), entries[static_cast<size_t>(current)]);
        }
    }
    // Stopped with `file` still loaded, so that Play plays it again.
    void expectStoppedKeeping(const Path& file) {
        EXPECT_FALSE(app->player().isPlaying());
        EXPECT_NE(app->module(), nullptr);
        EXPECT_EQ(app->modulePath(), file);
        EXPECT_EQ(elementState(kPlayElement), 0);
    }

    std::vector<Path> entries;
};

TEST_F(AppPlayback, RewindRestartsAfterAMomentAndGoesBackBeforeIt) {
    startPlaylist(3);
    tap(kForwardElement);
    expectEntry(1, 2);
    EXPECT_TRUE(app->player().isPlaying()) << "Forward keeps playing when it was playing";

    play(2.0);
    tap(kRewindElement);
    expectEntry(1, 2);
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_LT(app->player().getSubBlocksPlayed(), kRewindRestartSubBlocks) << "the song restarted";

    play(0.2);
    tap(kRewindElement);
    expectEntry(0, 1);
    EXPECT_TRUE(app->player().isPlaying());

    tap(kRewindElement);
    expectEntry(-1, 0);
    expectStoppedKeeping(entries[0]);
    EXPECT_TRUE(host.called("refreshEditor 3"));
}

TEST_F(AppPlayback, ForwardOnTheLastEntryStopsThereAndTheNextForwardStartsTheList) {
    startPlaylist(2);
    tap(kForwardElement);
    expectEntry(1, -1);
    tap(kForwardElement);
    expectEntry(-1, -1);
    expectStoppedKeeping(entries[1]);
    // The song is no longer the playlist's current one: Forward goes to the first entry,
    // stopped as it was.
    tap(kForwardElement);
    expectEntry(0, 1);
    EXPECT_FALSE(app->player().isPlaying());
    tap(kPlayElement);
    EXPECT_TRUE(app->player().isPlaying());
}

TEST_F(AppPlayback, FromASongNotInThePlaylistForwardAndRewindGoToTheListsEnds) {
    const Path a = song("a.mod"), b = song("b.mod"), c = song("c.mod");
    entries = {a, b, c};
    struct Case {
        int button;
        int entry;
    };
    for (const Case& k : {Case{kForwardElement, 0}, Case{kRewindElement, 2}}) {
        SCOPED_TRACE(k.button);
        app->command(kCmdClosePlaylist);
        app->openModuleFile(song("outside.mod"), true);
        // A freshly read playlist: nothing current, the first entry next.
        ASSERT_TRUE(app->openPlaylistFile(playlistFile("list.qvl", entries)));
        tap(k.button);
        expectEntry(k.entry, k.entry + 1 < 3 ? k.entry + 1 : -1);
        EXPECT_TRUE(app->player().isPlaying()) << "it played, so the entry plays";
        // A finished playlist (nothing current, nothing next) the same way.
        app->openModuleFile(song("outside.mod"), true);
        tap(k.button);
        expectEntry(k.entry, k.entry + 1 < 3 ? k.entry + 1 : -1);
    }
    // Shuffled, the ends of the play order.
    app->seedShuffle(5);
    app->command(kCmdShuffle);
    ASSERT_TRUE(app->playlist()->shuffled());
    ASSERT_NE(app->playlist()->firstToPlay(), 0) << "a seed that tells the orders apart";
    ASSERT_NE(app->playlist()->lastToPlay(), 2);
    app->openModuleFile(song("outside.mod"), true);
    tap(kForwardElement);
    EXPECT_EQ(app->playlist()->currentIndex, app->playlist()->firstToPlay());
    app->openModuleFile(song("outside.mod"), true);
    tap(kRewindElement);
    EXPECT_EQ(app->playlist()->currentIndex, app->playlist()->lastToPlay());
}

TEST_F(AppPlayback, ForwardAndRewindWithoutAPlaylistLeaveTheSongAlone) {
    Path file = song("alone.mod", 4);
    app->openModuleFile(file, true);
    play(0.2);
    tap(kForwardElement);
    tap(kRewindElement);
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_EQ(app->modulePath(), file);
}

TEST_F(AppPlayback, StopKeepsTheSongAndPlayPlaysItAgainFromTheStart) {
    startPlaylist(1);
    play(1.0);
    const uint64_t subBlocks = app->player().getSubBlocksPlayed();
    tap(kStopElement);
    EXPECT_FALSE(app->player().isPlaying());
    EXPECT_NE(app->module(), nullptr);
    EXPECT_EQ(app->modulePath(), entries[0]);
    EXPECT_EQ(elementState(kPlayElement), 0);
    EXPECT_EQ(elementState(kStopElement), 0);

    tap(kPlayElement);
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_EQ(app->player().getOrderPosition(), 0);
    EXPECT_LT(app->player().getSubBlocksPlayed(), subBlocks) << "Play after Stop starts from the beginning";

    // A song from outside the playlist the same.
    const Path other = song("other.mod");
    app->openModuleFile(other, true);
    ASSERT_TRUE(app->player().isPlaying());
    tap(kStopElement);
    expectStoppedKeeping(other);
    tap(kStopElement);
    expectStoppedKeeping(other);
    tap(kPlayElement);
    EXPECT_TRUE(app->player().isPlaying());
}

TEST_F(AppPlayback, OpenFilePlaysWhatItOpens) {
    const Path first = song("first.mod"), second = song("second.mod");
    host.moduleChoices = {first};
    app->chooseModuleFile();
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_EQ(app->modulePath(), first);
    EXPECT_EQ(elementState(kPlayElement), 1);
    // Also over a paused song.
    tap(kPlayElement);
    ASSERT_TRUE(app->player().isPaused());
    host.moduleChoices = {second};
    app->chooseModuleFile();
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_FALSE(app->player().isPaused());
    EXPECT_EQ(app->modulePath(), second);
    // The stopped song handed over again plays.
    tap(kStopElement);
    app->handOver(second);
    EXPECT_TRUE(app->player().isPlaying());
}

TEST_F(AppPlayback, PlayWithNothingLoadedAsksForAFileAndPlaysIt) {
    app->command(kCmdVolumeWindow);
    host.moduleChoices.push_back(std::nullopt);
    tap(kPlayElement);
    EXPECT_TRUE(host.called("chooseModule")) << "the volume window is hidden around the dialog";
    EXPECT_TRUE(host.volumeWindowShown);
    EXPECT_EQ(elementState(kPlayElement), 0);
    EXPECT_EQ(app->module(), nullptr);

    Path file = song("chosen.mod");
    host.moduleChoices.push_back(file);
    tap(kPlayElement);
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_EQ(elementState(kPlayElement), 1);
    EXPECT_EQ(app->modulePath(), file);

    // A damaged choice is reported and the song stays as it was.
    host.moduleChoices.push_back(writeFile("junk.mod", std::vector<uint8_t>(100, 7)));
    tap(kStopElement);
    app->chooseModuleFile();
    ASSERT_FALSE(host.messages.empty());
    EXPECT_EQ(host.messages.back().second, "Error");
    expectFailureMessage(host.messages.back().first, kLoaderFailed, "junk.mod", "not a song in a format");
    EXPECT_EQ(app->modulePath(), file);
    EXPECT_EQ(elementState(kPlayElement), 0);
}

TEST_F(AppPlayback, PlayPausesAndResumesAtTheSamePlace) {
    app->openModuleFile(song("paused.mod"), true);
    play(1.0);
    tap(kPlayElement);
    EXPECT_TRUE(app->player().isPaused());
    EXPECT_EQ(elementState(kPlayElement), 0);
    const int row = app->player().getRow();
    play(1.0);
    EXPECT_EQ(app->player().getRow(), row);
    ticks(20);
    EXPECT_EQ(elementState(kPlayElement), 0);

    app->tapButton(kPlayElement);
    EXPECT_FALSE(app->player().isPaused());
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_EQ(elementState(kPlayElement), 1);
    EXPECT_EQ(app->player().getRow(), row);
}

TEST_F(AppPlayback, HeldForwardStepsOrdersEverySeventhTickAndItsReleaseKeepsTheEntry) {
    startPlaylist(2, 8);
    pressElement(kForwardElement);
    std::vector<int> orders;
    for (int i = 0; i < 22; ++i) {
        app->timerTick();
        orders.push_back(app->player().getOrderPosition());
    }
    // The slow work runs on the eighth tick after the press, then on every seventh.
    EXPECT_EQ(orders[6], 0);
    EXPECT_EQ(orders[7], 1);
    EXPECT_EQ(orders[13], 1);
    EXPECT_EQ(orders[14], 2);
    EXPECT_EQ(orders[21], 3);
    EXPECT_EQ(elementState(kForwardElement), 1) << "held: the pen is down";

    releaseElement(kForwardElement);
    expectEntry(0, 1);
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_EQ(app->player().getOrderPosition(), 3);
    EXPECT_EQ(elementState(kForwardElement), 0);

    // Held Rewind steps back; sliding off it lets go at once.
    pressElement(kRewindElement);
    ticks(8);
    EXPECT_EQ(app->player().getOrderPosition(), 2);
    app->penMove(0, 0);
    EXPECT_EQ(elementState(kRewindElement), 0);
    ticks(14);
    EXPECT_EQ(app->player().getOrderPosition(), 2);
    app->penUp(0, 0);
    expectEntry(0, 1);
    EXPECT_EQ(app->player().getOrderPosition(), 2);
}

TEST_F(AppPlayback, TheEndOfASongMovesThroughThePlaylistAndTheLastOneStops) {
    startPlaylist(2, 1, true);
    playToEnd();
    app->timerTick();
    expectEntry(1, -1);
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_EQ(elementState(kPlayElement), 1);
    EXPECT_TRUE(host.called("refreshEditor 2"));

    playToEnd();
    app->timerTick();
    expectEntry(-1, -1);
    expectStoppedKeeping(entries[1]);
    EXPECT_TRUE(host.messages.empty());
    ticks(3);
    expectStoppedKeeping(entries[1]);
}

TEST_F(AppPlayback, WithRepeatTheSongNeverEnds) {
    app->command(kCmdRepeat);
    startPlaylist(2, 1, true);
    for (int i = 0; i < 10; ++i) {
        play(0.5);
        app->timerTick();
    }
    EXPECT_FALSE(app->player().hasSongEnded());
    EXPECT_TRUE(app->player().isPlaying());
    expectEntry(0, 1);

    // Turned off while playing, the song ends at its next end.
    app->command(kCmdRepeat);
    playToEnd();
    app->timerTick();
    expectEntry(1, -1);
}

TEST_F(AppPlayback, ShuffleAndPlaylistRepeatChooseWhatFollows) {
    app->seedShuffle(3);
    app->command(kCmdShuffle);
    std::vector<Path> songs;
    for (int i = 0; i < 5; ++i) songs.push_back(song("s" + std::to_string(i) + ".mod", 1, true));
    entries = songs;
    ASSERT_TRUE(app->openPlaylistFile(playlistFile("list.qvl", songs)));
    ASSERT_TRUE(app->playlist()->shuffled()) << "an opened playlist takes the menu's order";
    const long first = app->playlist()->firstToPlay();
    tap(kPlayElement);
    ASSERT_EQ(app->playlist()->currentIndex, first) << "Play starts the shuffled order";
    std::vector<long> played = {first};
    for (int i = 0; i < 4; ++i) {
        playToEnd();
        app->timerTick();
        played.push_back(app->playlist()->currentIndex);
        EXPECT_TRUE(app->player().isPlaying());
    }
    std::vector<long> sorted = played;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<long>{0, 1, 2, 3, 4})) << "each song once";
    EXPECT_NE(played, sorted);

    // With playlist repeat the end of the last song starts the order again.
    app->command(kCmdPlaylistRepeat);
    EXPECT_EQ(app->playlist()->nextIndex, first);
    playToEnd();
    app->timerTick();
    EXPECT_EQ(app->playlist()->currentIndex, first);
    EXPECT_TRUE(app->player().isPlaying());

    // Shuffle off: the list's own order from the song playing now; without repeat the
    // last entry ends playback again.
    app->command(kCmdShuffle);
    app->command(kCmdPlaylistRepeat);
    EXPECT_EQ(app->playlist()->nextIndex, first + 1 < 5 ? first + 1 : -1);
}

TEST_F(AppPlayback, ARepeatingListOfWhichNoEntryLoadsStopsToo) {
    app->command(kCmdPlaylistRepeat);
    entries = {dir->path() / "a.mod", dir->path() / "b.mod"};
    ASSERT_TRUE(app->openPlaylistFile(playlistFile("list.qvl", entries)));
    tap(kPlayElement);
    EXPECT_EQ(app->module(), nullptr);
    EXPECT_EQ(host.notices.size(), 2u);
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(app->playlist()->currentIndex, -1);
}

TEST_F(AppPlayback, ASongWithoutPlaylistStaysLoadedStoppedAtItsEnd) {
    const Path once = song("once.mod", 1, true);
    app->openModuleFile(once, true);
    playToEnd();
    ticks(3);
    expectStoppedKeeping(once);
    EXPECT_EQ(app->playlist(), nullptr);
    tap(kPlayElement);
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_EQ(elementState(kPlayElement), 1);
}

TEST_F(AppPlayback, EntriesThatCannotBeLoadedAreSkippedWithANoticeAndTheListPlaysOn) {
    const Path first = song("first.mod", 1, true);
    const Path missing = dir->path() / "gone.mod";
    const Path junk = writeFile("junk.mod", std::vector<uint8_t>(300, 9));
    const Path third = song("third.mod");
    entries = {first, missing, junk, third};
    ASSERT_TRUE(app->openPlaylistFile(playlistFile("list.qvl", entries)));
    // Play on an entry that cannot be loaded goes on to the next that can.
    app->playlist()->select(1);
    tap(kPlayElement);
    expectEntry(3, -1);
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_EQ(host.notices.size(), 2u);

    // Rewind walks back over them the same way.
    tap(kRewindElement);
    expectEntry(0, 1);
    EXPECT_EQ(host.notices.size(), 4u);

    host.notices.clear();
    playToEnd();
    ticks(3);
    // The end of the first song goes past both broken entries to the last one.
    expectEntry(3, -1);
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_TRUE(host.messages.empty()) << "no message waits for an answer";
    ASSERT_EQ(host.notices.size(), 2u);
    EXPECT_EQ(host.notices[0], "Skipped gone.mod: no such file");
    EXPECT_EQ(host.notices[1], "Skipped junk.mod: not a song in a format Quorvia reads");
}

TEST_F(AppPlayback, EveryNoticeStaysReadableUntilTheNextSongOrTheBarCloses) {
    const Path missing = dir->path() / "gone.mod";
    const Path text = writeFile("notes.txt.mod", std::vector<uint8_t>(500, 'x'));
    entries = {song("first.mod"), missing, text, song("last.mod"), song("after.mod")};
    ASSERT_TRUE(app->openPlaylistFile(playlistFile("list.qvl", entries)));
    tap(kPlayElement);
    tap(kForwardElement);
    // Both skips are there to read, with the song that plays instead.
    expectEntry(3, 4);
    EXPECT_EQ(host.noticeBar, (std::vector<std::string>{"Skipped gone.mod: no such file",
                                                        "Skipped notes.txt.mod: not a song in a format Quorvia reads"}));
    EXPECT_EQ(app->notices(), host.noticeBar);
    // Others may add theirs (a warning about the song loaded).
    app->addNotice("last.mod: a warning");
    EXPECT_EQ(host.noticeBar.size(), 3u);
    // The next song takes them away.
    tap(kForwardElement);
    expectEntry(4, -1);
    EXPECT_TRUE(host.noticeBar.empty());
    EXPECT_TRUE(app->notices().empty());
    // So does the window closing its bar.
    app->addNotice("one");
    app->clearNotices();
    EXPECT_TRUE(host.noticeBar.empty());
    EXPECT_TRUE(app->notices().empty());
}

TEST_F(AppPlayback, AListOfWhichNoEntryLoadsStopsWithOneMessage) {
    entries = {dir->path() / "a.mod", writeFile("b.mod", {}), dir->path() / "c.mod"};
    ASSERT_TRUE(app->openPlaylistFile(playlistFile("list.qvl", entries)));
    tap(kPlayElement);
    EXPECT_FALSE(app->player().isPlaying());
    EXPECT_EQ(app->module(), nullptr);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0].second, "Error");
    EXPECT_NE(host.messages[0].first.find("a.mod: no such file"), std::string::npos);
    EXPECT_EQ(host.notices[1], "Skipped b.mod: damaged: the file is empty");
    EXPECT_EQ(app->playlist()->currentIndex, -1);
    EXPECT_EQ(app->playlist()->nextIndex, -1);
}

// A song whose file ends inside its sample data plays what is there; the notice bar and
// the song window say what is missing, and the next song's notices replace them.
TEST_F(AppPlayback, ASongCutInItsSampleDataPlaysAndSaysWhatIsMissing) {
    test::ModFixture desc;
    desc.samples = {{"lead", 300, 0, 64, 0, 0, {}}};
    std::vector<uint8_t> bytes = test::buildMod(desc);
    bytes.resize(bytes.size() - 200);
    const Path cut = writeFile("cut.mod", bytes);
    ASSERT_TRUE(app->openModuleFile(cut, true));
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_EQ(app->notices(), std::vector<std::string>{"cut.mod: sample 1 is cut short: 400 of 600 bytes are in the file"});
    SongWindowModel model;
    model.follow(app->module(), app->modulePath());
    EXPECT_EQ(model.details().back().label, "Warning");
    EXPECT_EQ(model.details().back().value, "sample 1 is cut short: 400 of 600 bytes are in the file");

    ASSERT_TRUE(app->openModuleFile(song("whole.mod"), true));
    EXPECT_TRUE(app->notices().empty());
}

TEST_F(AppPlayback, EveryFailedOpenNamesItsFileAndReasonAndTheSongPlaysOn) {
    const Path playing = song("playing.mod", 4);
    app->openModuleFile(playing, true);
    ASSERT_TRUE(app->player().isPlaying());
    const Path folder = dir->path() / "folder.mod";
    std::filesystem::create_directory(folder);
    // An XM by its signature, of a version its loader refuses.
    const std::vector<uint8_t> futureXm = test::Bytes()
                                              .str("Extended Module: ")
                                              .str(std::string(20, 'A'))
                                              .u8(0x1A)
                                              .str(std::string(20, 'T'))
                                              .le16(0x0999)
                                              .le32(276)
                                              .zeros(300)
                                              .vec();
    struct Case {
        Path file;
        const char* firstLines;
        const char* reason;
    };
    const Case cases[] = {
        {dir->path() / "missing.mod", "File not found!", "no such file"},
        {folder, "Could not open requested file", "a folder, not a file"},
        {writeFile("empty.mod", {}), kLoaderFailed, "damaged: the file is empty"},
        {writeFile("text.mod", std::vector<uint8_t>(3000, 'a')), kLoaderFailed, "not a song in a format Quorvia reads"},
        {writeFile("future.xm", futureXm), kLoaderFailed, "XM song: version 9.99 cannot be read (1.02 and 1.04 can)"},
        {writeFile("cut.xm", std::vector<uint8_t>(futureXm.begin(), futureXm.begin() + 80)), kLoaderFailed,
         "XM song: cut short: the header needs 336 bytes, the file has 80"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.filename().string());
        host.messages.clear();
        EXPECT_FALSE(app->openModuleFile(c.file, true));
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0].second, "Error");
        expectFailureMessage(host.messages[0].first, c.firstLines, c.file.filename().string(), c.reason);
        EXPECT_EQ(app->modulePath(), playing);
        EXPECT_TRUE(app->player().isPlaying()) << "the song that played goes on";
    }
    // The same through the Open File dialog.
    host.moduleChoices.push_back(dir->path() / "missing.mod");
    app->chooseModuleFile();
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_EQ(app->modulePath(), playing);
}

TEST(SongLoading, TheHeadingAgreesWithTheReason) {
    struct Case {
        ErrorCode code;
        const char* reason;
        const char* heading;
    };
    const Case cases[] = {
        {kErrFileNotFound, "no such file", "File not found!"},
        {kErrFileNotFound, "permission denied", "Could not open requested file"},
        {kErrFileNotFound, "a folder, not a file", "Could not open requested file"},
        {kErrLoaderFailed, "not a song in a format Quorvia reads", kLoaderFailed},
        {kErrOutOfMemory, "not enough memory to load it", "Out of memory!"},
    };
    for (const Case& c : cases) {
        SongLoad load;
        load.code = c.code;
        load.reason = c.reason;
        expectFailureMessage(loadFailureText(load, "/music/song.mod"), c.heading, "song.mod", c.reason);
    }
}

TEST_F(AppPlayback, ABadPlaylistGetsTheSameMessageOnEveryPath) {
    // No playlist inside, only its name says it is one.
    const Path bad = writeFile("bad.qvl", std::vector<uint8_t>(200, 'x'));
    MprisModel remote(*app);
    const std::vector<std::pair<const char*, std::function<void()>>> paths = {
        {"command line", [&] { app->startUp(bad); }},
        {"Open Playlist", [&] {
             host.playlistChoices = {bad};
             app->command(kCmdOpenPlaylist);
         }},
        {"second start", [&] { app->handOver(bad); }},
        {"drop", [&] { app->applyDrop(planDrop(parseUriList(fileUriOf(bad) + "\r\n"))); }},
        {"remote", [&] { remote.openUri(fileUriOf(bad)); }},
    };
    for (const auto& [name, run] : paths) {
        SCOPED_TRACE(name);
        host.messages.clear();
        run();
        ASSERT_EQ(host.messages.size(), 1u);
        expectFailureMessage(host.messages[0].first, kLoaderFailed, "bad.qvl", "not a Quorvia playlist, or a damaged one");
        EXPECT_EQ(app->playlist(), nullptr);
    }
}

TEST_F(AppPlayback, OpeningAModuleShowsLoadingAndRestoresTheInfoPage) {
    app->penDown(60, 170);  // the status strip: elapsed -> remaining time
    app->penUp(60, 170);
    ASSERT_EQ(app->state().infoPage, 1);
    std::vector<int> pages;
    host.onRepaint = [&] { pages.push_back(app->state().infoPage); };
    app->openModuleFile(song("load.mod"), false);
    ASSERT_FALSE(pages.empty());
    EXPECT_EQ(pages.front(), kLoadingInfoPage);
    EXPECT_EQ(app->state().infoPage, 1);
    EXPECT_FALSE(app->player().isPlaying()) << "opened without start";

    // A file that has gone is "File not found!"; what was loaded stays.
    app->openModuleFile(dir->path() / "nothing.mod", true);
    ASSERT_EQ(host.messages.size(), 1u);
    expectFailureMessage(host.messages[0].first, "File not found!", "nothing.mod", "no such file");
    EXPECT_NE(app->module(), nullptr);
}

TEST_F(AppPlayback, TheUnsavedChangesQuestionGuardsEveryPlaylistReplacingCommand) {
    const Path other = playlistFile("other.qvl", {song("a.mod")});
    struct Case {
        const char* caption;
        std::function<void()> run;
        // Whether the command went ahead, given the playlist it started with.
        std::function<bool(const Playlist*)> done;
    };
    // (A new playlist may be made where the old one was: it is told apart by its entry.)
    const auto replaced = [&](const Playlist*) {
        const Playlist* now = app->playlist();
        return !now || now->entryCount() == 0 || now->entry(0).name != "marker";
    };
    const std::vector<Case> cases = {
        {"New playlist...", [&] { app->command(kCmdNewPlaylist); }, replaced},
        {"Close playlist...", [&] { app->command(kCmdClosePlaylist); }, replaced},
        {"Exit...", [&] { app->command(kCmdExit); }, [&](const Playlist*) { return host.called("quit"); }},
        {"Open playlist...", [&] { app->openPlaylistFile(other); }, replaced},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        host.answers = {Answer::No};
        app->command(kCmdNewPlaylist);  // an empty playlist counts as modified
        host.questions.clear();
        host.calls.clear();
        Playlist* before = app->playlist();
        ASSERT_TRUE(before && before->modified);
        before->addEntry("marker", "/music");

        host.answers = {Answer::Cancel};
        c.run();
        ASSERT_EQ(host.questions.size(), 1u);
        EXPECT_EQ(host.questions[0].first, "Your current playlist has been modified!\nSave current playlist?");
        EXPECT_EQ(host.questions[0].second, c.caption);
        EXPECT_FALSE(c.done(before)) << "Cancel changes nothing";

        // Save for a playlist without a file opens Save as; cancelling it cancels the
        // command too.
        host.answers = {Answer::Yes};
        host.saveChoices = {std::nullopt};
        c.run();
        EXPECT_TRUE(host.answers.empty() && host.saveChoices.empty());
        EXPECT_FALSE(c.done(before)) << "Cancel in Save as";
        EXPECT_TRUE(app->playlist()->modified);

        // A name given: the playlist is written there, then the command goes ahead.
        const Path saved = dir->path() / (std::string("saved") + std::to_string(c.caption[0]) + ".qvl");
        host.answers = {Answer::Yes};
        host.saveChoices = {saved};
        c.run();
        EXPECT_TRUE(c.done(before));
        Playlist written;
        ASSERT_TRUE(written.read(saved));
        EXPECT_EQ(written.entry(written.entryCount() - 1).name, "marker");
    }
}

TEST_F(AppPlayback, SaveInTheQuestionWritesThePlaylistsOwnFileAndAFailedSaveCancels) {
    const Path folder = dir->path() / "lists";
    std::filesystem::create_directory(folder);
    const Path list = folder / "list.qvl";
    std::filesystem::copy_file(playlistFile("made.qvl", {song("a.mod")}), list);
    ASSERT_TRUE(app->openPlaylistFile(list));
    app->playlist()->addEntry("b.mod", dir->path().string());

    // No save dialog (none is scripted): the file it came from is written.
    host.answers = {Answer::Yes};
    app->command(kCmdExit);
    EXPECT_TRUE(host.called("quit"));
    EXPECT_TRUE(host.saveDialogStarts.empty());
    Playlist onDisk;
    ASSERT_TRUE(onDisk.read(list));
    EXPECT_EQ(onDisk.entryCount(), 2u);
    EXPECT_FALSE(app->playlist()->modified);

    // Its folder gone (a file in its place): the failure is told and nothing quits.
    host.calls.clear();
    app->playlist()->addEntry("c.mod", dir->path().string());
    std::filesystem::remove_all(folder);
    writeFile("lists", {1, 2, 3});
    host.answers = {Answer::Yes};
    app->command(kCmdExit);
    EXPECT_FALSE(host.called("quit"));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_NE(host.messages[0].first.find(list.string()), std::string::npos) << host.messages[0].first;
    EXPECT_TRUE(app->playlist()->modified);
    // The menu's Save does the same as the question's.
    app->command(kCmdSavePlaylist);
    EXPECT_EQ(host.messages.size(), 2u);
    EXPECT_TRUE(host.saveDialogStarts.empty());
}

TEST_F(AppPlayback, PlaylistCommandsReplaceSaveAndCloseThePlaylist) {
    const Path songA = song("a.mod");
    const Path listFile = playlistFile("list.qvl", {songA, song("b.mod")});

    // New playlist: empty, no path, the editor opens on it.
    app->command(kCmdNewPlaylist);
    ASSERT_NE(app->playlist(), nullptr);
    EXPECT_TRUE(host.editor);
    app->playlist()->addEntry("a.mod", dir->path().string());

    // Save with no path asks for one; the dialog starts empty.
    const Path saved = dir->path() / "saved.qvl";
    host.saveChoices = {saved};
    app->command(kCmdSavePlaylist);
    EXPECT_EQ(app->playlistPath(), saved);
    EXPECT_TRUE(Playlist::isPlaylistFile(saved));
    EXPECT_FALSE(app->playlist()->modified);
    EXPECT_FALSE(app->menuState().savePlaylistEnabled);

    // Opening another playlist while the editor is open reopens it; nothing plays.
    host.calls.clear();
    host.playlistChoices = {listFile};
    app->command(kCmdOpenPlaylist);
    EXPECT_EQ(app->playlistPath(), listFile);
    EXPECT_EQ(app->playlist()->entryCount(), 2u);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"choosePlaylist", "closeEditor", "openEditor"}));
    EXPECT_FALSE(app->player().isPlaying());

    // Save as starts at the current path and changes it.
    const Path copy = dir->path() / "copy.qvl";
    host.saveChoices = {copy};
    app->command(kCmdSavePlaylistAs);
    EXPECT_EQ(host.saveDialogStarts.back(), listFile);
    EXPECT_EQ(app->playlistPath(), copy);

    // A name typed without ".qvl" gets it, and the question about replacing a file is
    // about that name: No goes back to the dialog, at that name.
    const Path typed = dir->path() / "fresh";
    host.calls.clear();
    host.saveChoices = {dir->path() / "copy", typed};
    host.answers = {AppHost::Answer::No};
    app->command(kCmdSavePlaylistAs);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"savePlaylist", "ask replace copy.qvl", "savePlaylist"}));
    EXPECT_EQ(host.saveDialogStarts.back(), copy);
    EXPECT_EQ(app->playlistPath(), dir->path() / "fresh.qvl");
    EXPECT_FALSE(std::filesystem::exists(typed));
    // Yes replaces it.
    host.calls.clear();
    host.saveChoices = {dir->path() / "copy"};
    host.answers = {AppHost::Answer::Yes};
    app->command(kCmdSavePlaylistAs);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"savePlaylist", "ask replace copy.qvl"}));
    EXPECT_EQ(app->playlistPath(), copy);

    // A file that is no playlist is reported; the playlist and its path stay.
    Playlist* kept = app->playlist();
    host.playlistChoices = {songA};
    app->command(kCmdOpenPlaylist);
    EXPECT_EQ(app->playlist(), kept);
    EXPECT_EQ(app->playlistPath(), copy);
    ASSERT_EQ(host.messages.size(), 1u);
    expectFailureMessage(host.messages[0].first, kLoaderFailed, songA.filename().string(), "not a Quorvia playlist");

    // A place that cannot be written is reported, and the path stays.
    host.saveChoices = {dir->path() / "no-such-folder" / "x.qvl"};
    app->command(kCmdSavePlaylistAs);
    EXPECT_EQ(app->playlistPath(), copy);
    EXPECT_EQ(host.messages.back().second, "Error");

    // Close: no playlist, the editor goes; the path is kept.
    app->command(kCmdClosePlaylist);
    EXPECT_EQ(app->playlist(), nullptr);
    EXPECT_FALSE(host.editor);
    EXPECT_EQ(app->playlistPath(), copy);
}

TEST_F(AppPlayback, AFileHandedOverEqualToTheCurrentOneIsIgnored) {
    const Path first = song("first.mod");
    app->handOver(first);
    ASSERT_TRUE(app->player().isPlaying());
    play(1.0);
    const auto frames = app->player().framesPlayed.load();
    app->handOver(first);
    EXPECT_EQ(app->player().framesPlayed.load(), frames) << "not reloaded";
    app->handOver(dir->path() / "." / "first.mod");
    EXPECT_EQ(app->player().framesPlayed.load(), 0) << "another spelling of the path is another file";

    const Path second = song("second.mod");
    app->handOver(second);
    EXPECT_EQ(app->modulePath(), second);
    EXPECT_TRUE(app->player().isPlaying());

    const Path list = playlistFile("list.qvl", {first});
    app->handOver(list);
    Playlist* opened = app->playlist();
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(app->modulePath(), second) << "a playlist handed over starts nothing";
    app->handOver(list);
    EXPECT_EQ(app->playlist(), opened);
    // Once closed, the same playlist opens again.
    app->command(kCmdClosePlaylist);
    app->handOver(list);
    EXPECT_NE(app->playlist(), nullptr);
}

TEST_F(AppPlayback, StartUpOpensTheFileOfTheCommandLine) {
    // A module: "loading..." while it loads, then it plays.
    const Path file = song("cmd.mod");
    std::vector<int> pages;
    host.onRepaint = [&] { pages.push_back(app->state().infoPage); };
    EXPECT_TRUE(app->startUp(file));
    EXPECT_EQ(pages, std::vector<int>{kLoadingInfoPage});
    EXPECT_EQ(app->state().infoPage, 0);
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_EQ(elementState(kPlayElement), 1);
    EXPECT_EQ(app->modulePath(), file);

    // A playlist of one entry plays it, with no next entry.
    EXPECT_TRUE(app->startUp(playlistFile("one.qvl", {song("only.mod")})));
    EXPECT_EQ(app->playlist()->currentIndex, 0);
    EXPECT_EQ(app->playlist()->nextIndex, -1);
    EXPECT_EQ(app->modulePath(), dir->path() / "only.mod");
    EXPECT_TRUE(app->player().isPlaying());

    // A damaged module is reported; the program goes on without it.
    EXPECT_TRUE(app->startUp(writeFile("bad.xm", std::vector<uint8_t>(64, 1))));
    ASSERT_EQ(host.messages.size(), 1u);
    expectFailureMessage(host.messages[0].first, kLoaderFailed, "bad.xm", "not a song");
    EXPECT_EQ(app->modulePath(), dir->path() / "only.mod") << "the song that played stays";

    // So is a damaged playlist, which is not taken as the current one.
    host.messages.clear();
    app->command(kCmdClosePlaylist);
    EXPECT_TRUE(app->startUp(writeFile("bad.qvl", test::Bytes().str("QVPL").le32(5).le32(1000).vec())));
    ASSERT_EQ(host.messages.size(), 1u);
    expectFailureMessage(host.messages[0].first, kLoaderFailed, "bad.qvl", "not a Quorvia playlist, or a damaged one");
    EXPECT_EQ(app->playlist(), nullptr);
    EXPECT_NE(app->playlistPath(), dir->path() / "bad.qvl");
}

TEST_F(AppPlayback, StartUpWithAFileThatCannotBeOpenedShowsWhyAndGoesOn) {
    EXPECT_TRUE(app->startUp(dir->path() / "missing.mod"));
    ASSERT_EQ(host.messages.size(), 1u);
    expectFailureMessage(host.messages[0].first, "File not found!", "missing.mod", "no such file");
    host.messages.clear();
    EXPECT_TRUE(app->startUp(dir->path()));
    ASSERT_EQ(host.messages.size(), 1u);
    expectFailureMessage(host.messages[0].first, "Could not open requested file", dir->path().filename().string(),
                         "a folder, not a file");
    EXPECT_EQ(app->module(), nullptr);
}

TEST_F(AppPlayback, AnEmptyCommandLinePlaylistPlaysNothing) {
    EXPECT_TRUE(app->startUp(playlistFile("empty.qvl", {})));
    ASSERT_NE(app->playlist(), nullptr);
    EXPECT_EQ(app->module(), nullptr);
    EXPECT_EQ(app->playlist()->currentIndex, -1);
    // Play on an empty playlist asks for a module.
    host.moduleChoices = {std::nullopt};
    tap(kPlayElement);
    EXPECT_TRUE(host.called("chooseModule"));
}

}  // namespace
}  // namespace quorvia
