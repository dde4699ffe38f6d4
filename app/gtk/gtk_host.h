// What the application logic asks of the windows, done with GTK: message boxes and the
// question about unsaved changes, the file choosers, repainting, the display timer, Small
// view, keeping the session awake, display power. The host owns the program's windows:
// the main window, the volume window, the playlist editor, and the Button layout and About
// dialogs while they run.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <memory>

#include "app/app_host.h"
#include "app/hot_key_capture.h"

namespace quorvia {

class Application;
class MainWindow;
class PlaylistEditorWindow;
class SongWindow;
class VolumeWindow;

class GtkHost : public AppHost {
public:
    // `quit`: ends the program normally (after the current event).
    GtkHost(Gtk::Application& application, std::function<void()> quit);
    ~GtkHost() override;

    // Makes the windows over `app` (the logic may ask for a message before they exist):
    // the main window, added to the application (`closed`: the user closed it), and the
    // hidden secondary windows kept above it.
    MainWindow& openWindows(Application& app, std::function<void()> closed);
    // Takes the windows away, the secondary ones first; before the logic goes.
    void closeWindows();
    // The main window while the windows exist.
    MainWindow* mainWindow() const { return window_.get(); }

    // For the main window: shows a volume changed there (wheel, keys) in the volume window;
    // whether `window` is the volume window.
    void refreshVolumeWindow();
    bool isVolumeWindow(const Gtk::Window* window) const;

    // The folders the Open File and the playlist dialogs start in (the last ones used).
    std::string moduleFolder;
    std::string playlistFolder;
    // The playlist editor's browser folder: where it starts, where it was left.
    void setEditorFolder(const std::string& folder);
    std::string editorFolder() const;

    void repaint() override;
    Answer askYesNoCancel(const std::string& text, const std::string& caption) override;
    void showMessage(const std::string& text, const std::string& caption) override;
    void showNotices(const std::vector<std::string>& lines) override;
    std::optional<std::filesystem::path> chooseModuleFile() override;
    std::optional<std::filesystem::path> choosePlaylistFile() override;
    std::optional<std::filesystem::path> choosePlaylistSaveFile(const std::filesystem::path& initialPath) override;
    bool confirmReplace(const std::filesystem::path& path) override;
    void setKeepAwake(bool on) override;
    bool setDisplayPower(bool on) override;
    bool isDisplayOn() override;
    void showVolumeWindow(bool shown) override;
    void openEditor() override;
    void refreshEditor(int entryCount) override;
    void closeEditor() override;
    bool editorOpen() override;
    void showSongWindow() override;
    void runButtonLayoutDialog() override;
    void runAboutDialog() override;
    void setSmallView(bool small) override;
    void setDisplayTimerFast(bool fast) override;
    void quit() override;

private:
    Gtk::Window* parent() const;
    Glib::RefPtr<Gdk::Display> display() const;
    // Runs a file dialog starting in `folder` (when it is one), which becomes the folder
    // the dialog ended in.
    std::optional<std::filesystem::path> runChooser(Gtk::FileChooserDialog& dialog, std::string& folder);

    Gtk::Application& application_;
    std::function<void()> quit_;
    Application* app_ = nullptr;
    std::unique_ptr<MainWindow> window_;
    std::unique_ptr<VolumeWindow> volume_;
    std::unique_ptr<PlaylistEditorWindow> editor_;
    std::unique_ptr<SongWindow> song_;
    HotKeyCapture capture_;
    guint inhibitCookie_ = 0;
};

// A message box captioned `caption`, owned by `parent` when there is one.
void showMessageBox(Gtk::Window* parent, const std::string& text, const std::string& caption);

}  // namespace quorvia
