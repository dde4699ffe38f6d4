#include "app/gtk/main_window.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

#include "app/application.h"
#include "app/gtk/gtk_host.h"
#include "app/menu_state.h"
#include "app/virtual_keys.h"
#include "app/window_fit.h"
#include "module/module.h"

namespace quorvia {

MainWindow::MainWindow(Application& app, GtkHost& host, std::function<void()> closed)
    : app_(app), host_(host), closed_(std::move(closed)), picture_(app) {
    set_title("Quorvia");
    title_ = "Quorvia";
    // Resizable: the picture grows and shrinks in whole steps with the window.
    add_events(Gdk::SCROLL_MASK | Gdk::SMOOTH_SCROLL_MASK);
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
    picture_.scaleChanged = [this](int scale) {
        zoom_ = scale;
        menu_->showZoom(scale);
    };
    box_.pack_start(menuBar_, Gtk::PACK_SHRINK);
    noticeText_.set_line_wrap(true);
    noticeText_.set_line_wrap_mode(Pango::WRAP_WORD_CHAR);
    noticeText_.set_xalign(0.0f);
    noticeText_.set_max_width_chars(60);  // wrapped within the picture's width
    dynamic_cast<Gtk::Container*>(notice_.get_content_area())->add(noticeText_);
    notice_.set_message_type(Gtk::MESSAGE_WARNING);
    notice_.set_show_close_button(true);
    notice_.signal_response().connect([this](int) { hideNotice(); });
    // The notice lies over the top of the picture, so that the window keeps its size.
    notice_.set_halign(Gtk::ALIGN_FILL);
    notice_.set_valign(Gtk::ALIGN_START);
    overlay_.add(picture_);
    overlay_.add_overlay(notice_);
    box_.pack_start(overlay_, Gtk::PACK_EXPAND_WIDGET);
    add(box_);
    box_.show_all();
    notice_.hide();
    // QV_TRACE_EVENTS=1: a line on standard output whenever another song is loaded, a
    // notice is shown or the number of notices changes, for scripts that drive the window.
    const char* trace = std::getenv("QV_TRACE_EVENTS");
    traceEvents_ = trace != nullptr && std::string(trace) == "1";
    startTimer(kFastTimerMs);
}

MainWindow::~MainWindow() {
    noticeTimer_.disconnect();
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
    updateTitle();
    if (traceEvents_) traceModule();
    return true;
}

void MainWindow::updateTitle() {
    std::string title = "Quorvia";
    if (const Module* module = app_.module()) {
        // The title comes decoded and free of control characters; a file name may hold any
        // bytes, so it is made fit to show first.
        std::string name = module->titleText();
        if (name.find_first_not_of(' ') == std::string::npos)
            name = displayableUtf8(app_.modulePath().filename().string());
        // A module holding several songs says which plays: "Title 2/6".
        if (app_.subsongCount() > 1)
            name += (name.empty() ? "" : " ") + std::to_string(app_.currentSubsong() + 1) + "/" +
                    std::to_string(app_.subsongCount());
        if (!name.empty()) title = name + " - Quorvia";
    }
    if (title == title_) return;
    title_ = title;
    set_title(title);
}

void MainWindow::traceModule() {
    const std::string path = app_.module() != nullptr ? app_.modulePath().string() : std::string();
    if (path == tracedModule_) return;
    tracedModule_ = path;
    std::cout << "module: " << path << std::endl;
}

void MainWindow::setSmallView(bool small) {
    picture_.setSmallView(small);
    // The window takes the picture's new height at the zoom it has.
    setScale(zoom_);
}

void MainWindow::setScale(int scale) {
    // The window around the picture: the menu bar above it (notices lie over the
    // picture), and the frame of the window manager, known once the window is on the
    // screen.
    int menuHeight = 0, natural = 0;
    menuBar_.get_preferred_height(menuHeight, natural);
    const PixelSize chrome{0, natural};
    PixelSize frame{kAssumedFrameWidth, kAssumedFrameHeight};
    PixelSize workArea;
    Glib::RefPtr<Gdk::Display> display = get_display();
    Glib::RefPtr<Gdk::Monitor> monitor;
    if (Glib::RefPtr<Gdk::Window> window = get_window()) {
        monitor = display->get_monitor_at_window(window);
        Gdk::Rectangle outer;
        window->get_frame_extents(outer);
        if (outer.get_width() >= get_width() && outer.get_height() >= get_height())
            frame = {outer.get_width() - get_width(), outer.get_height() - get_height()};
    }
    if (!monitor) monitor = display->get_primary_monitor();
    if (!monitor && display->get_n_monitors() > 0) monitor = display->get_monitor(0);
    if (monitor) {
        Gdk::Rectangle area;
        monitor->get_workarea(area);
        workArea = {area.get_width(), area.get_height()};
    }
    const PixelSize picture{picture_.pictureWidth(), picture_.pictureHeight()};
    zoom_ = fittingZoom(scale, picture, workArea, {chrome.width + frame.width, chrome.height + frame.height});
    menu_->showZoom(zoom_);
    resize(picture.width * zoom_, chrome.height + picture.height * zoom_);
}

void MainWindow::showNotices(const std::vector<std::string>& lines) {
    noticeTimer_.disconnect();
    if (lines.empty()) {
        notice_.hide();
        if (traceEvents_) std::cout << "notices: 0" << std::endl;
        return;
    }
    // The latest lines, as many as the picture has room for, under their count.
    constexpr size_t kShownLines = 6;
    std::string text;
    if (lines.size() > 1) text = std::to_string(lines.size()) + " notices:";
    const size_t first = lines.size() > kShownLines ? lines.size() - kShownLines : 0;
    if (first > 0) text += "\n(" + std::to_string(first) + " earlier ones not shown)";
    for (size_t i = first; i < lines.size(); ++i) text += (text.empty() ? "" : "\n") + lines[i];
    noticeText_.set_text(text);
    notice_.show();
    if (traceEvents_) std::cout << "notice: " << lines.back() << std::endl;
    if (traceEvents_) std::cout << "notices: " << lines.size() << std::endl;
    // Time to read them: longer for more lines.
    const unsigned seconds = static_cast<unsigned>(std::min<size_t>(10 + 3 * (lines.size() - 1), 30));
    noticeTimer_ = Glib::signal_timeout().connect_seconds(
        [this] {
            hideNotice();
            return false;
        },
        seconds);
}

void MainWindow::hideNotice() {
    noticeTimer_.disconnect();
    notice_.hide();
    app_.clearNotices();
}

int MainWindow::virtualKeyOf(const GdkEventKey* event) const {
    // The key's value without Shift or other levels, so that a bound key acts the same
    // however it is pressed; Num Lock still decides between the keypad's digits and arrows.
    guint keyValue = event->keyval;
    const auto numLock = static_cast<GdkModifierType>(event->state & GDK_MOD2_MASK);
    gdk_keymap_translate_keyboard_state(gdk_keymap_get_for_display(const_cast<GdkDisplay*>(get_display()->gobj())),
                                        event->hardware_keycode, numLock,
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
            // A repeat of a key the application took: it sees the repeat (the volume keys
            // step on) and keeps the key.
            if (keysTaken_[key]) {
                app_.hotKey(key, false);
                host_.refreshVolumeWindow();
                return true;
            }
        } else {
            keysDown_[key] = true;
            keysTaken_[key] = app_.hotKey(key, false);
            if (keysTaken_[key]) {
                host_.refreshVolumeWindow();
                return true;
            }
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
        for (Gtk::Window* window : get_application()->get_windows())
            if (window->has_toplevel_focus() && host_.isVolumeWindow(window)) toVolume = true;
        focusWentToVolume_ = toVolume;
        app_.windowActivated(false, toVolume);
        return false;
    });
    return Gtk::ApplicationWindow::on_focus_out_event(event);
}

bool MainWindow::on_scroll_event(GdkEventScroll* event) {
    // The mouse wheel over the window changes the volume.
    double dx = 0.0, dy = 0.0;
    if (event->direction == GDK_SCROLL_UP)
        changeVolume(1);
    else if (event->direction == GDK_SCROLL_DOWN)
        changeVolume(-1);
    else if (event->direction == GDK_SCROLL_SMOOTH &&
             gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy) && dy != 0.0)
        changeVolume(dy < 0.0 ? 1 : -1);
    else
        return Gtk::ApplicationWindow::on_scroll_event(event);
    return true;
}

void MainWindow::changeVolume(int steps) {
    app_.changeVolume(steps);
    host_.refreshVolumeWindow();
}

bool MainWindow::on_delete_event(GdkEventAny*) {
    closed_();
    return true;  // the program's end takes the window away
}

}  // namespace quorvia
