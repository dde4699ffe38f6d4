// The "Button layout" dialog: the key of each of the five hot-key slots, and a "Set"
// button per slot that captures the next key for it. It is modal, so the main window takes
// no key actions while it is open.
#pragma once

#include <gtkmm.h>

#include <array>

#include "app/hot_key_capture.h"
#include "app/settings.h"

namespace quorvia {

class Application;

class ButtonLayoutDialog : public Gtk::Dialog {
public:
    // `capture` lives as long as the program.
    ButtonLayoutDialog(Application& app, Gtk::Window& owner, HotKeyCapture& capture);
    // Shows the dialog until it is closed; a capture in progress ends with it.
    void runModal();

protected:
    bool on_key_press_event(GdkEventKey* event) override;

private:
    void refresh();

    Application& app_;
    HotKeyCapture& capture_;
    Gtk::Grid grid_;
    std::array<Gtk::Entry, kHotKeySlots> keys_;
    std::array<Gtk::Button, kHotKeySlots> setButtons_;
};

}  // namespace quorvia
