#include "app/gtk/main_window.h"

#include <cstdlib>
#include <iostream>

#include "app/application.h"
#include "app/gtk/extra_windows.h"
#include "app/menu_state.h"
#include "app/virtual_keys.h"

namespace quorvia {

MainWindow::MainWindow(Application& app, std::function<void()> closed)
    : app_(app), closed_(std::move(closed)), picture_(app) {
    set_title("Quorvia");
    set_resizable(false);
    auto accelerators = Gtk::AccelGroup::create();
    add_accel_group(accelerators);
    menu_ = std::make_unique<MainMenu>(
        menuBar_, accelerators,
        MainMenu::Handlers{
            [this](int command) { app_.command(command); },
            [this] { app_.chooseModuleFile(); },
            [this](int scale) { setScale(scale); },
            [this] { return app_.menuState(); },
        });
    menu_->showZoom(picture_.scale());
    box_.pack_start(menuBar_, Gtk::PACK_SHRINK);
    box_.pack_start(picture_, Gtk::PACK_SHRINK);
    add(box_);
    box_.show_all();
    // QV_TRACE_EVENTS=1: a line on standard output whenever another song is loaded, for
    // scripts that drive the window.
    const char* trace = std::getenv("QV_TRACE_EVENTS");
    traceEvents_ = trace != nullptr && std::string(trace) == "1";
    startTimer(kFastTimerMs);
}

MainWindow::~MainWindow() {
    timer_.disconnect();
    focusCheck_.disconnect();
}

void MainWindow::startTimer(int milliseconds) {
    if (timer_.connected() && timerMs_ == milliseconds) return;
    timer_.disconnect();
    timerMs_ = milliseconds;
    timer_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &MainWindow::onTimer), static_cast<unsigned>(milliseconds));
}

void MainWindow::setDisplayTimerFast(bool fast) { startTimer(fast ? kFastTimerMs : kSlowTimerMs); }

bool MainWindow::onTimer() {
    app_.timerTick();
    if (traceEvents_) traceModule();
    return true;
}

void MainWindow::traceModule() {
    const std::string path = app_.module() != nullptr ? app_.modulePath().string() : std::string();
    if (path == tracedModule_) return;
    tracedModule_ = path;
    std::cout << "module: " << path << std::endl;
}

void MainWindow::setSmallView(bool small) {
    picture_.setSmallView(small);
    // Let the window shrink to the picture (or grow back).
    resize(1, 1);
}

void MainWindow::setScale(int scale) {
    picture_.setScale(scale);
    menu_->showZoom(picture_.scale());
    resize(1, 1);
}

int MainWindow::virtualKeyOf(const GdkEventKey* event) const {
    // The key's value without Shift or other levels, so that a bound key acts the same
    // however it is pressed.
    guint keyValue = event->keyval;
    gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(const_cast<GdkDisplay*>(get_display()->gobj())),
                                        event->hardware_keycode, static_cast<GdkModifierType>(0),
                                        event->group, &keyValue, nullptr, nullptr, nullptr);
    const int key = virtualKeyFromKeyValue(keyValue);
    return key >= 0 && key < 256 ? key : kNoVirtualKey;
}

bool MainWindow::on_key_press_event(GdkEventKey* event) {
    // Combinations with Control or Alt are shortcuts of the menus, not hot keys.
    const bool shortcut = (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0;
    const int key = shortcut ? kNoVirtualKey : virtualKeyOf(event);
    if (key != kNoVirtualKey) {
        if (keysDown_[key]) {
            if (keysTaken_[key]) return true;  // a repeat of a key the application took
        } else {
            keysDown_[key] = true;
            keysTaken_[key] = app_.hotKey(key, false);
            if (keysTaken_[key]) return true;
        }
    }
    // Shortcuts act on the state the menus would show.
    menu_->refresh();
    return Gtk::ApplicationWindow::on_key_press_event(event);
}

bool MainWindow::on_key_release_event(GdkEventKey* event) {
    const int key = virtualKeyOf(event);
    if (key != kNoVirtualKey && keysDown_[key]) {
        keysDown_[key] = false;
        if (keysTaken_[key]) {
            keysTaken_[key] = false;
            app_.hotKey(key, true);
            return true;
        }
    }
    return Gtk::ApplicationWindow::on_key_release_event(event);
}

bool MainWindow::on_focus_in_event(GdkEventFocus* event) {
    focusCheck_.disconnect();
    app_.windowActivated(true, focusWentToVolume_);
    focusWentToVolume_ = false;
    return Gtk::ApplicationWindow::on_focus_in_event(event);
}

bool MainWindow::on_focus_out_event(GdkEventFocus* event) {
    // Which window takes the focus is known only once it has it.
    focusCheck_.disconnect();
    focusCheck_ = Glib::signal_idle().connect([this] {
        if (has_toplevel_focus()) return false;
        // Releases no longer reach this window; the application lets go of a held hot key
        // itself when it is told the window is inactive.
        keysDown_.reset();
        keysTaken_.reset();
        bool toVolume = false;
        if (extras_ != nullptr) {
            for (Gtk::Window* window : get_application()->get_windows())
                if (window->has_toplevel_focus() && extras_->isVolumeWindow(window)) toVolume = true;
        }
        focusWentToVolume_ = toVolume;
        app_.windowActivated(false, toVolume);
        return false;
    });
    return Gtk::ApplicationWindow::on_focus_out_event(event);
}

bool MainWindow::on_delete_event(GdkEventAny*) {
    closed_();
    return true;  // the program's end takes the window away
}

}  // namespace quorvia
