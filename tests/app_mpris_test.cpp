// The MPRIS model: the player state the desktop's media keys and sound menus see, and
// their requests carried out as the buttons would.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "app/command_ids.h"
#include "app/desktop/file_drop.h"
#include "app/desktop/mpris_model.h"
#include "engine/core/song_timeline.h"
#include "tests/app_test_support.h"

namespace quorvia {
namespace {

using test::AppTest;

class AppMpris : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        model = std::make_unique<MprisModel>(*app);
    }
    bool changed(const std::vector<std::string>& names, const std::string& name) {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
    // A playlist of `count` songs of `orders` orders, opened but not started.
    std::vector<Path> openPlaylist(unsigned count, unsigned orders = 1) {
        std::vector<Path> songs;
        for (unsigned i = 0; i < count; ++i) songs.push_back(song("song" + std::to_string(i) + ".mod", orders));
        EXPECT_TRUE(app->openPlaylistFile(playlistFile("list.qvl", songs)));
        return songs;
    }
    std::unique_ptr<MprisModel> model;
};

TEST_F(AppMpris, StateAndMetadataFollowTheSong) {
    EXPECT_TRUE(model->poll().empty());
    EXPECT_EQ(model->state(), MprisPlayerState{});
    EXPECT_EQ(model->state().metadata.trackId, kMprisNoTrack);
    // Nothing to play: Play does nothing (no file dialog, which the scripted host would fail).
    model->play();
    model->playPause();
    EXPECT_FALSE(app->player().isPlaying());

    const Path file = song("first song.mod", 2);
    app->openModuleFile(file, true);
    auto names = model->poll();
    for (const char* name : {"PlaybackStatus", "Metadata", "CanPlay", "CanPause", "CanSeek", "CanGoPrevious"})
        EXPECT_TRUE(changed(names, name)) << name;
    EXPECT_FALSE(changed(names, "CanGoNext")) << "no playlist";
    const MprisMetadata first = model->state().metadata;
    EXPECT_EQ(model->state().playbackStatus, "Playing");
    EXPECT_EQ(first.title, "fixture");
    EXPECT_EQ(first.url, fileUriOf(file));
    EXPECT_EQ(fileUriToPath(first.url), file);
    EXPECT_NE(first.url.find("first%20song.mod"), std::string::npos);
    EXPECT_EQ(first.lengthUs, std::llround(measureSongDuration(*app->module(), 7200.0, kDefaultPlaybackRules).seconds * 1e6));
    EXPECT_TRUE(model->poll().empty()) << "nothing changed";

    // A song without a title is shown by its file name; a new song is a new track.
    test::ModFixture untitled = test::testSong();
    untitled.title = "";
    app->openModuleFile(writeFile("Ünnamed.mod", test::buildMod(untitled)), true);
    EXPECT_TRUE(changed(model->poll(), "Metadata"));
    EXPECT_EQ(model->state().metadata.title, "Ünnamed.mod");
    EXPECT_NE(model->state().metadata.trackId, first.trackId);

    // Titles reach the bus decoded, without control bytes; a file name that is not UTF-8
    // is made so.
    test::ModFixture pc = test::testSong();
    pc.title = "M\x81ller\x07\x9C" "5";  // code page 437, with a bell
    app->openModuleFile(writeFile("pc.mod", test::buildMod(pc)), true);
    model->poll();
    EXPECT_EQ(model->state().metadata.title, "M\u00FCller \u00A35");
    app->openModuleFile(writeFile("bad\xFF\x01.mod", test::buildMod(untitled)), true);
    model->poll();
    EXPECT_EQ(model->state().metadata.title, "bad\uFFFD .mod");
}

TEST_F(AppMpris, PlayPauseStopActAsTheButtons) {
    app->openModuleFile(song("a.mod"), false);
    model->poll();
    EXPECT_EQ(model->state().playbackStatus, "Stopped");
    EXPECT_TRUE(model->state().canPlay);

    struct Step {
        void (MprisModel::*call)();
        const char* status;
        int playElement;
    };
    const Step steps[] = {
        {&MprisModel::play, "Playing", 1},     {&MprisModel::play, "Playing", 1},
        {&MprisModel::pause, "Paused", 0},     {&MprisModel::pause, "Paused", 0},
        {&MprisModel::playPause, "Playing", 1}, {&MprisModel::playPause, "Paused", 0},
        {&MprisModel::play, "Playing", 1},     {&MprisModel::stop, "Stopped", 0},
        // Stop keeps the song: Play plays it again.
        {&MprisModel::playPause, "Playing", 1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        (model.get()->*steps[i].call)();
        model->poll();
        EXPECT_EQ(model->state().playbackStatus, steps[i].status) << "step " << i;
        EXPECT_EQ(elementState(kPlayElement), steps[i].playElement) << "step " << i;
    }
}

TEST_F(AppMpris, NextAndPreviousMoveThePlaylistAsForwardAndRewind) {
    openPlaylist(3);
    model->poll();
    EXPECT_TRUE(model->state().canGoNext);
    model->play();  // starts the first entry, as the Play button does
    EXPECT_EQ(app->playlist()->currentIndex, 0);
    model->next();
    EXPECT_EQ(app->playlist()->currentIndex, 1);
    EXPECT_TRUE(app->player().isPlaying());
    model->previous();  // within the first moments: the previous entry
    EXPECT_EQ(app->playlist()->currentIndex, 0);
    play(2.0);
    model->previous();  // later: the song starts again
    EXPECT_EQ(app->playlist()->currentIndex, 0);
    EXPECT_LT(app->player().getSubBlocksPlayed(), kRewindRestartSubBlocks);
    model->next();
    model->next();
    model->next();  // past the last entry: stopped there, the song still loaded
    EXPECT_EQ(app->playlist()->currentIndex, -1);
    model->poll();
    EXPECT_EQ(model->state().playbackStatus, "Stopped");
    EXPECT_EQ(model->state().metadata.url, fileUriOf(app->modulePath()));
}

TEST_F(AppMpris, SeekAndSetPositionGoToTheOrderHoldingTheTime) {
    openPlaylist(2, 4);
    model->play();
    model->poll();
    const SongTimeline timeline = measureSongTimeline(*app->module());
    const auto startUs = [&](int order) { return std::llround(timeline.orderStart[static_cast<size_t>(order)] * 1e6); };
    const int64_t pattern = startUs(1);

    // Forward by one and a half patterns: into order 1, shown at its start.
    auto at = model->seek(pattern * 3 / 2);
    ASSERT_TRUE(at.has_value());
    EXPECT_EQ(*at, startUs(1));
    EXPECT_EQ(app->player().getOrderPosition(), 1);
    EXPECT_NEAR(static_cast<double>(model->positionUs()), static_cast<double>(startUs(1)), 1e5);
    play(0.5);
    EXPECT_GT(model->positionUs(), startUs(1));
    // Back before the start: the first order.
    EXPECT_EQ(model->seek(-pattern * 10), startUs(0));
    EXPECT_EQ(app->player().getOrderPosition(), 0);

    const std::string track = model->state().metadata.trackId;
    EXPECT_EQ(model->setPosition(track, pattern * 5 / 2), startUs(2));
    EXPECT_EQ(app->player().getOrderPosition(), 2);
    // Another track, or a position outside the song: ignored.
    EXPECT_EQ(model->setPosition("/org/quorvia/Track/999", 0), std::nullopt);
    EXPECT_EQ(model->setPosition(track, -1), std::nullopt);
    EXPECT_EQ(model->setPosition(track, model->state().metadata.lengthUs + 1), std::nullopt);
    EXPECT_EQ(app->player().getOrderPosition(), 2);

    // Offsets from outside are not trusted: the extremes neither overflow nor crash.
    EXPECT_EQ(model->seek(INT64_MIN), startUs(0));
    // Past the end of the song: the next entry, as Next.
    EXPECT_EQ(model->seek(INT64_MAX), std::nullopt);
    EXPECT_EQ(app->playlist()->currentIndex, 1);
    EXPECT_TRUE(app->player().isPlaying());

    model->pause();
    EXPECT_EQ(model->seek(pattern), std::nullopt) << "a paused song does not move";
}

TEST_F(AppMpris, SeeksMadeInTheWindowAreAnnouncedWithTheNewPosition) {
    app->openModuleFile(song("long.mod", 4), true);
    model->poll();
    EXPECT_EQ(model->takeSeeked(), std::nullopt);
    const SongTimeline timeline = measureSongTimeline(*app->module());
    const auto startUs = [&](int order) { return std::llround(timeline.orderStart[static_cast<size_t>(order)] * 1e6); };
    play(1.0);

    // The position slider, at three quarters: order 3.
    app->command(kCmdPositionSlider);
    app->penDown(kSliderStartX + (kSliderEndX - kSliderStartX) * 3 / 4, 171);
    app->penUp(kSliderStartX + (kSliderEndX - kSliderStartX) * 3 / 4, 171);
    ASSERT_EQ(app->player().getOrderPosition(), 3);
    EXPECT_EQ(model->takeSeeked(), startUs(3));
    EXPECT_NEAR(static_cast<double>(model->positionUs()), static_cast<double>(startUs(3)), 1e5);
    EXPECT_EQ(model->takeSeeked(), std::nullopt) << "announced once";

    // Holding Rewind steps back an order on the slow tick.
    pressElement(kRewindElement);
    ticks(kSlowTickInterval + 1);
    releaseElement(kRewindElement);
    ASSERT_EQ(app->player().getOrderPosition(), 2);
    EXPECT_EQ(model->takeSeeked(), startUs(2));
    EXPECT_NEAR(static_cast<double>(model->positionUs()), static_cast<double>(startUs(2)), 1e5);
}

TEST_F(AppMpris, VolumeAndLoopStatus) {
    struct Case {
        double volume;
        int master;
    };
    const Case cases[] = {{0.5, 128}, {1.0, 256}, {0.0, 0}, {-3.0, 0}, {7.0, 256}, {0.25, 64}, {NAN, 64}};
    for (const Case& c : cases) {
        model->setVolume(c.volume);
        EXPECT_EQ(app->masterVolume(), c.master) << c.volume;
    }
    EXPECT_TRUE(changed(model->poll(), "Volume"));
    EXPECT_DOUBLE_EQ(model->state().volume, 0.25);

    EXPECT_TRUE(model->setLoopStatus("Track"));
    EXPECT_TRUE(app->state().repeatSong);
    EXPECT_TRUE(model->setLoopStatus("Track"));
    EXPECT_TRUE(app->state().repeatSong) << "setting the same status again keeps it";
    EXPECT_FALSE(model->setLoopStatus("track"));
    EXPECT_FALSE(model->setLoopStatus(""));
    EXPECT_TRUE(app->state().repeatSong);
    EXPECT_TRUE(changed(model->poll(), "LoopStatus"));
    EXPECT_EQ(model->state().loopStatus, "Track");

    // Playlist: the playlist goes round, the song no longer loops; the menu shows it.
    EXPECT_TRUE(model->setLoopStatus("Playlist"));
    EXPECT_FALSE(app->state().repeatSong);
    EXPECT_TRUE(app->state().playlistRepeat);
    EXPECT_TRUE(app->menuState().isChecked(kCmdPlaylistRepeat));
    EXPECT_TRUE(changed(model->poll(), "LoopStatus"));
    EXPECT_EQ(model->state().loopStatus, "Playlist");
    // Repeat from the menu wins over the playlist's: the song loops.
    app->command(kCmdRepeat);
    model->poll();
    EXPECT_EQ(model->state().loopStatus, "Track");
    EXPECT_TRUE(model->setLoopStatus("None"));
    EXPECT_FALSE(app->state().repeatSong);
    EXPECT_FALSE(app->state().playlistRepeat);
    model->poll();
    EXPECT_EQ(model->state().loopStatus, "None");
}

TEST_F(AppMpris, ShuffleIsThePlaylistMenusAndIsAnnounced) {
    EXPECT_FALSE(model->state().shuffle);
    model->setShuffle(true);
    EXPECT_TRUE(app->state().shuffle);
    EXPECT_TRUE(app->menuState().isChecked(kCmdShuffle));
    EXPECT_TRUE(changed(model->poll(), "Shuffle"));
    EXPECT_TRUE(model->state().shuffle);
    app->command(kCmdShuffle);
    EXPECT_TRUE(changed(model->poll(), "Shuffle"));
    EXPECT_FALSE(model->state().shuffle);
}

TEST_F(AppMpris, OpenUriTakesLocalModulesAndPlaylists) {
    const Path module = song("my song é.mod");
    EXPECT_TRUE(model->openUri(fileUriOf(module)));
    EXPECT_EQ(app->modulePath(), module);
    EXPECT_TRUE(app->player().isPlaying());

    const Path list = playlistFile("a list.qvl", {module});
    EXPECT_TRUE(model->openUri("file://localhost" + fileUriOf(list).substr(7)));
    EXPECT_EQ(app->playlistPath(), list);

    const Path text = writeFile("notes.mod", {'h', 'i'});
    for (const std::string& uri : {std::string("http://example.com/a.mod"), fileUriOf(text),
                                   fileUriOf(dir->path() / "missing.mod"), std::string("file:///%zz")})
        EXPECT_FALSE(model->openUri(uri)) << uri;
    EXPECT_EQ(app->modulePath(), module);
}

TEST(MprisModel, SupportedMimeTypesOnceEach) {
    const auto types = mprisSupportedMimeTypes();
    for (const char* type : {"audio/x-mod", "audio/x-xm", "audio/x-s3m", kPlaylistMimeType})
        EXPECT_NE(std::find(types.begin(), types.end(), type), types.end()) << type;
    auto sorted = types;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end());
}

}  // namespace
}  // namespace quorvia
