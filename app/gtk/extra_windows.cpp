// The secondary windows: the volume window, the playlist editor, Button layout and About.
#include "app/gtk/extra_windows.h"

#include "app/application.h"
#include "app/gtk/about_dialog.h"
#include "app/gtk/button_layout_dialog.h"
#include "app/gtk/main_window.h"
#include "app/gtk/playlist_editor_window.h"
#include "app/gtk/volume_window.h"

namespace quorvia {
namespace {

// Keeps the volume window and the editor for its whole life and only shows or hides them, while
// the two modal dialogs are built anew for each call.
class Windows : public ExtraWindows {
public:
    Windows(Application& app, Gtk::Window& mainWindow)
        : app_(app),
          main_(mainWindow),
          volume_(app, mainWindow, scaleOf(mainWindow)),
          editor_(app, mainWindow) {
        // The default icon belongs to Gtk::Window as a whole and serves windows that set none of
        // their own.
        if (auto icon = programIcon(256)) Gtk::Window::set_default_icon(icon);
    }

    void showVolumeWindow(bool shown) override {
        if (shown) {
            volume_.refresh();
            volume_.show();
        } else {
            volume_.hide();
        }
    }
    bool volumeWindowVisible() const override { return volume_.get_visible(); }
    void refreshVolumeWindow() override { volume_.refresh(); }
    bool isVolumeWindow(const Gtk::Window* window) const override { return window == &volume_; }

    void openEditor() override { editor_.open(); }
    void refreshEditor(int) override { editor_.refresh(); }
    void closeEditor() override { editor_.close(); }
    bool editorOpen() const override { return editor_.isOpen(); }

    void runButtonLayoutDialog() override {
        // The dialog lives for this call only; the capture it refers to is a member and outlives
        // it.
        ButtonLayoutDialog dialog(app_, main_, capture_);
        dialog.runModal();
    }
    void runAboutDialog() override { quorvia::runAboutDialog(main_); }

private:
    // Static because the constructor calls it before all members exist. A window that is not a
    // MainWindow gets scale 2.
    static int scaleOf(Gtk::Window& window) {
        auto* main = dynamic_cast<MainWindow*>(&window);
        return main ? main->picture().scale() : 2;
    }

    Application& app_;
    Gtk::Window& main_;
    VolumeWindow volume_;
    PlaylistEditorWindow editor_;
    HotKeyCapture capture_;
};

}  // namespace

// The result keeps references to both arguments, so both must outlive it.
std::unique_ptr<ExtraWindows> createExtraWindows(Application& app, Gtk::Window& mainWindow) {
    return std::make_unique<Windows>(app, mainWindow);
}

}  // namespace quorvia
