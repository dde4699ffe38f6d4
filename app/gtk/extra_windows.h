// The program's secondary windows: the volume slider, the playlist editor and the two
// modal dialogs (button layout, About). The main window and the host reach them only
// through this interface; createExtraWindows (extra_windows.cpp) builds the real ones.
#pragma once

#include <gtkmm.h>

#include <memory>

namespace quorvia {

class Application;

class ExtraWindows {
public:
    virtual ~ExtraWindows() = default;

    virtual void showVolumeWindow(bool shown) = 0;
    virtual bool volumeWindowVisible() const = 0;
    // Shows a volume changed elsewhere (wheel, keys).
    virtual void refreshVolumeWindow() = 0;
    // Whether `window` is the volume window (the main display timer stays fast while the
    // activation moves between the main window and it).
    virtual bool isVolumeWindow(const Gtk::Window* window) const = 0;

    virtual void openEditor() = 0;
    virtual void refreshEditor(int entryCount) = 0;
    virtual void closeEditor() = 0;
    virtual bool editorOpen() const = 0;

    virtual void runButtonLayoutDialog() = 0;
    virtual void runAboutDialog() = 0;
};

// The windows over `app`, owned by `mainWindow`'s lifetime (destroy them first).
std::unique_ptr<ExtraWindows> createExtraWindows(Application& app, Gtk::Window& mainWindow);

}  // namespace quorvia
