// What the application logic needs from the windows around it. The desktop program
// implements it with its GTK windows; the tests with a scripted stand-in. Every call comes
// from the user-interface thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quorvia {

class AppHost {
public:
    enum class Answer { Yes, No, Cancel };

    virtual ~AppHost() = default;

    // The logic has painted a new main picture into Application::screen(): show it now.
    // The caller may block right after (a big song loading), so the picture must reach the
    // screen before this returns, not at the next idle moment.
    virtual void repaint() = 0;

    // A modal question with Yes, No and Cancel; closing it counts as Cancel.
    virtual Answer askYesNoCancel(const std::string& text, const std::string& caption) = 0;
    // A modal message with an OK button. The text may hold line breaks ("\n").
    virtual void showMessage(const std::string& text, const std::string& caption) = 0;
    // The notices in the main window that do not wait for an answer (skipped playlist
    // entries, warnings), every one readable; an empty list takes the notice away. When the
    // window takes it away itself (its close button, or after a while) it calls
    // Application::clearNotices.
    virtual void showNotices(const std::vector<std::string>& lines) = 0;

    // File dialogs; nullopt when cancelled. chooseModuleFile is titled "Open File" and
    // offers the module formats; choosePlaylistFile "Open playlist" and
    // choosePlaylistSaveFile "Save playlist as..." offer "Quorvia Playlists (*.qvl)"; the
    // save dialog starts at `initialPath` (empty: nothing).
    virtual std::optional<std::filesystem::path> chooseModuleFile() = 0;
    virtual std::optional<std::filesystem::path> choosePlaylistFile() = 0;
    virtual std::optional<std::filesystem::path> choosePlaylistSaveFile(const std::filesystem::path& initialPath) = 0;
    // Asks whether the existing file `path` is to be replaced (the save dialog leaves that
    // to the logic, which knows the name the playlist is written under).
    virtual bool confirmReplace(const std::filesystem::path& path) = 0;

    // Keeps the session from idling (screen saver, suspend) while on.
    virtual void setKeepAwake(bool on) = 0;
    // Switches the display on or off; false when the display cannot be switched (the
    // logic then tells the user, when the user asked for it).
    virtual bool setDisplayPower(bool on) = 0;
    virtual bool isDisplayOn() = 0;

    // The volume slider window.
    virtual void showVolumeWindow(bool shown) = 0;

    // The playlist editor on Application::playlist(): openEditor shows it, creating it if
    // it is not open; refreshEditor redraws its first `entryCount` + 1 items and brings
    // the current entry into view when it is open; closeEditor destroys it if open.
    virtual void openEditor() = 0;
    virtual void refreshEditor(int entryCount) = 0;
    virtual void closeEditor() = 0;
    virtual bool editorOpen() = 0;

    // The song window beside the main window: shown (and brought to the front) on the
    // song loaded now, which it follows from then on.
    virtual void showSongWindow() = 0;

    // Modal dialogs.
    virtual void runButtonLayoutDialog() = 0;
    virtual void runAboutDialog() = 0;

    // Small view: only the lower 80 lines of the main picture (status line and buttons)
    // stay visible.
    virtual void setSmallView(bool small) = 0;
    // The display timer: fast (25 ms) while the main window is active, slow (250 ms)
    // otherwise.
    virtual void setDisplayTimerFast(bool fast) = 0;

    // Ends the program normally: the window layer then calls Application::shutDown and
    // stores Application::settingsValues().
    virtual void quit() = 0;
};

}  // namespace quorvia
