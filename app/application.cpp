#include "app/application.h"

#include <algorithm>
#include <fstream>
#include <system_error>
#include <utility>

#include "app/command_ids.h"
#include "app/display/player_display_state.h"
#include "module/format_detect.h"

namespace quorvia {
namespace {

constexpr int kSliderReachX = 8;  // the slider can be caught this far beyond its ends
constexpr const char* kCouldNotSavePlaylistText = "Could not save the playlist";

// A file counts as there when it is a regular file that can be opened for reading.
bool fileExists(const std::filesystem::path& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) return false;
    std::ifstream in(path, std::ios::binary);
    return in.is_open();
}

bool inside(const ScreenRect& r, int x, int y) {
    return x >= r.left && x <= r.right && y >= r.top && y <= r.bottom;
}

// The current and next index for entry `index` of a playlist of `count` entries.
void selectEntry(Playlist& playlist, long index) {
    const auto count = static_cast<long>(playlist.entryCount());
    playlist.currentIndex = static_cast<int32_t>(index);
    playlist.nextIndex = index + 1 < count ? static_cast<int32_t>(index + 1) : -1;
}

}  // namespace

bool isIgnoredKey(int virtualKey) {
    return std::find(kIgnoredKeys.begin(), kIgnoredKeys.end(), virtualKey) != kIgnoredKeys.end();
}

Application::Application(AppHost& host, AudioOutputFactory makeOutput)
    : host_(host),
      output_(makeOutput ? makeOutput() : nullptr),
      player_(std::make_unique<Player>(kStartSampleRate)),
      scope_(*player_) {
    player_->setOutput(output_.get());
    player_->setBufferSize(kStartBufferSubBlocks);
    state_.interpolationOn = (player_->mixRoutineIndex & 2) != 0;
    state_.volumeRampingOn = (player_->mixRoutineIndex & 1) != 0;
}

Application::~Application() {
    // The player points into the module and plays through the output: it lets go of
    // both before they go.
    player_->stop();
    module_.reset();
    player_->setOutput(nullptr);
}

// ---- Start and end ----

void Application::applySettings(const SettingsRecord& record) {
    switch (record[0]) {
    case kCmdRate44100: player_->setSampleRate(44100); break;
    case kCmdRate22050: player_->setSampleRate(22050); break;
    case kCmdRate11025: player_->setSampleRate(11025); break;
    default: break;
    }
    if (record[0] >= kCmdRate44100 && record[0] <= kCmdRate11025) state_.outputRateCommand = record[0];

    switch (record[1]) {
    case kCmdBufferLarge: player_->setBufferSize(90); break;
    case kCmdBufferMedium: player_->setBufferSize(60); break;
    case kCmdBufferSmall: player_->setBufferSize(30); break;
    default: break;
    }
    if (record[1] >= kCmdBufferLarge && record[1] <= kCmdBufferSmall) state_.bufferSizeCommand = record[1];

    if (record[2] >= kCmdAmplify4 && record[2] <= kCmdAmplifyNone) {
        state_.amplifyCommand = record[2];
        player_->ampShift = record[2] - kCmdAmplify4;
    }
    if (record[3] >= 0 && record[3] <= 3) {
        state_.interpolationOn = (record[3] & 2) != 0;
        state_.volumeRampingOn = (record[3] & 1) != 0;
        setMixRoutine();
    }
    if (record[4] >= 0 && record[4] <= 256) player_->setMasterVolume(record[4]);
    state_.repeatSong = record[5] != 0;
    state_.keepDeviceOn = record[6] != 0;

    // Each slot keeps the low 16 bits of its value; a value that is no key code, or a key
    // that can never act, leaves the slot empty, and a key is bound to one slot at most.
    state_.hotKeys.fill(kNoHotKey);
    for (int slot = 0; slot < kHotKeySlots; ++slot) {
        const auto key = static_cast<int16_t>(static_cast<uint32_t>(record[7 + slot]) & 0xFFFFu);
        if (key < 0 || key > 255 || isIgnoredKey(key)) continue;
        if (std::find(state_.hotKeys.begin(), state_.hotKeys.end(), key) != state_.hotKeys.end()) continue;
        state_.hotKeys[slot] = key;
    }
}

SettingsRecord Application::settingsRecord() const {
    SettingsRecord record{};
    record[0] = state_.outputRateCommand;
    record[1] = state_.bufferSizeCommand;
    record[2] = state_.amplifyCommand;
    record[3] = player_->mixRoutineIndex.load();
    record[4] = player_->getMasterVolume();
    record[5] = state_.repeatSong ? 1 : 0;
    record[6] = state_.keepDeviceOn ? 1 : 0;
    for (int slot = 0; slot < kHotKeySlots; ++slot) record[7 + slot] = state_.hotKeys[slot];
    return record;
}

bool Application::startUp(SettingsStore& store, const std::optional<std::filesystem::path>& commandLineFile) {
    if (auto record = store.read()) applySettings(*record);
    return startUp(commandLineFile);
}

bool Application::startUp(const std::optional<std::filesystem::path>& commandLineFile) {
    if (!screenReady_) {
        if (!mainScreen_.create()) return false;
        screenReady_ = true;
    }
    if (!commandLineFile || commandLineFile->empty()) return true;

    const std::filesystem::path& path = *commandLineFile;
    if (!fileExists(path)) {
        host_.showMessage(kCouldNotOpenFileText, kErrorCaption);
        return false;
    }
    if (Playlist::isPlaylistFile(path)) {
        if (openPlaylistFile(path) && playlist_->entryCount() > 0) {
            selectEntry(*playlist_, 0);
            openModuleFile(playlist_->entryPath(0), true);
        }
    } else {
        openModuleFile(path, true);
    }
    return true;
}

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
        if (playlist_) {
            if (!askUnsavedChanges("New playlist...")) return true;
            host_.closeEditor();
            playlist_.reset();
        }
        playlist_ = std::make_unique<Playlist>();
        playlistPath_.clear();
        host_.openEditor();
        return true;
    case kCmdOpenPlaylist:
        choosePlaylistFile();
        return true;
    case kCmdSavePlaylist:
        if (playlist_) {
            if (playlistPath_.empty()) {
                savePlaylistAs();
            } else if (!playlist_->write(playlistPath_)) {
                host_.showMessage(kCouldNotSavePlaylistText, kErrorCaption);
            }
        }
        return true;
    case kCmdSavePlaylistAs:
        if (playlist_) savePlaylistAs();
        return true;
    case kCmdClosePlaylist:
        if (playlist_) {
            if (!askUnsavedChanges("Close playlist...")) return true;
            host_.closeEditor();
            playlist_.reset();
        }
        return true;
    case kCmdAbout:
        host_.runAboutDialog();
        return true;
    case kCmdExit:
        if (state_.volumeWindowShown) host_.showVolumeWindow(false);
        if (!askUnsavedChanges("Exit...")) {
            if (state_.volumeWindowShown) host_.showVolumeWindow(true);
            return true;
        }
        host_.quit();
        return true;
    case kCmdRepeat:
        state_.repeatSong = !state_.repeatSong;
        player_->setRepeat(state_.repeatSong);
        return true;
    case kCmdPlaylistEditor:
        if (playlist_) host_.openEditor();
        return true;
    case kCmdAmplify4:
    case kCmdAmplify2:
    case kCmdAmplifyNone:
        state_.amplifyCommand = commandId;
        player_->ampShift = commandId - kCmdAmplify4;
        return true;
    case kCmdBufferLarge:
    case kCmdBufferMedium:
    case kCmdBufferSmall: {
        static constexpr int kSubBlocks[] = {90, 60, 30};
        state_.bufferSizeCommand = commandId;
        const bool wasPaused = player_->isPaused();
        showError(player_->setBufferSize(kSubBlocks[commandId - kCmdBufferLarge]));
        resumeAfterOutputChange(wasPaused);
        return true;
    }
    case kCmdRate44100:
    case kCmdRate22050:
    case kCmdRate11025: {
        static constexpr int kRates[] = {44100, 22050, 11025};
        state_.outputRateCommand = commandId;
        const bool wasPaused = player_->isPaused();
        showError(player_->setSampleRate(kRates[commandId - kCmdRate44100]));
        resumeAfterOutputChange(wasPaused);
        return true;
    }
    case kCmdInterpolation:
        state_.interpolationOn = !state_.interpolationOn;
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
    case kCmdVolumeWindow:
        setVolumeWindowShown(!state_.volumeWindowShown);
        return true;
    case kCmdButtonLayout:
        // The dialog takes the keys while it runs: a key held now is forgotten.
        state_.heldHotKey = kNoHotKey;
        host_.runButtonLayoutDialog();
        return true;
    case kCmdVisualNone:
    case kCmdVisualStandard1:
    case kCmdVisualStandard2:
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
        return false;
    }
}

void Application::resumeAfterOutputChange(bool wasPaused) {
    // Changing the rate or the buffer size closes the output; play() opens it again and
    // the song goes on where it was. A paused song resumes its pause at the same place.
    showError(player_->play());
    if (wasPaused && player_->hasSong()) {
        showError(player_->play());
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
    menu.keepDeviceOn = state_.keepDeviceOn;
    menu.interpolationOn = state_.interpolationOn;
    menu.volumeRampingOn = state_.volumeRampingOn;
    menu.savePlaylistEnabled = playlist_ && playlist_->modified;
    menu.savePlaylistAsEnabled = playlist_ != nullptr;
    menu.closePlaylistEnabled = playlist_ != nullptr;
    return menu;
}

void Application::penDown(int x, int y) {
    state_.penDown = true;
    state_.sliderDragging = false;
    if (inside(kStatusRect, x, y)) {
        if (!state_.positionSliderShown) {
            state_.infoPage = static_cast<int>((static_cast<unsigned>(state_.infoPage) + 1u) % 3u);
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
        skin.setElementState(state_.pressedButton, skin.elementState(state_.pressedButton) ? 0 : 1);
        if (state_.pressedButton == kForwardElement) {
            state_.forwardHeld = true;
            state_.seekRepeated = false;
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
    if (!module_ || module_->songLength == 0) return;
    const double fraction =
        std::clamp(static_cast<double>(x - kSliderStartX) / (kSliderEndX - kSliderStartX), 0.0, 1.0);
    const int length = module_->songLength;
    const int order = std::min(static_cast<int>(length * fraction), length - 1);
    player_->setOrder(order);
}

void Application::timerTick() {
    // A message shown from here may run a nested event loop that delivers further ticks.
    if (state_.timerBusy) return;
    state_.timerBusy = true;
    if (state_.timerTicks > kSlowTickInterval - 1) slowTick();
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
        state_.seekRepeated = true;
    }
    if (state_.rewindHeld) {
        player_->previousOrder();
        state_.seekRepeated = true;
    }
    state_.timerTicks = 0;
}

void Application::updateKeepAwake() {
    const bool wanted = player_->isPlaying() && !player_->isPaused() && state_.keepDeviceOn;
    if (wanted == state_.keepAwake) return;
    state_.keepAwake = wanted;
    host_.setKeepAwake(wanted);
}

void Application::endOfSong() {
    if (!module_ || !player_->hasSongEnded()) return;
    showError(player_->stop());
    destroyModule();
    setElement(kPlayElement, false);
    if (!playlist_) return;
    const long next = playlist_->nextIndex;
    if (next >= 0 && next < static_cast<long>(playlist_->entryCount())) {
        selectEntry(*playlist_, next);
        openModuleFile(playlist_->entryPath(next), true);
    } else {
        playlist_->currentIndex = -1;
        playlist_->nextIndex = -1;
    }
    refreshEditor();
}

int Application::hotKeySlot(int virtualKey) const {
    for (int slot = 0; slot < kHotKeySlots; ++slot)
        if (state_.hotKeys[slot] == virtualKey) return slot;
    // Keys that act for a slot that has none bound.
    struct DefaultKey {
        int key;
        int slot;
    };
    static constexpr DefaultKey kDefaults[] = {
        {kVkMediaPlayPause, kHotKeyPlay}, {kVkSpace, kHotKeyPlay},          {kVkMediaStop, kHotKeyStop},
        {kVkMediaNextTrack, kHotKeyForward}, {kVkMediaPrevTrack, kHotKeyRewind},
    };
    for (const DefaultKey& d : kDefaults)
        if (d.key == virtualKey && state_.hotKeys[d.slot] == kNoHotKey) return d.slot;
    return -1;
}

bool Application::hotKey(int virtualKey, bool keyUp) {
    if (isIgnoredKey(virtualKey)) return false;
    const int slot = hotKeySlot(virtualKey);
    if (slot < 0) return false;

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

    static constexpr int kSlotElement[] = {kPlayElement, kStopElement, kForwardElement, kRewindElement};
    if (slot == kHotKeyDisplay) {
        if (!down) setDisplayPower(!host_.isDisplayOn());
    } else {
        penOnElement(kSlotElement[slot], down);
    }
    return true;
}

void Application::tapButton(int element) {
    if (element < kStopElement || element > kPlayElement) return;
    penOnElement(element, true);
    penOnElement(element, false);
}

void Application::penOnElement(int element, bool down) {
    if (!screenReady_ || element >= mainScreen_.skin.elementCount) return;
    const SkinElement& e = mainScreen_.skin.elements[static_cast<size_t>(element)];
    const int x = (e.left + e.right) >> 1;
    const int y = mainScreen_.skin.height - ((e.bottom + e.top) >> 1) - 1;
    if (down)
        penDown(x, y);
    else
        penUp(x, y);
}

void Application::handOver(const std::filesystem::path& path) {
    // A file equal to the one already open is not opened again (paths compare exactly).
    if (Playlist::isPlaylistFile(path)) {
        if (!playlist_ || path.native() != playlistPath_.native()) openPlaylistFile(path);
    } else if (!module_ || path.native() != modulePath_.native()) {
        openModuleFile(path, true);
    }
}

void Application::windowActivated(bool active, bool otherIsVolumeWindow) {
    if (!active) {
        if (!host_.isDisplayOn()) host_.setDisplayPower(true);
        // The release of a key held now goes to another window: the key and the button
        // it holds are let go without acting.
        if (state_.heldHotKey != kNoHotKey) {
            state_.heldHotKey = kNoHotKey;
            state_.penDown = false;
            state_.forwardHeld = false;
            state_.rewindHeld = false;
        }
    }
    if (!otherIsVolumeWindow) host_.setDisplayTimerFast(active);
}

// ---- The main picture ----

void Application::paint() {
    if (!screenReady_) return;
    DisplayState display;
    fillDisplayState(display, *player_);
    display.module = module_.get();
    display.modulePath = modulePath_.string();
    display.scope = &scope_;
    display.visualMode = state_.visualMode;
    display.infoPage = state_.infoPage;
    display.smallView = state_.smallView;
    display.positionSliderShown = state_.positionSliderShown;
    paintMainScreen(mainScreen_, display);
}

void Application::repaint() {
    paint();
    host_.repaint();
}

// ---- Playback control ----

int Application::buttonAction(int element, int state) {
    switch (element) {
    case kStopElement: {
        if (isPlaying()) {
            showError(player_->stop());
            // The current playlist entry stays loaded, so that Play starts it again.
            const bool isCurrentEntry = playlist_ && playlist_->currentIndex >= 0 &&
                                        playlist_->currentIndex < static_cast<long>(playlist_->entryCount()) &&
                                        playlist_->entryPath(playlist_->currentIndex) == modulePath_.native();
            if (!isCurrentEntry) destroyModule();
        }
        setElement(kPlayElement, false);
        return 0;
    }
    case kRewindElement:
        if (!state_.seekRepeated) {
            if (isPlaying() && player_->getSubBlocksPlayed() >= kRewindRestartSubBlocks) {
                player_->reset(0);
            } else if (playlist_) {
                const bool wasPlaying = stopForEntryChange();
                const long previous = playlist_->currentIndex - 1L;
                if (previous >= 0 && previous < static_cast<long>(playlist_->entryCount())) {
                    openPlaylistEntry(previous, wasPlaying);
                } else if (previous == -1) {
                    playlist_->currentIndex = -1;
                    playlist_->nextIndex = playlist_->entryCount() > 0 ? 0 : -1;
                    refreshEditor();
                }
            }
        }
        state_.rewindHeld = false;
        return 0;
    case kForwardElement:
        if (!state_.seekRepeated && playlist_) {
            const bool wasPlaying = stopForEntryChange();
            const long next = playlist_->nextIndex;
            if (next >= 0 && next < static_cast<long>(playlist_->entryCount())) {
                openPlaylistEntry(next, wasPlaying);
            } else {
                playlist_->currentIndex = -1;
                playlist_->nextIndex = -1;
                refreshEditor();
            }
        }
        state_.forwardHeld = false;
        return 0;
    case kPlayElement:
        if (state == 0) {
            if (isPlaying()) player_->pause();
            return 0;
        }
        if (!module_) {
            if (!playlist_) {
                chooseModuleFile();
            } else {
                const long count = static_cast<long>(playlist_->entryCount());
                const long current = playlist_->currentIndex;
                if (current >= 0 && current < count)
                    openPlaylistEntry(current, true);
                else if (count == 0)
                    chooseModuleFile();
                else
                    openPlaylistEntry(0, true);
            }
        }
        if (!module_) return 0;
        if (player_->isPaused()) {
            showError(player_->play());
            return 1;
        }
        if (isPlaying()) return 1;
        return startModule() ? 1 : 0;
    default:
        return 0;
    }
}

bool Application::stopForEntryChange() {
    const bool wasPlaying = isPlaying();
    showError(player_->stop());
    destroyModule();
    setElement(kPlayElement, false);
    return wasPlaying;
}

void Application::openPlaylistEntry(long index, bool start) {
    selectEntry(*playlist_, index);
    openModuleFile(playlist_->entryPath(index), start);
    refreshEditor();
}

void Application::releaseButtons(bool penIsDown) {
    if (penIsDown || !screenReady_) return;
    for (int element : {kForwardElement, kRewindElement, kStopElement}) setElement(element, false);
    if (!isPlaying()) setElement(kPlayElement, false);
    if (state_.infoPage == kLoadingInfoPage) state_.infoPage = 0;
}

void Application::openModuleFile(const std::filesystem::path& path, bool start) {
    if (isPlaying()) {
        setElement(kPlayElement, false);
        showError(player_->stop());
    }
    destroyModule();
    if (!fileExists(path)) {
        showError(kErrFileNotFound);
        return;
    }
    const int infoPage = state_.infoPage;
    loadIntoNewModule(path);
    if (module_ && start) startModule();
    state_.infoPage = infoPage;
}

bool Application::loadIntoNewModule(const std::filesystem::path& path) {
    state_.infoPage = kLoadingInfoPage;
    repaint();
    auto module = std::make_unique<Module>();
    const ErrorCode code = loadModule(*module, path);
    if (code != kOk) {
        showError(code);
        return false;
    }
    module_ = std::move(module);
    modulePath_ = path;
    return true;
}

bool Application::startModule() {
    const ErrorCode code = player_->start(module_.get(), state_.repeatSong, 0);
    showError(code);
    if (code != kOk) return false;
    setElement(kPlayElement, true);
    return true;
}

void Application::chooseModuleFile() {
    if (state_.volumeWindowShown) host_.showVolumeWindow(false);
    if (auto path = host_.chooseModuleFile()) {
        if (isPlaying()) {
            setElement(kPlayElement, false);
            showError(player_->stop());
        }
        destroyModule();
        const int infoPage = state_.infoPage;
        loadIntoNewModule(*path);
        state_.infoPage = infoPage;
    }
    if (state_.volumeWindowShown) host_.showVolumeWindow(true);
}

void Application::savePlaylistAs() {
    if (state_.volumeWindowShown) host_.showVolumeWindow(false);
    if (auto path = host_.choosePlaylistSaveFile(playlistPath_); path && playlist_) {
        if (playlist_->write(*path))
            playlistPath_ = *path;
        else
            host_.showMessage(kCouldNotSavePlaylistText, kErrorCaption);
    }
    if (state_.volumeWindowShown) host_.showVolumeWindow(true);
}

void Application::choosePlaylistFile() {
    if (state_.volumeWindowShown) host_.showVolumeWindow(false);
    if (auto path = host_.choosePlaylistFile()) openPlaylistFile(*path);
    if (state_.volumeWindowShown) host_.showVolumeWindow(true);
}

bool Application::openPlaylistFile(const std::filesystem::path& path) {
    // The file is read first: one that cannot be read is reported and the current
    // playlist stays, so that a later Save cannot write over the file that was chosen.
    auto replacement = std::make_unique<Playlist>();
    if (!replacement->read(path)) {
        showError(fileExists(path) ? kErrLoaderFailed : kErrFileNotFound);
        return false;
    }
    if (playlist_ && !askUnsavedChanges("Open playlist...")) return false;
    const bool editorWasOpen = host_.editorOpen();
    if (editorWasOpen) host_.closeEditor();
    playlist_ = std::move(replacement);
    playlistPath_ = path;
    if (editorWasOpen) host_.openEditor();
    return true;
}

bool Application::askUnsavedChanges(const std::string& caption) {
    if (!playlist_ || !playlist_->modified) return true;
    switch (host_.askYesNoCancel(kUnsavedPlaylistText, caption)) {
    case AppHost::Answer::Yes: savePlaylistAs(); return true;
    case AppHost::Answer::No: return true;
    case AppHost::Answer::Cancel: return false;
    }
    return false;
}

void Application::showError(ErrorCode code) {
    if (code < kErrFileNotFound || code > kErrNoFreeDevice) return;
    if (const char* message = errorMessage(code)) host_.showMessage(message, kErrorCaption);
}

void Application::setDisplayPower(bool on) {
    if (!host_.setDisplayPower(on)) host_.showMessage(kDisplayOffUnsupportedText, kDisplayOffCaption);
}

// ---- For the other windows ----

void Application::setVolumeWindowShown(bool shown) {
    state_.volumeWindowShown = shown;
    host_.showVolumeWindow(shown);
}

void Application::assignHotKey(int slot, int key) {
    if (slot < 0 || slot >= kHotKeySlots) return;
    if (key != kNoHotKey && (key < 0 || key > 255 || isIgnoredKey(key))) return;
    if (key != kNoHotKey)
        for (int16_t& bound : state_.hotKeys)
            if (bound == key) bound = kNoHotKey;
    state_.hotKeys[slot] = static_cast<int16_t>(key);
}

// ---- Helpers ----

void Application::setElement(int index, bool pressed) {
    if (screenReady_ && index < mainScreen_.skin.elementCount) mainScreen_.skin.setElementState(index, pressed ? 1 : 0);
}

void Application::destroyModule() {
    // The player points into the module until it is stopped.
    if (player_->hasSong()) player_->stop();
    module_.reset();
    modulePath_.clear();
}

void Application::refreshEditor() {
    if (playlist_) host_.refreshEditor(static_cast<int>(playlist_->entryCount()));
}

void Application::setMixRoutine() {
    player_->mixRoutineIndex = (state_.interpolationOn ? 2 : 0) + (state_.volumeRampingOn ? 1 : 0);
}

}  // namespace quorvia
