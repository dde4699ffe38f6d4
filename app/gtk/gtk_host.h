// What the application logic asks of the windows, done with GTK: message boxes and the
// question about unsaved changes, the file choosers, repainting, the display timer, Small
// view, keeping the session awake, display power, and the secondary windows.
#pragma once

#include <gtkmm.h>

#include <functional>

#include "app/app_host.h"

namespace quorvia {

class ExtraWindows;
class MainWindow;

class GtkHost : public AppHost {
public:
    // `quit`: ends the program normally (after the current event).
    GtkHost(Gtk::Application& application, std::function<void()> quit);

    // The windows, once they exist (the logic may ask for a message before).
    void attach(MainWindow* window, ExtraWindows* extras);

    // The folders the Open File and the playlist dialogs start in (the last ones used).
    std::string moduleFolder;
    std::string playlistFolder;

    void repaint() override;
    Answer askYesNoCancel(const std::string& text, const std::string& caption) override;
    void showMessage(const std::string& text, const std::string& caption) override;
    void showNotice(const std::string& text) override;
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
    MainWindow* window_ = nullptr;
    ExtraWindows* extras_ = nullptr;
    guint inhibitCookie_ = 0;
};

// A message box captioned `caption`, owned by `parent` when there is one.
void showMessageBox(Gtk::Window* parent, const std::string& text, const std::string& caption);

}  // namespace quorvia
