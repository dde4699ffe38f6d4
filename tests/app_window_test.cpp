// The main window's side of the application: menu commands and what the menus show, the
// pen on the status strip, the visual and the slider, hot keys, display power, keeping the
// session awake, and the end of the program.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/command_ids.h"
#include "engine/core/song_length.h"
#include "tests/app_test_support.h"

namespace quorvia {
namespace {

using test::AppTest;
using Answer = AppHost::Answer;

class AppWindow : public AppTest {};

TEST_F(AppWindow, TheMenusShowTheChoicesAndWhichPlaylistCommandsCanBeUsed) {
    MenuState menu = app->menuState();
    // The settings of a first start. The two loops after this one cover choices that are off then,
    // and commands that need a playlist.
    for (int command : {kCmdRate44100, kCmdBufferMedium, kCmdAmplify2, kCmdVisualNone, kCmdInterpolation, kCmdVolumeRamping})
        EXPECT_TRUE(menu.isChecked(command));
    for (int command : {kCmdRate22050, kCmdBufferSmall, kCmdAmplify4, kCmdVisualStandard2, kCmdVolumeWindow,
                        kCmdPositionSlider, kCmdSmallView, kCmdRepeat, kCmdKeepDeviceOn})
        EXPECT_FALSE(menu.isChecked(command)) << command;
    for (int command : {kCmdSavePlaylist, kCmdSavePlaylistAs, kCmdClosePlaylist, kCmdPlaylistEditor})
        EXPECT_FALSE(menu.isEnabled(command)) << "no playlist: " << command;
    EXPECT_TRUE(menu.isEnabled(kCmdNewPlaylist));

    // Every toggle and radio choice shows.
    for (int command : {kCmdRate11025, kCmdBufferLarge, kCmdAmplifyNone, kCmdVisualStandard1, kCmdVolumeWindow,
                        kCmdPositionSlider, kCmdSmallView, kCmdRepeat, kCmdKeepDeviceOn}) {
        // Each of these commands was unchecked above, so running it once must check it, whether it
        // is a toggle or one choice of a radio group.
        EXPECT_TRUE(app->command(command));
        EXPECT_TRUE(app->menuState().isChecked(command)) << command;
    }
    // These two are on from the start, so the same single command turns them off.
    for (int command : {kCmdInterpolation, kCmdVolumeRamping}) {
        EXPECT_TRUE(app->command(command));
        EXPECT_FALSE(app->menuState().isChecked(command)) << command;
    }
    EXPECT_TRUE(host.volumeWindowShown);
    EXPECT_EQ(app->state().visualMode, 1);
    // Follows from kCmdAmplifyNone in the loop above: the player holds the amplification as a
    // shift, and no amplification is a shift of 2.
    EXPECT_EQ(app->player().ampShift, 2);
    EXPECT_EQ(app->player().interpolation, Interpolation::None);
    EXPECT_FALSE(app->player().volumeRamping);
    EXPECT_TRUE(host.called("smallView on"));
    // Rates form a radio group: choosing 11025 has taken the mark from 44100.
    EXPECT_FALSE(app->menuState().isChecked(kCmdRate44100));

    // A new (unsaved) playlist: Save, Save as and Close can be used; once saved, Save
    // cannot until the playlist changes again.
    app->command(kCmdNewPlaylist);
    // Fetched anew after each change, because menu keeps the state it was filled with.
    menu = app->menuState();
    EXPECT_TRUE(menu.isEnabled(kCmdSavePlaylist));
    EXPECT_TRUE(menu.isEnabled(kCmdSavePlaylistAs));
    EXPECT_TRUE(menu.isEnabled(kCmdClosePlaylist));
    EXPECT_TRUE(menu.isEnabled(kCmdPlaylistEditor));
    // Clearing the flag directly puts the playlist in the state a save leaves, without a save
    // dialog, which would need an answer in host.saveChoices.
    app->playlist()->modified = false;
    menu = app->menuState();
    EXPECT_FALSE(menu.isEnabled(kCmdSavePlaylist));
    EXPECT_TRUE(menu.isEnabled(kCmdSavePlaylistAs));

    EXPECT_FALSE(app->command(40001)) << "not a command of the window";
}

// A change of rate or buffer size reopens the output under a playing song. The test compares the
// place in rows before and after, once for each case while playing and once more while paused.
TEST_F(AppWindow, ANewRateOrBufferSizeWhilePlayingContinuesTheSong) {
    app->openModuleFile(song("rate.mod", 4), true);
    play(3.0);
    struct Case {
        int command;
        int rate;
        int subBlocks;
    };
    // The cases build on each other: the second changes only the buffer, so the rate stays 11025,
    // and the third changes only the rate, so the 30 sub-blocks stay.
    const Case cases[] = {{kCmdRate11025, 11025, 60}, {kCmdBufferSmall, 11025, 30}, {kCmdRate44100, 44100, 30}};
    // Rows from the start of the song (every pattern has 64).
    const auto position = [&] { return app->player().getOrderPosition() * 64 + app->player().getRow(); };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const int before = position();
        // Makes a restart visible: a song begun again and played on by the allowed 8 rows would
        // reach row 8 at most, which is below before.
        ASSERT_GT(before, 10);
        app->command(c.command);
        EXPECT_TRUE(app->player().isPlaying());
        EXPECT_EQ(app->player().sampleRate, c.rate);
        EXPECT_EQ(app->player().getBufferSubBlocks(), c.subBlocks);
        // It goes on where it was; refilling the reopened output plays a few rows on.
        EXPECT_GE(position(), before);
        // A pattern of 64 rows lasts about 7.7 s, so 8 rows are roughly one second of sound.
        EXPECT_LE(position(), before + 8);
        play(0.5);
    }
    EXPECT_TRUE(host.messages.empty());

    // Paused, it stays paused at its place.
    tap(kPlayElement);
    ASSERT_TRUE(app->player().isPaused());
    const int before = position();
    app->command(kCmdRate22050);
    EXPECT_TRUE(app->player().isPaused());
    play(1.0);
    EXPECT_LE(position(), before + 8);
    tap(kPlayElement);
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_FALSE(app->player().isPaused());
    EXPECT_GE(position(), before);
}

TEST_F(AppWindow, TappingTheStatusStripCyclesTheInfoPageOrSeeksWithTheSlider) {
    ASSERT_EQ(app->state().infoPage, kInfoPageTime) << "the time shows first";
    // Four pages and five taps: the fourth tap returns to the time and the fifth shows that the
    // cycle goes on. It ends on the remaining time, which the check after the seeks relies on.
    for (int expected : {kInfoPageRemaining, kInfoPageOrderRow, kInfoPagePercent, kInfoPageTime, kInfoPageRemaining}) {
        app->penDown(100, 170);
        app->penUp(100, 170);
        EXPECT_EQ(app->state().infoPage, expected);
    }
    // The visual area cycles the visual.
    app->penDown(100, 80);
    app->penUp(100, 80);
    EXPECT_EQ(app->state().visualMode, 1);

    app->openModuleFile(song("seek.mod", 8), true);
    app->command(kCmdPositionSlider);
    struct Case {
        int x;
        int order;
    };
    // Eight orders along x 29..153; the status strip reaches a little beyond both ends.
    const Case cases[] = {{29, 0}, {92, 4}, {153, 7}, {155, 7}, {27, 0}, {110, 5}};
    // The expected orders agree with eight equal parts of 124 / 8 = 15.5 pixels: x 92 is 63 pixels
    // in, in the fifth part, order 4. Positions at or beyond an end give the first or last order.
    for (const Case& c : cases) {
        app->penDown(c.x, 171);
        app->penUp(c.x, 171);
        EXPECT_EQ(app->player().getOrderPosition(), c.order) << "x " << c.x;
    }
    EXPECT_EQ(app->state().infoPage, kInfoPageRemaining) << "with the slider a tap seeks only";

    // Dragging seeks while the pen moves; a move beyond the ends does nothing.
    app->penDown(29, 171);
    // The pen also drifts down from 171 to 175 here, which must not break off the drag.
    app->penMove(153, 175);
    EXPECT_EQ(app->player().getOrderPosition(), 7);
    app->penMove(200, 171);
    EXPECT_EQ(app->player().getOrderPosition(), 7);
    // The pen is still down after its excursion to x 200, so the drag resumes once it is back over
    // the slider. x 60 is 31 pixels in, two parts of 15.5, hence order 2.
    app->penMove(60, 171);
    EXPECT_EQ(app->player().getOrderPosition(), 2);
    app->penUp(60, 171);
    // x 29 would seek to order 0 if the move still counted, so staying at order 2 shows that penUp
    // ended the drag.
    app->penMove(29, 171);
    EXPECT_EQ(app->player().getOrderPosition(), 2) << "moves without the pen down do nothing";
}

TEST_F(AppWindow, HotKeysPressAndReleaseTheButtons) {
    app->openModuleFile(song("keys.mod"), false);
    app->assignHotKey(kHotKeyPlay, 0x41);

    // The second argument is true for a release. The result tells whether the key was taken, not
    // whether it did something: the ignored repeat below returns true as well.
    EXPECT_TRUE(app->hotKey(0x41, false));
    EXPECT_EQ(elementState(kPlayElement), 1) << "the press is a pen-down on Play";
    EXPECT_FALSE(app->player().isPlaying());
    EXPECT_TRUE(app->hotKey(0x41, false)) << "auto-repeat is taken and ignored";
    EXPECT_FALSE(app->hotKey(0x42, true)) << "an unbound key is left to the window";
    EXPECT_FALSE(app->player().isPlaying());
    EXPECT_TRUE(app->hotKey(0x41, true));
    EXPECT_TRUE(app->player().isPlaying()) << "the release is the pen-up";

    // Another key's press while one is held, and a release never pressed, do nothing.
    app->assignHotKey(kHotKeyStop, 0x53);
    // Only one key is held at a time. While 0x41 is down, the press and release of 0x53 are taken
    // but Stop does not act; the release of 0x41 then pauses the song.
    EXPECT_TRUE(app->hotKey(0x41, false));
    EXPECT_TRUE(app->hotKey(0x53, false));
    EXPECT_TRUE(app->hotKey(0x53, true));
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_TRUE(app->hotKey(0x41, true));
    EXPECT_TRUE(app->player().isPaused());
    // A Stop here would end the pause, so still being paused shows that a release without its
    // press has no effect.
    EXPECT_TRUE(app->hotKey(0x53, true));
    EXPECT_TRUE(app->player().isPaused());

    // Ignored keys can neither be bound nor act; a key is bound to one slot at most.
    app->assignHotKey(kHotKeyForward, 13);
    EXPECT_EQ(app->state().hotKeys[kHotKeyForward], kDefaultHotKeys[kHotKeyForward]);
    EXPECT_FALSE(app->hotKey(13, false));
    // Binding moves a key: 0x41 leaves Play, whose slot becomes -1 (no key), and from here on it
    // means Forward.
    app->assignHotKey(kHotKeyForward, 0x41);
    EXPECT_EQ(app->state().hotKeys[kHotKeyPlay], -1);
    EXPECT_EQ(app->state().hotKeys[kHotKeyForward], 0x41);

    // A key held while the window loses activation is let go without acting.
    app->openModuleFile(song("long.mod", 8), true);
    // 0x41 is Forward now. Held for 8 ticks it steps one order; after the window loses activation,
    // 16 more ticks must not step again.
    app->hotKey(0x41, false);
    ticks(8);
    EXPECT_EQ(app->player().getOrderPosition(), 1);
    app->windowActivated(false, false);
    ticks(16);
    EXPECT_EQ(app->player().getOrderPosition(), 1);
    EXPECT_EQ(elementState(kForwardElement), 0);
    // The late release is still taken, but must not count as a tap on Forward, which would leave
    // this song.
    EXPECT_TRUE(app->hotKey(0x41, true));
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_EQ(app->modulePath(), dir->path() / "long.mod");
}

TEST_F(AppWindow, AFirstStartHasTheKeysOfADesktopPlayer) {
    // The message names eight keys for nine slots, since -1 marks a slot that starts without a
    // key.
    const HotKeys expected = {0x20, -1, 0x28, 0x26, 0x44, 0x27, 0x25, 0xBB, 0xBD};
    EXPECT_EQ(app->state().hotKeys, expected) << "Space, Down, Up, D, Right, Left, =, -";

    // Space with nothing loaded asks for a song and plays it; again, it pauses.
    host.moduleChoices = {song("space.mod", 8)};
    // Only one file choice is scripted. The second Space must therefore pause without asking
    // again, as another dialog would fail the test.
    app->hotKey(kVkSpace, false);
    app->hotKey(kVkSpace, true);
    EXPECT_TRUE(app->player().isPlaying() && !app->player().isPaused());
    app->hotKey(kVkSpace, false);
    app->hotKey(kVkSpace, true);
    EXPECT_TRUE(app->player().isPaused());
    app->hotKey(kVkSpace, false);
    app->hotKey(kVkSpace, true);

    // Right and Left seek an order at once and on while held; the song plays on.
    constexpr int kRight = 0x27, kLeft = 0x25;
    // Unlike Play, which acts on release, a seek key acts on the press: order 0 becomes 1 at once,
    // then 2 after the slow tick.
    EXPECT_TRUE(app->hotKey(kRight, false));
    EXPECT_EQ(app->player().getOrderPosition(), 1);
    ticks(kSlowTickInterval + 1);
    EXPECT_EQ(app->player().getOrderPosition(), 2) << "held: on at the slow tick";
    EXPECT_TRUE(app->hotKey(kRight, true));
    ticks(3 * kSlowTickInterval);
    EXPECT_EQ(app->player().getOrderPosition(), 2) << "released: no further";
    app->hotKey(kLeft, false);
    app->hotKey(kLeft, true);
    EXPECT_EQ(app->player().getOrderPosition(), 1);
    EXPECT_TRUE(app->player().isPlaying());
    EXPECT_EQ(app->modulePath(), dir->path() / "space.mod");

    // + (the "=" key) and - step the volume at every press, repeats included.
    app->setMasterVolume(128);
    // Two presses without a release between them stand for auto-repeat, and both count: 128 + 16 +
    // 16 = 160. The release adds nothing.
    app->hotKey(0xBB, false);
    app->hotKey(0xBB, false);
    app->hotKey(0xBB, true);
    EXPECT_EQ(app->masterVolume(), 160);
    app->hotKey(0xBD, false);
    app->hotKey(0xBD, true);
    EXPECT_EQ(app->masterVolume(), 144);

    // Every one of them can be bound anew.
    app->assignHotKey(kHotKeySeekForward, 0x4C);
    // Left had brought the song back to order 1, so one press of the new key leads to order 2.
    EXPECT_TRUE(app->hotKey(0x4C, false));
    app->hotKey(0x4C, true);
    EXPECT_EQ(app->player().getOrderPosition(), 2);
    EXPECT_FALSE(app->hotKey(kRight, false)) << "Right is free again";
}

TEST_F(AppWindow, MediaKeysActForTheirSlotsUnlessBoundThemselves) {
    struct Case {
        int key;
        int slot;
    };
    const Case cases[] = {{kVkMediaPlayPause, kHotKeyPlay}, {kVkMediaStop, kHotKeyStop},
                          {kVkMediaNextTrack, kHotKeyForward}, {kVkMediaPrevTrack, kHotKeyRewind},
                          {kVkNumpadPlus, kHotKeyVolumeUp}, {kVkNumpadMinus, kHotKeyVolumeDown}};
    host.moduleChoices = {song("media.mod")};
    // Loads a song first, using up the one scripted choice, so that the Play key below finds
    // something to play and opens no dialog.
    app->chooseModuleFile();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_TRUE(app->hotKey(c.key, false));
        EXPECT_TRUE(app->hotKey(c.key, true));
        // Beside another key of the slot the media key still acts.
        app->assignHotKey(c.slot, 0x50);
        // 0x50 now belongs to this slot, and the next round moves it on to the following one. The
        // media key needs no binding of its own and is taken either way.
        EXPECT_TRUE(app->hotKey(c.key, false));
        EXPECT_TRUE(app->hotKey(c.key, true));
    }
    // Bound to a slot itself, it acts for that slot only.
    app->setMasterVolume(128);
    app->assignHotKey(kHotKeyVolumeDown, kVkNumpadPlus);
    // One step down gives 128 - 16 = 112. Had the key still acted for volume up as well, the
    // volume would be back at 128.
    app->hotKey(kVkNumpadPlus, false);
    app->hotKey(kVkNumpadPlus, true);
    EXPECT_EQ(app->masterVolume(), 112);
}

TEST_F(AppWindow, TheDisplayKeyChangesTheVisualAndNeverTheDisplay) {
    EXPECT_EQ(app->state().visualMode, 0);
    // The visual mode before and after each press: three modes, with the third press going round
    // to 0.
    const std::pair<int, int> presses[] = {{0, 1}, {1, 2}, {2, 0}};
    for (auto [before, after] : presses) {
        EXPECT_EQ(app->state().visualMode, before);
        EXPECT_TRUE(app->hotKey(0x44, false));
        EXPECT_TRUE(app->hotKey(0x44, true));
        EXPECT_EQ(app->state().visualMode, after);
    }
    EXPECT_TRUE(host.displayOn);
    EXPECT_FALSE(host.called("display off"));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(AppWindow, TheSkinButtonsTellWhatTheyDoAndTheirKeys) {
    struct Case {
        int element;
        const char* text;
    };
    const Case cases[] = {
        {kPlayElement, "Play / Pause (Space)"},
        {kStopElement, "Stop"},
        {kForwardElement, "Next song (Down); hold to seek forward (Right)"},
        {kRewindElement, "Restart / previous song (Up); hold to seek back (Left)"},
    };
    for (const Case& c : cases) {
        auto [x, y] = elementCentre(c.element);
        EXPECT_EQ(app->tooltipAt(x, y), c.text);
    }
    // A point in the visual area, whose tip names the key of the display slot.
    EXPECT_EQ(app->tooltipAt(100, 60), "Click to change the visual (D)");
    // A slot without a key shows no brackets, as "Stop" above; once bound, the key's name follows
    // the text.
    app->assignHotKey(kHotKeyStop, 0x53);
    auto [x, y] = elementCentre(kStopElement);
    EXPECT_EQ(app->tooltipAt(x, y), "Stop (S)");
    EXPECT_EQ(app->tooltipAt(0, 0), "");
}

TEST_F(AppWindow, TheSessionIsKeptAwakeWhileMusicPlaysIfAsked) {
    app->openModuleFile(song("awake.mod"), true);
    ticks(8);
    EXPECT_FALSE(host.keepAwake) << "not asked";
    // The command takes effect at once, with no tick needed, because music is already playing.
    // After a pause or a resume the test lets ticks pass before it looks.
    app->command(kCmdKeepDeviceOn);
    EXPECT_TRUE(host.keepAwake);
    tap(kPlayElement);  // pause
    ticks(8);
    EXPECT_FALSE(host.keepAwake);
    tap(kPlayElement);
    ticks(8);
    EXPECT_TRUE(host.keepAwake);
    // Shutting down must itself let the session sleep again, as the song was still playing and no
    // tick follows.
    app->shutDown();
    EXPECT_FALSE(host.keepAwake);
    EXPECT_EQ(app->module(), nullptr);
    EXPECT_FALSE(app->player().isPlaying());
}

TEST_F(AppWindow, PlaybackRulesAreChosenKeptAndPlayFromTheNextStart) {
    EXPECT_TRUE(app->menuState().isChecked(kCmdRulesTracker)) << "tracker rules on a first start";
    app->openModuleFile(song("rules.mod"), true);
    const double trackerLength = app->songLengthSeconds();
    EXPECT_EQ(trackerLength, measureSongDuration(*app->module(), 7200.0, PlaybackRules::Tracker).seconds);

    // The setting changes at once, but the player and the song length keep the tracker rules until
    // the next start, so the time shown still fits what is heard.
    app->command(kCmdRulesClassic);
    EXPECT_TRUE(app->menuState().isChecked(kCmdRulesClassic));
    EXPECT_FALSE(app->menuState().isChecked(kCmdRulesTracker));
    EXPECT_EQ(app->settings().playbackRules, PlaybackRules::Classic);
    EXPECT_EQ(app->songLengthSeconds(), trackerLength) << "the song playing keeps its rules";
    EXPECT_EQ(app->player().rules().set, PlaybackRules::Tracker);

    tap(kStopElement);
    tap(kPlayElement);
    ticks(4);
    EXPECT_EQ(app->player().rules().set, PlaybackRules::Classic);
    EXPECT_EQ(app->songLengthSeconds(), measureSongDuration(*app->module(), 7200.0, PlaybackRules::Classic).seconds);
    // Guards the comparison above: if both rules gave the same length, it could not show that the
    // song was measured again.
    EXPECT_NE(app->songLengthSeconds(), trackerLength) << "the classic clock runs 0.23 % fast";
}

TEST_F(AppWindow, ButtonsLeftPressedAreReleasedUnlessThePenIsDown) {
    app->openModuleFile(song("held.mod"), true);
    pressElement(kStopElement);
    ticks(8);
    EXPECT_EQ(elementState(kStopElement), 1) << "the pen is still down";
    // With false for the pen, buttons left pressed are let go. Play is not among them, since its
    // pressed look stands for the playing song.
    app->releaseButtons(false);
    EXPECT_EQ(elementState(kStopElement), 0);
    EXPECT_EQ(elementState(kPlayElement), 1) << "Play stays pressed while playing";
}

TEST_F(AppWindow, ExitHidesTheVolumeWindowAsksAndQuits) {
    app->command(kCmdVolumeWindow);
    app->command(kCmdNewPlaylist);
    // Forgets the calls made while setting up, because the lists below are compared whole and in
    // order.
    host.calls.clear();
    host.answers = {Answer::Cancel};
    app->command(kCmdExit);
    // The volume window goes before the question and comes back only on Cancel, which leaves the
    // program running.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"volume hidden", "ask Exit...", "volume shown"}));
    host.calls.clear();
    host.answers = {Answer::No};
    app->command(kCmdExit);
    // Don't Save drops a playlist that was never saved.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"volume hidden", "ask Exit...", "closeEditor", "quit"}));
}

TEST_F(AppWindow, DialogAndViewCommandsGoToTheWindows) {
    app->command(kCmdAbout);
    app->command(kCmdButtonLayout);
    app->command(kCmdPlaylistEditor);  // no playlist: nothing
    app->command(kCmdSmallView);
    app->command(kCmdSmallView);
    app->windowActivated(true, false);
    // No "timer slow" may appear in the list below, although the main window itself is no longer
    // active.
    app->windowActivated(false, true);  // to the volume window: the timer stays fast
    EXPECT_EQ(host.calls, (std::vector<std::string>{"about", "buttonLayout", "smallView on", "smallView off",
                                                    "timer fast"}));
    app->command(kCmdNewPlaylist);
    // Cleared so that true afterwards can only come from the editor command, not from making the
    // playlist.
    host.editor = false;
    app->command(kCmdPlaylistEditor);
    EXPECT_TRUE(host.editor);
}

}  // namespace
}  // namespace quorvia
