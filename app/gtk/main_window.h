// The main window: the menu bar over the picture. It drives the application's display
// timer (fast while the window has the focus, slow otherwise), turns key presses and
// releases into hot keys, and tells the application when it gains or loses the focus.
#pragma once

#include <gtkmm.h>

#include <bitset>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/gtk/main_menu.h"
#include "app/gtk/picture_view.h"

namespace quorvia {

class Application;
class GtkHost;

class MainWindow : public Gtk::ApplicationWindow {
public:
    // `host`: the owner of the program's windows. `closed`: the user closed the window (the
    // program then ends normally).
    MainWindow(Application& app, GtkHost& host, std::function<void()> closed);
    ~MainWindow() override;

    PictureView& picture() { return picture_; }
    void setDisplayTimerFast(bool fast);
    void setSmallView(bool small);
    // Sizes the window for the picture at `scale` (Zoom), or the largest zoom below it at
    // which the window stays within the screen's work area.
    void setScale(int scale);
    // The zoom the picture has now.
    int zoom() const { return zoom_; }
    // The notices over the picture that wait for no answer (the window keeps its size):
    // one line as it is, several counted and listed. They go after a while or by the close
    // button, which tells the application; an empty list takes them away.
    void showNotices(const std::vector<std::string>& lines);

    static constexpr int kFastTimerMs = 25;
    static constexpr int kSlowTimerMs = 250;
    // The window manager's frame before the window is on the screen and its frame known.
    static constexpr int kAssumedFrameWidth = 8;
    static constexpr int kAssumedFrameHeight = 40;

protected:
    bool on_key_press_event(GdkEventKey* event) override;
    bool on_key_release_event(GdkEventKey* event) override;
    bool on_focus_in_event(GdkEventFocus* event) override;
    bool on_focus_out_event(GdkEventFocus* event) override;
    bool on_delete_event(GdkEventAny* event) override;
    bool on_scroll_event(GdkEventScroll* event) override;

private:
    bool onTimer();
    void startTimer(int milliseconds);
    // The virtual key of a key event, the same whatever the modifiers; -1 for none.
    int virtualKeyOf(const GdkEventKey* event) const;
    void traceModule();
    void hideNotice();
    // "Song - Quorvia" while a song is loaded, "Quorvia" otherwise.
    void updateTitle();
    void changeVolume(int steps);

    Application& app_;
    GtkHost& host_;
    std::function<void()> closed_;
    Gtk::Box box_{Gtk::ORIENTATION_VERTICAL};
    Gtk::MenuBar menuBar_;
    Gtk::Overlay overlay_;
    Gtk::InfoBar notice_;
    Gtk::Label noticeText_;
    sigc::connection noticeTimer_;
    PictureView picture_;
    std::unique_ptr<MainMenu> menu_;
    sigc::connection timer_;
    int timerMs_ = 0;
    // Keys pressed and not yet released, and which of those the application took: key
    // repeats are not passed on again, and a release goes where its press went.
    std::bitset<256> keysDown_;
    std::bitset<256> keysTaken_;
    sigc::connection focusCheck_;
    bool focusWentToVolume_ = false;  // the focus left for the volume window
    bool traceEvents_ = false;
    std::string tracedModule_;
    std::string title_;
    int zoom_ = 2;
};

}  // namespace quorvia
