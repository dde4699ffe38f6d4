/*
 * Turns menu commands, pen events, hot keys and display-timer ticks into calls on the player, the
 * playlist and the host. Mouse and keyboard share one path: a key bound to a skin button is
 * replayed as a pen-down and pen-up at the button's centre, and the release ends in buttonAction.
 * Presses leave flags in state_, and the timer acts on them later, stepping through the song while
 * Forward, Rewind or a seek key stays held. After a move to another order the song clock must be
 * told through seeked(), or the displayed position no longer follows the player. The skin may be
 * touched only once startUp has created the main picture, which screenReady_ records.
 */
#include "app/application.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/command_ids.h"
#include "app/file_access.h"
#include "app/display/player_display_state.h"
#include "app/virtual_keys.h"
#include "module/format_detect.h"

namespace quorvia {
namespace {

constexpr int kSliderReachX = 8;  // the slider can be caught this far beyond its ends

// All four edges count as inside, so a rectangle from left 0 to right 9 covers ten columns.
bool inside(const ScreenRect& r, int x, int y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

}  // namespace

// Also handed to settingsFromValues as the test for stored keys, and asked by hotKey and
// assignHotKey, so a change to kIgnoredKeys affects loading, binding and pressing alike.
bool isIgnoredKey(int virtualKey) {
    return std::find(kIgnoredKeys.begin(), kIgnoredKeys.end(), virtualKey) != kIgnoredKeys.end();
}

// Members are built in the order the class declares them, so player_ must stay declared before
// scope_, which is constructed from *player_. An empty factory leaves output_ null, and the player
// is then given a null output.
Application::Application(AppHost& host, AudioOutputFactory makeOutput)
    : host_(host),
      output_(makeOutput ? makeOutput() : nullptr),
      player_(std::make_unique<Player>(kStartSampleRate)),
      scope_(*player_) {
    player_->setOutput(output_.get());
    player_->setBufferSize(kStartBufferSubBlocks);
    // A first start sounds as the command-line player does; stored settings replace these.
    applySettings(Settings{});
}

Application::~Application() {
    // The player points into the module and plays through the output: it lets go of
    // both before they go.
    player_->stop();
    module_.reset();
    // Members go in reverse order of declaration, so player_ is destroyed before output_; both
    // still exist at this point.
    player_->setOutput(nullptr);
}

// ---- Start and end ----

void Application::applySettings(const SettingsValues& values) { applySettings(settingsFromValues(values, isIgnoredKey)); }

void Application::applySettings(const Settings& settings) {
    state_.outputRateCommand = settings.outputRateCommand;
    if (auto rate = commandValue(kOutputRates, settings.outputRateCommand)) player_->setSampleRate(*rate);
    state_.bufferSizeCommand = settings.bufferSizeCommand;
    if (auto size = commandValue(kBufferSizes, settings.bufferSizeCommand)) player_->setBufferSize(*size);
    setAmplification(settings.amplifyCommand);
    state_.interpolation = settings.interpolation;
    state_.volumeRampingOn = settings.volumeRamping;
    // Reads the interpolation and ramping from state_, so both must be stored before this call.
    setMixRoutine();
    player_->setMasterVolume(settings.masterVolume);
    setRepeatSong(settings.repeatSong);
    state_.playlistRepeat = settings.playlistRepeat;
    state_.shuffle = settings.shuffle;
    state_.subsongsAsTracks = settings.subsongsAsTracks;
    // Like setMixRoutine, this works from state_: shuffle and playlist repeat have to be stored
    // first. Without a playlist it does nothing and the two values simply wait in state_.
    applyPlayOrder();
    state_.keepDeviceOn = settings.keepDeviceOn;
    player_->setPlaybackRules(settings.playbackRules);
    state_.hotKeys = settings.hotKeys;
}

// The master volume and the playback rules have no copy in state_ and are read back from the
// player; everything else comes from state_. That is why the settings can still be taken after
// shutDown, which leaves player_ alive.
Settings Application::settings() const {
    Settings s;
    s.outputRateCommand = state_.outputRateCommand;
    s.bufferSizeCommand = state_.bufferSizeCommand;
    s.amplifyCommand = state_.amplifyCommand;
    s.interpolation = state_.interpolation;
    s.volumeRamping = state_.volumeRampingOn;
    s.masterVolume = player_->getMasterVolume();
    s.repeatSong = state_.repeatSong;
    s.playlistRepeat = state_.playlistRepeat;
    s.shuffle = state_.shuffle;
    s.subsongsAsTracks = state_.subsongsAsTracks;
    s.keepDeviceOn = state_.keepDeviceOn;
    s.playbackRules = player_->getPlaybackRules();
    s.hotKeys = state_.hotKeys;
    return s;
}

SettingsValues Application::settingsValues() const { return toValues(settings()); }

ViewSettings Application::view() const {
    ViewSettings view;
    view.visualMode = state_.visualMode;
    view.positionSlider = state_.positionSliderShown;
    view.smallView = state_.smallView;
    return view;
}

void Application::applyView(const ViewSettings& view) {
    // A visual outside 0..2 is ignored and the present one stays, because penDown, hotKey and
    // menuState all calculate with this number.
    if (view.visualMode >= 0 && view.visualMode <= 2) state_.visualMode = view.visualMode;
    state_.positionSliderShown = view.positionSlider;
    // The host is told only of a real change, so applying the view already in force does not
    // disturb the window.
    if (view.smallView != state_.smallView) {
        state_.smallView = view.smallView;
        host_.setSmallView(view.smallView);
    }
}

bool Application::startUp(SettingsStore& store, const std::optional<std::filesystem::path>& commandLineFile) {
    // When the store holds nothing, the defaults applied by the constructor stay in force.
    if (auto record = store.read()) applySettings(*record);
    return startUp(commandLineFile);
}

bool Application::startUp(const std::optional<std::filesystem::path>& commandLineFile) {
    // A repeated call does not create the picture again. A failure leaves screenReady_ false, and
    // painting, hit tests and setElement then keep away from the skin.
    if (!screenReady_) {
        if (!mainScreen_.create()) return false;
        screenReady_ = true;
    }
    if (!commandLineFile || commandLineFile->empty()) return true;

    // A file that cannot be opened is reported (with its reason) in the window, which stays.
    const std::filesystem::path& path = *commandLineFile;
    if (opensAsPlaylist(path)) {
        // No question while the program starts: the unsaved edits of a playlist brought
        // back from the last session are kept in a file of their own instead.
        const std::optional<std::filesystem::path> keptAs =
            playlist_ && playlist_->modified ? setAsideUnsavedPlaylist() : std::nullopt;
        // The second argument asks the unsaved-changes question. It is false only when the edits
        // were set aside, so a modified playlist that could not be kept in a file still gets the
        // question before it is replaced.
        if (openPlaylistFile(path, !keptAs) && playlist_->entryCount() > 0) openPlaylistEntry(0, true);
        // Added after the entry is opened, because a new song clears the notices and would take
        // this one away with them.
        if (keptAs) addNotice("The unsaved playlist of the last session was kept as " + keptAs->string());
    } else {
        openModuleFile(path, true);
    }
    return true;
}

// Each host state is undone only if it is in force, and the device is closed before the module is
// unloaded.
void Application::shutDown() {
    if (!host_.isDisplayOn()) host_.setDisplayPower(true);
    if (state_.keepAwake) {
        state_.keepAwake = false;
        host_.setKeepAwake(false);
    }
    player_->closeDevice();
    destroyModule();
}

// ---- Main window events ----

bool Application::command(int commandId) {
    switch (commandId) {
    case kCmdNewPlaylist:
        // The result of command() says whether the number was recognised, not whether anything
        // changed, so a cancelled question also returns true.
        if (playlist_ && !askUnsavedChanges("New playlist...")) return true;
        replacePlaylist(std::make_unique<Playlist>(), {});
        host_.openEditor();
        return true;
    case kCmdOpenPlaylist:
        choosePlaylistFile();
        return true;
    case kCmdSavePlaylist:
        savePlaylist();
        return true;
    case kCmdSavePlaylistAs:
        if (playlist_) savePlaylistAs();
        return true;
    case kCmdClosePlaylist:
        if (playlist_) {
            if (!askUnsavedChanges("Close playlist...")) return true;
            // The editor works directly on playlist_, so it has to be closed before the playlist
            // is destroyed.
            host_.closeEditor();
            playlist_.reset();
        }
        return true;
    case kCmdAbout:
        host_.runAboutDialog();
        return true;
    case kCmdExit:
        // Calls the host directly instead of setVolumeWindowShown, so state_.volumeWindowShown
        // keeps its value and Cancel can tell whether the window has to come back.
        if (state_.volumeWindowShown) host_.showVolumeWindow(false);
        switch (settleUnsavedChanges("Exit...")) {
        case AppHost::Answer::Cancel:
            if (state_.volumeWindowShown) host_.showVolumeWindow(true);
            return true;
        case AppHost::Answer::No:
            // Don't Save: the next start finds the playlist as it was last saved.
            discardPlaylistEdits();
            break;
        case AppHost::Answer::Yes: break;
        }
        host_.quit();
        return true;
    case kCmdRepeat:
        setRepeatSong(!state_.repeatSong);
        return true;
    case kCmdSongInfo:
        host_.showSongWindow();
        return true;
    case kCmdShuffle:
        setShuffle(!state_.shuffle);
        return true;
    case kCmdPlaylistRepeat:
        setPlaylistRepeat(!state_.playlistRepeat);
        return true;
    case kCmdSubsongsAsTracks:
        state_.subsongsAsTracks = !state_.subsongsAsTracks;
        return true;
    case kCmdPlaylistEditor:
        if (playlist_) host_.openEditor();
        return true;
    case kCmdAmplifyAuto:
    case kCmdAmplify4:
    case kCmdAmplify2:
    case kCmdAmplifyNone:
        setAmplification(commandId);
        return true;
    case kCmdBufferLarge:
    case kCmdBufferMedium:
    case kCmdBufferSmall: {
        state_.bufferSizeCommand = commandId;
        // Taken before the change, because the change closes the output and the pause could not be
        // read reliably afterwards.
        const bool wasPaused = player_->isPaused();
        // The optional is dereferenced unchecked: every command listed in these cases needs an
        // entry in kBufferSizes. The rate, interpolation and rules cases depend on their own
        // tables in the same way.
        showError(player_->setBufferSize(*commandValue(kBufferSizes, commandId)));
        resumeAfterOutputChange(wasPaused);
        return true;
    }
    case kCmdRate48000:
    case kCmdRate44100:
    case kCmdRate22050:
    case kCmdRate11025: {
        state_.outputRateCommand = commandId;
        const bool wasPaused = player_->isPaused();
        showError(player_->setSampleRate(*commandValue(kOutputRates, commandId)));
        resumeAfterOutputChange(wasPaused);
        return true;
    }
    case kCmdInterpolation:
        // Cubic and Sinc also switch to None, and switching on again gives Linear: the earlier
        // choice is not remembered.
        state_.interpolation =
            state_.interpolation == Interpolation::None ? Interpolation::Linear : Interpolation::None;
        setMixRoutine();
        return true;
    case kCmdInterpolationNone:
    case kCmdInterpolationLinear:
    case kCmdInterpolationCubic:
    case kCmdInterpolationSinc:
        state_.interpolation = static_cast<Interpolation>(*commandValue(kInterpolationCommands, commandId));
        setMixRoutine();
        return true;
    case kCmdVolumeRamping:
        state_.volumeRampingOn = !state_.volumeRampingOn;
        setMixRoutine();
        return true;
    case kCmdKeepDeviceOn:
        state_.keepDeviceOn = !state_.keepDeviceOn;
        updateKeepAwake();
        return true;
    case kCmdRulesTracker:
    case kCmdRulesClassic:
        // The song playing keeps its rules; the next start plays by the new ones.
        player_->setPlaybackRules(static_cast<PlaybackRules>(*commandValue(kPlaybackRuleCommands, commandId)));
        return true;
    case kCmdVolumeWindow:
        setVolumeWindowShown(!state_.volumeWindowShown);
        return true;
    case kCmdButtonLayout:
        // The dialog takes the keys while it runs: a key held now is forgotten.
        state_.heldHotKey = kNoHotKey;
        state_.seekHeld = 0;
        host_.runButtonLayoutDialog();
        return true;
    case kCmdVisualNone:
    case kCmdVisualStandard1:
    case kCmdVisualStandard2:
        // The three visual commands must stay consecutive and in this order, since their distance
        // from kCmdVisualNone is the mode 0, 1 or 2. menuState adds it back to find the item to
        // mark.
        state_.visualMode = commandId - kCmdVisualNone;
        return true;
    case kCmdSmallView:
        state_.smallView = !state_.smallView;
        host_.setSmallView(state_.smallView);
        return true;
    case kCmdPositionSlider:
        state_.positionSliderShown = !state_.positionSliderShown;
        return true;
    default:
        // A song's index is its distance from kCmdSubsongFirst. The result of playSubsong is
        // dropped, so a number in this range counts as handled even if the module has no such
        // song.
        if (commandId >= kCmdSubsongFirst && commandId <= kCmdSubsongLast) {
            playSubsong(commandId - kCmdSubsongFirst);
            return true;
        }
        return false;
    }
}

void Application::resumeAfterOutputChange(bool wasPaused) {
    // Changing the rate or the buffer size closes the output; play() opens it again and
    // the song goes on where it was. A paused song resumes its pause at the same place.
    showError(player_->play());
    if (wasPaused && player_->hasSong()) {
        showError(player_->play());
        // If the output could not be opened again, nothing is playing and there is nothing to
        // pause; the error has been shown by then.
        if (player_->isPlaying()) player_->pause();
    }
}

MenuState Application::menuState() const {
    MenuState menu;
    menu.outputRateCommand = state_.outputRateCommand;
    menu.bufferSizeCommand = state_.bufferSizeCommand;
    menu.amplifyCommand = state_.amplifyCommand;
    menu.visualCommand = kCmdVisualNone + state_.visualMode;
    menu.volumeWindowShown = state_.volumeWindowShown;
    menu.positionSliderShown = state_.positionSliderShown;
    menu.smallView = state_.smallView;
    menu.repeatSong = state_.repeatSong;
    menu.shuffle = state_.shuffle;
    menu.playlistRepeat = state_.playlistRepeat;
    menu.keepDeviceOn = state_.keepDeviceOn;
    // Looks the table up backwards, from the value the player uses to the menu command that stands
    // for it.
    for (const CommandValue& c : kPlaybackRuleCommands)
        if (c.value == static_cast<int>(player_->getPlaybackRules())) menu.rulesCommand = c.command;
    menu.interpolationOn = state_.interpolation != Interpolation::None;
    for (const CommandValue& c : kInterpolationCommands)
        if (c.value == static_cast<int>(state_.interpolation)) menu.interpolationCommand = c.command;
    menu.volumeRampingOn = state_.volumeRampingOn;
    menu.subsongsAsTracks = state_.subsongsAsTracks;
    // A module with a single song leaves the label list empty and currentSubsong at its default.
    if (subsongs_.size() > 1) {
        for (const Subsong& song : subsongs_) menu.subsongLabels.push_back(subsongLabel(song));
        menu.currentSubsong = subsong_;
    }
    menu.savePlaylistEnabled = playlist_ && playlist_->modified;
    menu.savePlaylistAsEnabled = playlist_ != nullptr;
    menu.closePlaylistEnabled = playlist_ != nullptr;
    return menu;
}

void Application::penDown(int x, int y) {
    state_.penDown = true;
    // Each press starts without a drag; only a press that catches the slider below sets this
    // again.
    state_.sliderDragging = false;
    if (inside(kStatusRect, x, y)) {
        if (!state_.positionSliderShown) {
            // Unsigned arithmetic keeps the page within 0 to kInfoPageCount - 1 even from a
            // negative start: -1 plus 1 wraps to 0, the first page.
            state_.infoPage = static_cast<int>((static_cast<unsigned>(state_.infoPage) + 1u) % kInfoPageCount);
        } else if (module_ && x >= kSliderStartX - kSliderReachX && x <= kSliderEndX + kSliderReachX) {
            seekToSlider(x);
            state_.sliderDragging = true;
        }
    } else if (inside(kVisualRect, x, y)) {
        state_.visualMode = (state_.visualMode + 1) % 3;
    }

    state_.pressedButton = screenReady_ ? mainScreen_.skin.hitTest(x, mainScreen_.skin.height - 1 - y) : -1;
    if (state_.pressedButton >= 0) {
        Skin& skin = mainScreen_.skin;
        // The flipped state is what penUp later hands to buttonAction, so Play, which is 1 while a
        // song plays, arrives there as 0.
        skin.setElementState(state_.pressedButton, skin.elementState(state_.pressedButton) ? 0 : 1);
        if (state_.pressedButton == kForwardElement) {
            state_.forwardHeld = true;
            state_.seekRepeated = false;
            // Restarting the count delays the first step of a hold. The check in timerTick needs a
            // count of 7, which the eighth tick after the press is the first to see, just under
            // 200 ms at 25 ms a tick.
            state_.timerTicks = 0;
        } else if (state_.pressedButton == kRewindElement) {
            state_.rewindHeld = true;
            state_.seekRepeated = false;
            state_.timerTicks = 0;
        }
    }
    repaint();
}

void Application::penMove(int x, int y) {
    if (!state_.penDown) return;
    if (state_.sliderDragging && state_.positionSliderShown) {
        // Only x is checked, so a drag goes on when the pen drifts above or below the status line.
        // Beyond the reach at either end the song stays where the last move put it.
        if (module_ && x >= kSliderStartX - kSliderReachX && x <= kSliderEndX + kSliderReachX) seekToSlider(x);
    } else if (screenReady_ && mainScreen_.skin.hitTest(x, mainScreen_.skin.height - 1 - y) < 0) {
        // Moving off a held Forward or Rewind lets go of it at once.
        if (state_.pressedButton == kForwardElement) {
            setElement(kForwardElement, false);
            state_.forwardHeld = false;
        } else if (state_.pressedButton == kRewindElement) {
            setElement(kRewindElement, false);
            state_.rewindHeld = false;
        }
    }
    repaint();
}

// The place of the release does not matter: the element of the last pen-down acts wherever the pen
// is lifted.
void Application::penUp(int, int) {
    state_.penDown = false;
    if (state_.pressedButton >= 0) {
        const int element = state_.pressedButton;
        const int newState = buttonAction(element, mainScreen_.skin.elementState(element));
        mainScreen_.skin.setElementState(element, newState);
        repaint();
    }
    state_.sliderDragging = false;
}

void Application::seekToSlider(int x) {
    // With no orders, length - 1 below would be -1, which is not an order to seek to.
    if (!module_ || module_->songLength == 0) return;
    const double fraction =
        std::clamp(static_cast<double>(x - kSliderStartX) / (kSliderEndX - kSliderStartX), 0.0, 1.0);
    const int length = module_->songLength;
    // In a song of 40 orders the middle of the slider gives order 20. The right end gives 40, one
    // past the last, and is brought back to 39.
    const int order = std::min(static_cast<int>(length * fraction), length - 1);
    player_->setOrder(order);
    seeked();
}

// Call this after the player has moved: it pairs the order the player really reached with the
// seconds elapsed so far, and the clock counts on from that pair.
void Application::seeked() {
    clock_.seekedToOrder(player_->getOrderPosition(), player_->getElapsedSeconds());
    ++seekCount_;
}

SongTime Application::songTime() const {
    if (!module_) return {};
    return clock_.at(player_->getElapsedSeconds(), player_->hasSongEnded());
}

std::optional<double> Application::seekToSeconds(double seconds) {
    if (!module_ || !isPlaying() || player_->isPaused()) return std::nullopt;
    // Seeking works in whole orders: if orders start at 0, 8 and 16 seconds, asking for 10 lands
    // on 8, and the caller gets the position reached, not the one asked for. A time that no order
    // of the song holds moves nothing.
    const int order = clock_.timeline().orderAt(seconds);
    if (order < 0 || order >= module_->songLength) return std::nullopt;
    player_->setOrder(order);
    seeked();
    return songTime().seconds;
}

void Application::timerTick() {
    // A message shown from here may run a nested event loop that delivers further ticks.
    if (state_.timerBusy) return;
    state_.timerBusy = true;
    // slowTick sets the count to 0 and the end of this tick makes it 1, so the count is 7 again
    // seven ticks later: every 175 ms at 25 ms a tick.
    if (state_.timerTicks > kSlowTickInterval - 1) slowTick();
    // Checked on every tick, not just the slow ones, so the next playlist entry follows without
    // delay; it comes before repaint so that the picture shows the outcome.
    endOfSong();
    repaint();
    ++state_.timerTicks;
    state_.timerBusy = false;
}

void Application::slowTick() {
    releaseButtons(state_.penDown);
    updateKeepAwake();
    if (state_.forwardHeld) {
        player_->nextOrder();
        // Tells a hold from a tap: penDown clears it, and a press released before the first slow
        // tick leaves it false.
        state_.seekRepeated = true;
        seeked();
    }
    if (state_.rewindHeld) {
        player_->previousOrder();
        state_.seekRepeated = true;
        seeked();
    }
    if (state_.seekHeld != 0) seekOrder(state_.seekHeld);
    state_.timerTicks = 0;
}

// Since slowTick calls this regularly, a song that starts, pauses or stops is noticed here without
// each of those places having to tell the host. The host hears only of changes.
void Application::updateKeepAwake() {
    const bool wanted = player_->isPlaying() && !player_->isPaused() && state_.keepDeviceOn;
    if (wanted == state_.keepAwake) return;
    state_.keepAwake = wanted;
    host_.setKeepAwake(wanted);
}

void Application::endOfSong() {
    // The player lets go of the song when it is stopped: an ended song is seen once.
    if (!module_ || !player_->hasSong() || !player_->hasSongEnded()) return;
    showError(player_->stop());
    setElement(kPlayElement, false);
    // True marks a stop at the song's end, so the position then shown is the song's length rather
    // than 0.
    clock_.stopped(true);
    // The song stays loaded, stopped at its end, unless the playlist goes on.
    if (!playlist_) return;
    if (const long next = playlist_->moveToNext(); next >= 0)
        openPlaylistEntry(next, true);
    else
        refreshEditor();
}

// Bound keys are searched first, so a binding beats the built-in meaning: numpad plus bound to
// Stop gives the Stop slot, not Volume up. The first matching slot wins, which is why assignHotKey
// keeps a key in one slot only.
int Application::hotKeySlot(int virtualKey) const {
    for (int slot = 0; slot < kHotKeySlots; ++slot)
        if (state_.hotKeys[static_cast<size_t>(slot)] == virtualKey) return slot;
    // Keys that act for a slot beside its own key, as long as they are bound to none.
    struct ExtraKey {
        int key;
        int slot;
    };
    static constexpr ExtraKey kExtras[] = {
        {kVkMediaPlayPause, kHotKeyPlay},    {kVkMediaStop, kHotKeyStop},         {kVkMediaNextTrack, kHotKeyForward},
        {kVkMediaPrevTrack, kHotKeyRewind},  {kVkNumpadPlus, kHotKeyVolumeUp},    {kVkNumpadMinus, kHotKeyVolumeDown},
    };
    for (const ExtraKey& e : kExtras)
        if (e.key == virtualKey) return e.slot;
    return -1;
}

bool Application::hotKey(int virtualKey, bool keyUp) {
    if (isIgnoredKey(virtualKey)) return false;
    const int slot = hotKeySlot(virtualKey);
    if (slot < 0) return false;

    // The volume keys act at every press, auto-repeat included.
    if (slot == kHotKeyVolumeUp || slot == kHotKeyVolumeDown) {
        if (!keyUp) changeVolume(slot == kHotKeyVolumeUp ? 1 : -1);
        return true;
    }

    // The first press of a key is a pen-down, its release the pen-up; repeated presses,
    // and other keys while one is held, do nothing.
    bool down;
    if (state_.heldHotKey == kNoHotKey) {
        if (keyUp) return true;  // its press went elsewhere
        state_.heldHotKey = virtualKey;
        down = true;
    } else if (keyUp && virtualKey == state_.heldHotKey) {
        state_.heldHotKey = kNoHotKey;
        down = false;
    } else {
        return true;
    }

    // Indexed by slot 0 to 3, in the order of the kHotKey constants. Only these four reach the
    // default case: the volume slots returned earlier and slots 4 to 6 have cases of their own. A
    // new slot needs its own case, or it would read past the end.
    static constexpr int kSlotElement[] = {kPlayElement, kStopElement, kForwardElement, kRewindElement};
    switch (slot) {
    case kHotKeyDisplay:
        // On a desktop the display key changes what the upper area shows, as a click on it
        // does.
        if (down) {
            state_.visualMode = (state_.visualMode + 1) % 3;
            repaint();
        }
        break;
    case kHotKeySeekForward:
    case kHotKeySeekBack:
        // The press itself steps one order at once; slowTick repeats the step for as long as this
        // is not 0.
        state_.seekHeld = down ? (slot == kHotKeySeekForward ? 1 : -1) : 0;
        if (down) {
            seekOrder(state_.seekHeld);
            state_.timerTicks = 0;
        }
        break;
    default:
        penOnElement(kSlotElement[slot], down);
        break;
    }
    return true;
}

void Application::seekOrder(int direction) {
    // After a stop the module stays loaded but the player has let go of the song, so a seek key
    // then does nothing.
    if (!module_ || !player_->hasSong()) return;
    if (direction > 0)
        player_->nextOrder();
    else
        player_->previousOrder();
    seeked();
}

std::string Application::tooltipAt(int x, int y) const {
    // An empty slot holds a negative number and adds nothing to the tooltip.
    auto keyOf = [this](int slot) {
        const int key = state_.hotKeys[static_cast<size_t>(slot)];
        return key < 0 ? std::string() : " (" + virtualKeyName(key) + ")";
    };
    const int element = screenReady_ ? mainScreen_.skin.hitTest(x, mainScreen_.skin.height - 1 - y) : -1;
    switch (element) {
    case kPlayElement: return "Play / Pause" + keyOf(kHotKeyPlay);
    case kStopElement: return "Stop" + keyOf(kHotKeyStop);
    case kForwardElement: return "Next song" + keyOf(kHotKeyForward) + "; hold to seek forward" + keyOf(kHotKeySeekForward);
    case kRewindElement:
        return "Restart / previous song" + keyOf(kHotKeyRewind) + "; hold to seek back" + keyOf(kHotKeySeekBack);
    default: break;
    }
    // The small view leaves only the lower 80 lines visible, so the hint for the visual area is
    // left out there.
    if (!state_.smallView && inside(kVisualRect, x, y)) return "Click to change the visual" + keyOf(kHotKeyDisplay);
    return {};
}

void Application::tapButton(int element) {
    // Relies on Stop being the lowest element number and Play the highest. It also keeps out
    // negative numbers, which penOnElement does not check for.
    if (element < kStopElement || element > kPlayElement) return;
    penOnElement(element, true);
    penOnElement(element, false);
}

void Application::penOnElement(int element, bool down) {
    if (!screenReady_ || element >= mainScreen_.skin.elementCount) return;
    const SkinElement& e = mainScreen_.skin.elements[static_cast<size_t>(element)];
    const int x = (e.left + e.right) >> 1;
    // Mirrors the centre into picture lines, the reverse of what penDown does. With height 240,
    // bottom 10 and top 30 the centre is 20 and y is 219, which penDown turns back into 20.
    const int y = mainScreen_.skin.height - ((e.bottom + e.top) >> 1) - 1;
    if (down)
        penDown(x, y);
    else
        penUp(x, y);
}

// A file already open is not read again: an open playlist stays as it is, edits included, and a
// module that is already playing just plays on.
void Application::handOver(const std::filesystem::path& path) {
    // A file equal to the one already open is not opened again (paths compare exactly).
    if (opensAsPlaylist(path)) {
        if (!playlist_ || path.native() != playlistPath_.native()) openPlaylistFile(path);
    } else if (!module_ || path.native() != modulePath_.native()) {
        openModuleFile(path, true);
    } else if (!isPlaying()) {
        startModule();  // the stopped song opened again plays
    }
}

void Application::windowActivated(bool active, bool otherIsVolumeWindow) {
    if (!active) {
        if (!host_.isDisplayOn()) host_.setDisplayPower(true);
        // The release of a key held now goes to another window: the key and the button
        // it holds are let go without acting.
        if (state_.heldHotKey != kNoHotKey) {
            state_.heldHotKey = kNoHotKey;
            state_.seekHeld = 0;
            // penUp is not called, because it would run buttonAction. With the pen counted as up,
            // releaseButtons in the next slowTick lets the pressed button come up instead.
            state_.penDown = false;
            state_.forwardHeld = false;
            state_.rewindHeld = false;
        }
    }
    // Moving between the main window and the volume window leaves the timer's speed alone, so the
    // picture keeps its pace while the volume is being set.
    if (!otherIsVolumeWindow) host_.setDisplayTimerFast(active);
}

// ---- The main picture ----

void Application::paint() {
    if (!screenReady_) return;
    DisplayState display;
    fillDisplayState(display, *player_);
    // The display state borrows module_ and scope_ by plain pointer for this one call; the pointer
    // is null when no module is loaded, and nothing may hold on to it once module_ is replaced.
    display.module = module_.get();
    display.modulePath = modulePath_.string();
    display.scope = &scope_;
    display.visualMode = state_.visualMode;
    display.infoPage = state_.infoPage;
    display.smallView = state_.smallView;
    display.positionSliderShown = state_.positionSliderShown;
    display.positionSeconds = songTime().seconds;
    display.lengthSeconds = clock_.lengthSeconds();
    paintMainScreen(mainScreen_, display);
}

void Application::repaint() {
    paint();
    host_.repaint();
}

// ---- Notices ----

void Application::addNotice(const std::string& text) {
    // Kept to the latest ones: a long walk over broken entries must not grow without end.
    constexpr size_t kMaxNotices = 100;
    // The oldest line makes room before the new one is added, so the list never exceeds 100. The
    // host is given the whole list each time, not just the new line.
    if (notices_.size() >= kMaxNotices) notices_.erase(notices_.begin());
    notices_.push_back(text);
    host_.showNotices(notices_);
}

void Application::clearNotices() {
    // The host calls this when its bar closes, and the call below goes back to the host. Stopping
    // on an empty list keeps the two from calling each other again and again.
    if (notices_.empty()) return;
    notices_.clear();
    host_.showNotices(notices_);
}

// ---- For the other windows ----

void Application::setVolumeWindowShown(bool shown) {
    state_.volumeWindowShown = shown;
    host_.showVolumeWindow(shown);
}

void Application::changeVolume(int steps) {
    constexpr int kVolumeStep = 16;
    // The range is 0 to 256: one step up from 250 would be 266 and stops at 256, one step down
    // from 10 stops at 0.
    player_->setMasterVolume(std::clamp(player_->getMasterVolume() + steps * kVolumeStep, 0, 256));
}

void Application::assignHotKey(int slot, int key) {
    if (slot < 0 || slot >= kHotKeySlots) return;
    if (key != kNoHotKey && (key < 0 || key > 255 || isIgnoredKey(key))) return;
    // The key is removed from every slot, the target included, before it is stored, so no two
    // slots ever share a key. Emptying a slot skips this, as any number of slots may be empty.
    if (key != kNoHotKey)
        for (int16_t& bound : state_.hotKeys)
            if (bound == key) bound = kNoHotKey;
    state_.hotKeys[slot] = static_cast<int16_t>(key);
}

// ---- Helpers ----

void Application::setElement(int index, bool pressed) {
    // Does nothing before the skin is loaded or when the skin has fewer elements, so callers need
    // not check.
    if (screenReady_ && index < mainScreen_.skin.elementCount) mainScreen_.skin.setElementState(index, pressed ? 1 : 0);
}

void Application::destroyModule() {
    // The player points into the module until it is stopped.
    if (player_->hasSong()) player_->stop();
    module_.reset();
    modulePath_.clear();
    // The clock and the list of songs describe the module just removed and are emptied with it, so
    // that songTime, subsongCount and the menu do not go on reporting the old song. The playlist
    // is left alone.
    clock_.setSong(nullptr, 0, player_->getPlaybackRules());
    subsongs_.clear();
    subsong_ = 0;
}

void Application::refreshEditor() {
    if (playlist_) host_.refreshEditor(static_cast<int>(playlist_->entryCount()));
}

void Application::setRepeatSong(bool on) {
    // Kept twice: the menu and the stored settings read state_, while the player acts on its own
    // copy.
    state_.repeatSong = on;
    player_->setRepeat(on);
}

void Application::setShuffle(bool on) {
    state_.shuffle = on;
    applyPlayOrder();
    refreshEditor();
}

void Application::setPlaylistRepeat(bool on) {
    state_.playlistRepeat = on;
    applyPlayOrder();
    refreshEditor();
}

void Application::applyPlayOrder() {
    if (!playlist_) return;
    // Seeding comes before setShuffle, so that an order drawn there already uses the fixed
    // numbers. With a seed set, every call seeds again.
    if (shuffleSeed_) playlist_->seedShuffle(*shuffleSeed_);
    playlist_->setShuffle(state_.shuffle);
    playlist_->setRepeat(state_.playlistRepeat);
}

void Application::setAmplification(int command) {
    const std::optional<int> shift = commandValue(kAmplifications, command);
    // An unknown command changes neither state_ nor the player, so the marked menu item and the
    // sound stay in agreement.
    if (!shift) return;
    state_.amplifyCommand = command;
    player_->autoAmplify = command == kCmdAmplifyAuto;
    player_->ampShift = *shift;
}

void Application::setMixRoutine() {
    player_->interpolation = state_.interpolation;
    player_->volumeRamping = state_.volumeRampingOn;
}

}  // namespace quorvia
