// The live pattern view, a tab of the song window: the pattern being heard as a tracker
// shows it, one column per channel, the playing row highlighted in the middle and a level
// meter over each channel. A click on a channel mutes or unmutes it, Ctrl+click solos it;
// channels that do not fit scroll sideways (scroll bar, Shift+wheel, Left/Right). The
// logic is HeardPosition's and PatternViewModel's (app/pattern_view.h).
#pragma once

#include <gtkmm.h>

#include "app/pattern_view.h"

namespace quorvia {

class Application;

class PatternViewWidget : public Gtk::Box {
public:
    explicit PatternViewWidget(Application& app);

protected:
    void on_map() override;
    void on_unmap() override;

private:
    bool onTimer();
    // Takes the song loaded now; a new one resets the view.
    void followSong();
    bool onDraw(const Cairo::RefPtr<Cairo::Context>& cr);
    bool onClick(GdkEventButton* event);
    bool onScroll(GdkEventScroll* event);
    bool onKey(GdkEventKey* event);
    void measureFont();
    void updateScrollbar();

    Application& app_;
    HeardPosition heard_;
    PatternViewModel view_;
    const Module* module_ = nullptr;
    uint64_t serial_ = 0;
    sigc::connection timer_;
    Gtk::DrawingArea area_;
    Glib::RefPtr<Gtk::Adjustment> adjustment_;
    Gtk::Scrollbar scrollbar_;
    Pango::FontDescription font_;
    int charWidth_ = 8;
    int lineHeight_ = 16;
};

}  // namespace quorvia
