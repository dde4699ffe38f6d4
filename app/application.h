// The desktop player's application logic, without any window: it owns the Player, the
// loaded Module, the current Playlist, the settings and the main picture, and turns the
// main window's events (menu commands, pen, display timer, hot keys, a file handed over by
// a second program start) into playback control. What it needs from the windows goes
// through an AppHost.
//
// The window layer drives it like this:
//
//     Application app(host, [] { return std::make_unique<SdlAudioOutput>(); });
//     if (auto stored = store.read()) app.applySettings(*stored);
//     if (!app.startUp(fileFromCommandLine)) return 0;   // settings are not written
//     ... events: app.command(id), app.penDown(x, y), app.timerTick() every 25 ms ...
//     app.shutDown();                                     // the window is going away
//     store.write(app.settingsValues());
//
// Everything runs on the user-interface thread; only the Player's output thread runs
// beside it.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/app_host.h"
#include "app/display/main_screen.h"
#include "app/display/mixer_scope_source.h"
#include "app/menu_state.h"
#include "app/settings.h"
#include "app/song_clock.h"
#include "app/view_settings.h"
#include "engine/core/player.h"
#include "engine/core/subsongs.h"
#include "mixer/audio_output.h"
#include "module/error_code.h"
#include "module/module.h"
#include "playlist/playlist.h"

namespace quorvia {

struct DropPlan;
struct SongLoad;

// Elements of the main skin.
inline constexpr int kStopElement = 0;
inline constexpr int kRewindElement = 1;
inline constexpr int kForwardElement = 2;
inline constexpr int kPlayElement = 3;  // pressed while playing; a toggle of play and pause

// Hot-key slots, in the order the settings keep them (kHotKeySlots: app/settings.h).
inline constexpr int kHotKeyPlay = 0;
inline constexpr int kHotKeyStop = 1;
inline constexpr int kHotKeyForward = 2;
inline constexpr int kHotKeyRewind = 3;
inline constexpr int kHotKeyDisplay = 4;
inline constexpr int kHotKeySeekForward = 5;
inline constexpr int kHotKeySeekBack = 6;
inline constexpr int kHotKeyVolumeUp = 7;
inline constexpr int kHotKeyVolumeDown = 8;
inline constexpr int kNoHotKey = -1;

// Virtual-key numbers of the keys that act for a slot beside its own key, unless they are
// bound to a slot themselves.
inline constexpr int kVkSpace = 0x20;              // (Play's own default key)
inline constexpr int kVkMediaNextTrack = 0xB0;     // Forward
inline constexpr int kVkMediaPrevTrack = 0xB1;     // Rewind
inline constexpr int kVkMediaStop = 0xB2;          // Stop
inline constexpr int kVkMediaPlayPause = 0xB3;     // Play
inline constexpr int kVkNumpadPlus = 0x6B;         // Volume up
inline constexpr int kVkNumpadMinus = 0x6D;        // Volume down

// Keys that are never bound and never act: Enter, Ctrl, the Windows key and 0x84.
inline constexpr std::array<int16_t, 4> kIgnoredKeys = {0x0D, 0x11, 0x5B, 0x84};
bool isIgnoredKey(int virtualKey);

// Rewinding within this many sub-blocks of the song's start (about 1.4 s) goes to the
// previous playlist entry instead of restarting the song.
inline constexpr uint64_t kRewindRestartSubBlocks = 350;
// The slow work of the display timer runs on every seventh tick.
inline constexpr int kSlowTickInterval = 7;

inline constexpr int kStartSampleRate = 22050;
inline constexpr int kStartBufferSubBlocks = 60;

inline constexpr const char* kErrorCaption = "Error";
inline constexpr const char* kSettingsNotStoredText = "RegOpenKeyEx Failed";
inline constexpr const char* kSettingsNotStoredCaption = "Key Orlan not opened";
inline constexpr const char* kUnsavedPlaylistText = "Your current playlist has been modified!\nSave current playlist?";
inline constexpr const char* kDisplayOffUnsupportedText = "Sorry, this display does not support switching off";
inline constexpr const char* kDisplayOffCaption = "Display Off";

// Creates the output the Player plays through (called once, at construction).
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

// The application-wide values the windows read. Changed only through Application.
struct AppState {
    // Settings (the values a first start has are those of Settings{}).
    int outputRateCommand = kCmdRate44100;
    int bufferSizeCommand = kCmdBufferMedium;
    int amplifyCommand = kCmdAmplify2;
    bool repeatSong = false;
    bool playlistRepeat = false;  // the playlist starts again after its last entry
    bool shuffle = false;         // the playlist plays in a random order
    bool subsongsAsTracks = true; // Forward and Rewind move through the songs inside a module
    bool keepDeviceOn = false;    // keep the session awake while music plays
    HotKeys hotKeys = Settings{}.hotKeys;

    // View.
    int visualMode = 0;  // 0 song information, 1 visual 1, 2 visual 2
    int infoPage = kInfoPageTime;  // kInfoPage...; kLoadingInfoPage while a song loads
    bool smallView = false;
    bool positionSliderShown = false;
    bool volumeWindowShown = false;
    Interpolation interpolation = Interpolation::None;
    bool volumeRampingOn = false;

    // Pen, button, timer and hot-key bookkeeping.
    bool forwardHeld = false;
    bool rewindHeld = false;
    bool seekRepeated = false;  // a held Forward or Rewind has stepped through orders
    int pressedButton = -1;     // element of the last pen-down; kept until the next one
    bool penDown = false;
    bool sliderDragging = false;
    int timerTicks = 0;
    bool timerBusy = false;
    int heldHotKey = kNoHotKey;  // the key whose press acted and whose release is awaited
    int seekHeld = 0;            // +1 / -1 while a seek key is held, 0 otherwise
    bool keepAwake = false;      // the host was last told to keep the session awake
};

class Application {
public:
    Application(AppHost& host, AudioOutputFactory makeOutput);
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // ---- Start and end ----
    // Applies settings (a first start has Settings{}). Stored values are checked value by
    // value: one that is missing or out of range keeps its default. Call before startUp.
    void applySettings(const Settings& settings);
    void applySettings(const SettingsValues& values);
    // The settings now, and the values of them to store at a normal end.
    Settings settings() const;
    SettingsValues settingsValues() const;
    // Loads the skin and opens a file named on the command line (a playlist, or a module
    // that starts playing); a file that cannot be opened is reported with its reason and
    // the program goes on without it. False when the program must end at once without
    // writing its settings: the skin could not be loaded.
    bool startUp(const std::optional<std::filesystem::path>& commandLineFile);
    // Reads `store` (applying what it holds), then startUp.
    bool startUp(SettingsStore& store, const std::optional<std::filesystem::path>& commandLineFile);
    // The main window is going away: the display on again, no more keeping awake, output
    // closed and the module unloaded. The settings can be taken afterwards.
    void shutDown();
    // The session kept for the next start in `directory`: the open playlist's file and its
    // current entry; a playlist never saved, or changed since, is kept as a copy there, so
    // that no edit is lost however the program ends. Without a playlist the directory is
    // emptied of both. False when they could not be written.
    bool saveSession(const std::filesystem::path& directory) const;
    // Brings back the playlist of the last session (a copy still counts as changed) and
    // loads its current entry without playing it. Nothing kept, or damaged: nothing happens.
    void restoreSession(const std::filesystem::path& directory);

    // The view as the window would remember it (visual, position slider, Small view; the
    // zoom, the window's place and the dialogs' folders are the window layer's own).
    ViewSettings view() const;
    void applyView(const ViewSettings& view);

    // ---- Main window events ----
    // A menu command (kCmd...); false for a number that is not one of them.
    bool command(int commandId);
    MenuState menuState() const;
    // The pen (left mouse button) at picture coordinates, 0..239 each, y downwards. Moves
    // only count while the pen is down.
    void penDown(int x, int y);
    void penMove(int x, int y);
    void penUp(int x, int y);
    // The display timer (25 ms while the window is active, 250 ms otherwise).
    void timerTick();
    // A key press (keyUp false; auto-repeated presses included) or release. True when the
    // key belongs to the player (bound to a slot, or a media key not bound elsewhere) and
    // was taken; false lets the window handle it. Play, Stop, Forward and Rewind act as
    // taps on their buttons (a held Forward or Rewind seeks); Display changes the visual;
    // a seek key steps one order and on while held; a volume key steps the volume at
    // every press, repeats included.
    bool hotKey(int virtualKey, bool keyUp);
    // A tap (pen down and up) on the centre of a skin button, as a hot key gives it: for
    // remote controls (media keys, a desktop media-player interface).
    void tapButton(int element);
    // What a skin button, or the visual area, does and which key does it, for a tooltip
    // at picture coordinates (x, y); "" where there is nothing to tell.
    std::string tooltipAt(int x, int y) const;
    // A file handed over by a second start of the program.
    void handOver(const std::filesystem::path& path);
    // Files dropped onto the main window (app/desktop/file_drop.h): a playlist opens as Open
    // Playlist does, one module opens and plays, several become a new playlist (after the
    // unsaved-changes question) that plays from the first; the plan's message is shown.
    void applyDrop(const DropPlan& plan);
    // The main window became active or inactive; `otherIsVolumeWindow` when the window
    // that takes or gives activation is the volume window. A hot key held while the window
    // loses activation is let go without acting.
    void windowActivated(bool active, bool otherIsVolumeWindow);

    // ---- The main picture ----
    // Paints the picture from the current state into screen() (every repaint does this
    // before it asks the host to show the picture).
    void paint();
    const ScreenBitmap& screen() const { return mainScreen_.screen; }
    MainScreen& mainScreen() { return mainScreen_; }

    // ---- Playback control ----
    // What a released skin button does; `state` is the element's state after the pen-down
    // flipped it. Returns the element's new state.
    int buttonAction(int element, int state);
    // Releases skin buttons that stayed pressed, unless the pen is down.
    void releaseButtons(bool penIsDown);
    // Opens a module; with `start`, also plays it. The song is loaded beside the current
    // one, which is replaced only on success: a file that fails is reported (the error's
    // text, the file's name and the reason) and the current song plays on.
    bool openModuleFile(const std::filesystem::path& path, bool start);
    // The Open File dialog; the chosen module plays.
    void chooseModuleFile();
    // Saves the playlist to its own file, or through Save as when it has none; false when
    // it was not saved (cancelled, or the file could not be written: the user was told).
    bool savePlaylist();
    // The playlist file dialogs. Save as: false when cancelled or not written.
    bool savePlaylistAs();
    void choosePlaylistFile();
    // Replaces the current playlist by one read from a file; nothing starts playing.
    // False when the user cancelled the unsaved-changes question.
    bool openPlaylistFile(const std::filesystem::path& path);
    // Asks whether to save a modified playlist first; Save writes it to its own file (Save
    // as for a new one). False: the user cancelled (also in the save dialog, or the save
    // failed), the command must end with nothing changed.
    bool askUnsavedChanges(const std::string& caption);
    // Shows the message of an error code (-1..-9) captioned "Error"; other values: nothing.
    void showError(ErrorCode code);
    // Switches the display; tells the user when the display cannot be switched.
    void setDisplayPower(bool on);

    // ---- Notices: lines in the main window that wait for no answer ----
    // Adds a line (a skipped playlist entry, a warning about the song loaded); the window
    // shows every line since the last clear. The next song clears them, and so does the
    // window when its bar closes (by its button or after a while).
    void addNotice(const std::string& text);
    void clearNotices();
    const std::vector<std::string>& notices() const { return notices_; }

    // ---- The songs inside the module (Song > Subsong) ----
    // How many the loaded module holds (0 without one), and which plays, from 0.
    int subsongCount() const { return static_cast<int>(subsongs_.size()); }
    int currentSubsong() const { return subsong_; }
    const std::vector<Subsong>& subsongs() const { return subsongs_; }
    // Makes song `index` of the loaded module the one to play, and with `start` plays it
    // from its start; false for one it does not have.
    bool playSubsong(int index, bool start = true);
    // The menu's text for a song: "2  1:04".
    static std::string subsongLabel(const Subsong& song);

    // ---- For the other windows ----
    const AppState& state() const { return state_; }
    Player& player() { return *player_; }
    const Player& player() const { return *player_; }
    // The loaded module, or null.
    const Module* module() const { return module_.get(); }
    const std::filesystem::path& modulePath() const { return modulePath_; }
    // The current playlist, or null. The editor changes it in place.
    Playlist* playlist() { return playlist_.get(); }
    const Playlist* playlist() const { return playlist_.get(); }
    const std::filesystem::path& playlistPath() const { return playlistPath_; }
    int masterVolume() const { return player_->getMasterVolume(); }
    void setMasterVolume(int volume) { player_->setMasterVolume(volume); }
    // The mouse wheel and the + and - keys: `steps` of a sixteenth of the range up or down.
    void changeVolume(int steps);
    // Shows or hides the volume window (its own close button hides it too).
    void setVolumeWindowShown(bool shown);
    // Grows by one at every seek (position slider, held Forward or Rewind, Rewind
    // restarting the song, seekToSeconds), for the remote-control side to notice.
    uint64_t seekCount() const { return seekCount_; }
    // Where the loaded song is now: its position (following seeks, pause and Repeat; 0
    // while stopped, its length when it stopped at its end) and how often it went round.
    SongTime songTime() const;
    // The loaded song's length in seconds; negative when it does not end or none is loaded.
    double songLengthSeconds() const { return clock_.lengthSeconds(); }
    // When each order of the loaded song first plays.
    const SongTimeline& songTimeline() const { return clock_.timeline(); }
    // Moves the playing song to the order that holds `seconds`; the position it lands on
    // (that order's start), or nullopt when nothing moved.
    std::optional<double> seekToSeconds(double seconds);
    // Binds `key` to `slot`, taking it from any other slot (-1 empties the slot); an
    // ignored key or a slot or key out of range changes nothing.
    void assignHotKey(int slot, int key);
    // Shuffle and playlist repeat (the Playlist menu; also the remote-control side).
    void setShuffle(bool on);
    void setPlaylistRepeat(bool on);
    void setRepeatSong(bool on);
    // Fixes the random numbers of later shuffles (tests).
    void seedShuffle(uint32_t seed) { shuffleSeed_ = seed; }

private:
    void repaint();
    // The window picture's state of element `index` of the main skin.
    void setElement(int index, bool pressed);
    void destroyModule();
    // Loads `path` into a new module with "loading..." on the status line.
    SongLoad loadShowingProgress(const std::filesystem::path& path);
    // Stops the player and makes `module` the loaded one.
    void installModule(std::unique_ptr<Module> module, const std::filesystem::path& path);
    // Starts the loaded module from its first order; presses Play on success.
    bool startModule();
    enum class WalkDirection { Forward, Backward };
    // Makes entry `index` current and opens it; an entry that cannot be loaded is skipped
    // with a notice, on in `direction`. When no entry of the list loads, one message says
    // so. False when none was opened (the playlist has then reached its end).
    bool openPlaylistEntry(long index, bool start, WalkDirection direction = WalkDirection::Forward);
    // Makes `playlist` (read from `path`, or "" when it has no file) the current one; an
    // open editor is opened again on it.
    void replacePlaylist(std::unique_ptr<Playlist> playlist, const std::filesystem::path& path);
    // Stops the player for a move to another entry (the song stays loaded until the next
    // one replaces it); returns whether it was playing.
    bool stopForEntryChange();
    // Stops the player; the song stays loaded and Play starts it again.
    void stopKeepingSong();
    // Forward or Rewind found no entry to go to.
    void stopAtListEnd();
    // Whether the loaded song is the playlist's current entry.
    bool songIsCurrentEntry() const;
    // Makes entry `index` current; the entry, or -1 (none there, or an empty list).
    long selectEntry(long index);
    void refreshEditor();
    void endOfSong();
    void slowTick();
    void updateKeepAwake();
    void seekToSlider(int x);
    // The unsaved-changes question: Yes (saved, or nothing to save), No (Don't Save) or
    // Cancel (the command ends; also when the save was cancelled or failed).
    AppHost::Answer settleUnsavedChanges(const std::string& caption);
    // Don't Save at the end: the playlist goes back to its file's contents (a playlist
    // without a file goes), so that the session keeps no edits.
    void discardPlaylistEdits();
    // At start-up, another playlist is to replace one with unsaved edits brought back from
    // the last session: the edits are written to a file of their own in the session's
    // folder. The file, or nullopt when they could not be kept there.
    std::optional<std::filesystem::path> setAsideUnsavedPlaylist();
    // `ask`: the unsaved-changes question first.
    bool openPlaylistFile(const std::filesystem::path& path, bool ask);
    // The player was moved to another order: the song's clock follows it.
    void seeked();
    // Pen events at the centre of a skin element (hot keys act as taps on the buttons).
    void penOnElement(int element, bool down);
    // The slot a key acts for (bound, or a media key not bound elsewhere), or -1.
    int hotKeySlot(int virtualKey) const;
    // One order on (+1) or back (-1), as a seek key does.
    void seekOrder(int direction);
    // After a change of rate or buffer size, which closes the output.
    void resumeAfterOutputChange(bool wasPaused);
    void setMixRoutine();
    // The amplification of `command` reaches the mixer (Auto from x 4 upwards).
    void setAmplification(int command);
    // The current playlist takes the play order of the settings.
    void applyPlayOrder();
    bool isPlaying() const { return player_->isPlaying(); }

    // Forward or Rewind within the module's songs, when the setting asks for it: true when
    // there was a next or previous one to go to.
    bool stepSubsong(int direction);
    // The first order of the song playing inside the module (0 without songs).
    int subsongStartOrder() const;
    // Makes song `number` (from 1; 0 and numbers the module lacks change nothing) the
    // one to play, without playing it: a playlist entry that is one song inside a module.
    void chooseEntrySubsong(int number);
    // Whether the song loaded is the playlist's current entry, and that entry one song
    // inside its module.
    bool currentEntryIsOneSong() const;

    std::vector<Subsong> subsongs_;  // of module_
    int subsong_ = 0;                // the one playing, or played last
    AppHost& host_;
    std::unique_ptr<AudioOutput> output_;
    std::unique_ptr<Player> player_;
    std::unique_ptr<Module> module_;
    std::unique_ptr<Playlist> playlist_;
    std::filesystem::path modulePath_;
    std::filesystem::path playlistPath_;
    MainScreen mainScreen_;
    MixerScopeSource scope_;
    bool screenReady_ = false;
    uint64_t seekCount_ = 0;
    std::optional<uint32_t> shuffleSeed_;
    SongClock clock_;
    std::vector<std::string> notices_;
    std::filesystem::path sessionDirectory_;  // where restoreSession found the last session
    AppState state_;
};

}  // namespace quorvia
