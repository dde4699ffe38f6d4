// The songs inside one module in the window's logic: Song > Subsong plays one, the title's
// count follows it, and Forward and Rewind move through them before moving to another
// playlist entry (a setting, kept by name).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/desktop/mpris_model.h"
#include "app/song_window.h"
#include "tests/app_test_support.h"

namespace quorvia {
namespace {

using test::AppTest;

class AppSubsongs : public AppTest {
protected:
    // A MOD of orders 0, 1, 2, 3 whose order 1 ends with a jump to order 3: the songs start
    // at orders 0 and 2.
    Path twoSongs(const std::string& name) {
        test::ModFixture song = test::testSong(4);
        song.patterns.push_back(song.patterns[0]);
        song.patterns[1][63 * 4 + 1] = {0, 0, 0x0B, 3};
        song.orders = {0, 1, 0, 0};
        return writeFile(name, test::buildMod(song));
    }
    void expectSubsong(int index, int order) {
        EXPECT_EQ(app->currentSubsong(), index);
        EXPECT_EQ(app->player().getOrderPosition(), order);
        EXPECT_TRUE(app->player().isPlaying());
    }
};

TEST_F(AppSubsongs, SongMenuListsAndPlaysThem) {
    ASSERT_TRUE(app->openModuleFile(twoSongs("two.mod"), true));
    ASSERT_EQ(app->subsongCount(), 2);
    MenuState menu = app->menuState();
    ASSERT_EQ(menu.subsongLabels.size(), 2u);
    EXPECT_EQ(menu.subsongLabels[0].substr(0, 6), "1  0:2");  // three patterns, 23 s
    EXPECT_EQ(menu.subsongLabels[1], "2  0:15");
    EXPECT_TRUE(menu.isChecked(kCmdSubsongFirst));
    EXPECT_TRUE(app->command(kCmdSubsongFirst + 1));
    expectSubsong(1, 2);
    // The time display and the remote controls measure the song chosen.
    EXPECT_DOUBLE_EQ(app->songLengthSeconds(), app->subsongs()[1].duration.seconds);
    EXPECT_TRUE(app->menuState().isChecked(kCmdSubsongFirst + 1));
    EXPECT_FALSE(app->menuState().isChecked(kCmdSubsongFirst));
    // Played to its end, it ends at its own end: the orders after its start.
    playToEnd();
    EXPECT_EQ(app->currentSubsong(), 1);

    // A module of one song lists none.
    ASSERT_TRUE(app->openModuleFile(song("one.mod", 2), true));
    EXPECT_EQ(app->subsongCount(), 1);
    EXPECT_TRUE(app->menuState().subsongLabels.empty());
    EXPECT_FALSE(app->command(kCmdSubsongLast + 1));
}

TEST_F(AppSubsongs, ForwardAndRewindMoveThroughThemFirst) {
    const std::vector<Path> entries = {twoSongs("a.mod"), twoSongs("b.mod")};
    ASSERT_TRUE(app->openPlaylistFile(playlistFile("list.qvl", entries)));
    tap(kPlayElement);
    expectSubsong(0, 0);
    tap(kForwardElement);
    EXPECT_EQ(app->modulePath(), entries[0]);
    expectSubsong(1, 2);
    tap(kForwardElement);
    EXPECT_EQ(app->modulePath(), entries[1]);
    expectSubsong(0, 0);
    tap(kRewindElement);  // at once: back to the previous entry (its first song)
    EXPECT_EQ(app->modulePath(), entries[0]);
    tap(kForwardElement);
    expectSubsong(1, 2);
    play(2.0);
    tap(kRewindElement);  // after a moment: the song playing starts again
    expectSubsong(1, 2);
    EXPECT_LT(app->player().getSubBlocksPlayed(), kRewindRestartSubBlocks);
    tap(kRewindElement);
    EXPECT_EQ(app->modulePath(), entries[0]);
    expectSubsong(0, 0);

    // With the setting off, Forward goes to the next entry.
    EXPECT_TRUE(app->command(kCmdSubsongsAsTracks));
    EXPECT_FALSE(app->menuState().isChecked(kCmdSubsongsAsTracks));
    tap(kForwardElement);
    EXPECT_EQ(app->modulePath(), entries[1]);
    EXPECT_FALSE(app->settings().subsongsAsTracks);
}

TEST_F(AppSubsongs, RemoteControlsSeeEachSongAsATrack) {
    MprisModel mpris(*app);
    ASSERT_TRUE(app->openModuleFile(twoSongs("two.mod"), true));
    mpris.poll();
    const MprisMetadata first = mpris.state().metadata;
    EXPECT_EQ(first.title, "fixture 1/2");
    EXPECT_TRUE(mpris.state().canGoNext) << "a next song, though no playlist";
    mpris.next();
    expectSubsong(1, 2);
    mpris.poll();
    const MprisMetadata second = mpris.state().metadata;
    EXPECT_EQ(second.title, "fixture 2/2");
    EXPECT_NE(second.trackId, first.trackId);
    EXPECT_EQ(second.lengthUs, std::llround(app->subsongs()[1].duration.seconds * 1e6));
    EXPECT_FALSE(mpris.state().canGoNext);
    mpris.previous();
    expectSubsong(0, 0);
}

TEST_F(AppSubsongs, APlaylistEntryOfOneSongPlaysItAndIsATrackOfItsOwn) {
    const Path file = twoSongs("two.mod");
    Playlist list;
    list.addEntry("two.mod", file.parent_path().string())->subsong = 2;
    list.addEntry("two.mod", file.parent_path().string())->subsong = 1;
    const Path listFile = dir->path() / "songs.qvl";
    ASSERT_TRUE(list.write(listFile));
    ASSERT_TRUE(app->openPlaylistFile(listFile));
    tap(kPlayElement);
    expectSubsong(1, 2);
    EXPECT_DOUBLE_EQ(app->songLengthSeconds(), app->subsongs()[1].duration.seconds);
    // Forward goes to the next entry, not to another song of the module.
    tap(kForwardElement);
    EXPECT_EQ(app->playlist()->currentIndex, 1);
    expectSubsong(0, 0);
    tap(kForwardElement);  // the last entry: nothing after it
    EXPECT_FALSE(app->player().isPlaying());
}

TEST_F(AppSubsongs, APlaylistEntryOfOneSongIsMeasuredByTheRulesPlaying) {
    // The classic rules' clock of whole sub-blocks gives the song another length than the
    // tracker rules' exact clock: the time display follows the rules chosen, also for an
    // entry that Forward loads while nothing plays.
    ASSERT_TRUE(app->command(kCmdRulesClassic));
    const Path file = twoSongs("two.mod");
    Playlist list;
    list.addEntry("two.mod", file.parent_path().string());
    list.addEntry("two.mod", file.parent_path().string())->subsong = 2;
    const Path listFile = dir->path() / "songs.qvl";
    ASSERT_TRUE(list.write(listFile));
    ASSERT_TRUE(app->openPlaylistFile(listFile));
    tap(kPlayElement);
    tap(kStopElement);
    EXPECT_TRUE(app->command(kCmdSubsongsAsTracks));  // off: Forward goes to the next entry
    tap(kForwardElement);
    ASSERT_EQ(app->playlist()->currentIndex, 1);
    ASSERT_FALSE(app->player().isPlaying());
    ASSERT_EQ(app->currentSubsong(), 1);
    EXPECT_DOUBLE_EQ(app->songLengthSeconds(), app->subsongs()[1].duration.seconds);
    tap(kPlayElement);
    expectSubsong(1, 2);
    EXPECT_DOUBLE_EQ(app->songLengthSeconds(), app->subsongs()[1].duration.seconds);
}

TEST_F(AppSubsongs, TheSongWindowListsThemMeasuredByTheRulesPlaying) {
    ASSERT_TRUE(app->openModuleFile(twoSongs("two.mod"), true));
    SongWindowModel model;
    for (const PlaybackRules rules : {PlaybackRules::Tracker, PlaybackRules::Classic}) {
        SCOPED_TRACE(playbackRulesName(rules));
        ASSERT_TRUE(model.follow(app->module(), app->modulePath(), rules)) << "other rules: made anew";
        std::vector<std::string> lines;
        for (const SongDetail& d : model.details())
            if (d.label == "Subsong") lines.push_back(d.value);
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].substr(0, 11), "1: order 0,");
        EXPECT_EQ(lines[1].substr(0, 11), "2: order 2,");
    }
    EXPECT_FALSE(model.follow(app->module(), app->modulePath(), PlaybackRules::Classic)) << "nothing changed";
}

}  // namespace
}  // namespace quorvia
