/*
 * Draws the loaded song's pattern as text, with the playing row on a band and a level meter over
 * each visible channel, and lets the user mute, solo and scroll channels. While the widget is
 * mapped, a timer picks up a change of song, updates the heard position, matches the scrollbar to
 * the view and asks for a redraw. Scrollbar, wheel and arrow keys all move the same `view_`, whose
 * first channel decides what is drawn and what a click hits.
 */
#include "app/gtk/pattern_view_widget.h"

#include <algorithm>

#include "app/application.h"

namespace quorvia {
namespace {

// The redraw interval while the tab is shown (25 pictures a second).
constexpr unsigned kFrameMs = 40;
// What the sound device buffers beyond the player's two buffers: the SDL output's
// default device buffer.
constexpr int kDeviceLatencyFrames = 1024;
// Pixels of the level meter under the heading line.
constexpr int kMeterHeight = 4;

}  // namespace

PatternViewWidget::PatternViewWidget(Application& app)
    : Gtk::Box(Gtk::ORIENTATION_VERTICAL), app_(app), adjustment_(Gtk::Adjustment::create(0, 0, 1, 1, 1, 1)),
      scrollbar_(adjustment_, Gtk::ORIENTATION_HORIZONTAL), font_("Monospace 10") {
    area_.set_can_focus(true);
    // A drawing area gets none of these events unless asked. Smooth scrolling is not requested, so
    // the wheel arrives as the plain directions that `onScroll` tests.
    area_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::SCROLL_MASK | Gdk::KEY_PRESS_MASK);
    area_.signal_draw().connect(sigc::mem_fun(*this, &PatternViewWidget::onDraw));
    area_.signal_button_press_event().connect(sigc::mem_fun(*this, &PatternViewWidget::onClick));
    area_.signal_scroll_event().connect(sigc::mem_fun(*this, &PatternViewWidget::onScroll));
    area_.signal_key_press_event().connect(sigc::mem_fun(*this, &PatternViewWidget::onKey));
    area_.set_tooltip_text("Click a channel to mute or unmute it, Ctrl+click to solo it");
    adjustment_->signal_value_changed().connect([this] {
        if (module_ == nullptr) return;
        // `scroll` takes a step, not a target: value 6 with first channel 4 gives +2. When
        // `updateScrollbar` sets the value to the first channel the step is 0, so the two do not
        // chase each other.
        view_.scroll(*module_, static_cast<int>(adjustment_->get_value()) - view_.firstChannel());
        area_.queue_draw();
    });
    pack_start(area_, Gtk::PACK_EXPAND_WIDGET);
    pack_start(scrollbar_, Gtk::PACK_SHRINK);
}

void PatternViewWidget::on_map() {
    Gtk::Box::on_map();
    measureFont();
    // The check keeps a second timer from starting beside a running one.
    if (!timer_.connected()) timer_ = Glib::signal_timeout().connect(sigc::mem_fun(*this, &PatternViewWidget::onTimer), kFrameMs);
}

void PatternViewWidget::on_unmap() {
    // Without the timer a hidden tab causes no redraws.
    timer_.disconnect();
    Gtk::Box::on_unmap();
}

void PatternViewWidget::measureFont() {
    auto layout = area_.create_pango_layout("0");
    layout->set_font_description(font_);
    layout->get_pixel_size(charWidth_, lineHeight_);
    // Both sizes are divisors in `onDraw` and `onClick`, so they must not be 0.
    charWidth_ = std::max(charWidth_, 1);
    lineHeight_ = std::max(lineHeight_, 1);
}

void PatternViewWidget::followSong() {
    // The song shown may have gone while the tab was hidden: only the loaded one is read.
    const Module* module = app_.module();
    // A new song may be allocated at the address of the old one, so the serial number is compared
    // as well. Only the application's current pointer is read here, not the remembered one.
    if (module != module_ || (module && module->serial != serial_)) {
        module_ = module;
        serial_ = module ? module->serial : 0;
        if (module) view_.reset(*module);
    }
}

bool PatternViewWidget::onTimer() {
    followSong();
    heard_.update(module_, readPlaybackClock(app_.player(), kDeviceLatencyFrames));
    updateScrollbar();
    area_.queue_draw();
    return true;
}

void PatternViewWidget::updateScrollbar() {
    const int channels = module_ ? module_->numChannels : 0;
    const int shown = module_ ? view_.visibleChannels(*module_) : 0;
    const double upper = std::max(channels, 1);
    if (adjustment_->get_upper() != upper) adjustment_->set_upper(upper);
    // Range and page size are set before the value, because GTK limits the value to upper minus
    // page size. With 16 channels and 6 shown, the first channel can be at most 10.
    if (adjustment_->get_page_size() != std::max(shown, 1)) adjustment_->set_page_size(std::max(shown, 1));
    if (static_cast<int>(adjustment_->get_value()) != view_.firstChannel()) adjustment_->set_value(view_.firstChannel());
    scrollbar_.set_visible(shown < channels);
}

bool PatternViewWidget::onDraw(const Cairo::RefPtr<Cairo::Context>& cr) {
    const int width = area_.get_allocated_width(), height = area_.get_allocated_height();
    cr->set_source_rgb(0.08, 0.09, 0.12);
    cr->paint();
    // The view counts in characters and lines: 800 by 604 pixels with 8 by 15 pixel characters
    // gives 100 columns and 40 lines.
    view_.setSize(width / charWidth_, (height - kMeterHeight) / lineHeight_);
    followSong();
    if (module_ == nullptr || !module_->isLoaded()) return true;

    // Until there is a heard position, the player's own order and row are shown and the meters
    // stay empty.
    const HeardTick* at = heard_.position();
    const int order = at ? at->order : app_.player().getOrderPosition();
    const int row = at ? at->row : app_.player().getRow();
    const uint64_t muted = app_.player().getMutedChannels();
    const std::vector<std::string> lines = view_.lines(*module_, order, row, muted);

    // The playing row's band.
    const int middle = view_.middleLine();
    cr->set_source_rgb(0.20, 0.28, 0.45);
    cr->rectangle(0, kMeterHeight + middle * lineHeight_, width, lineHeight_);
    cr->fill();

    // Level meters over the channels, and muted channels greyed.
    const int shown = view_.visibleChannels(*module_);
    for (int k = 0; k < shown; ++k) {
        const int c = view_.firstChannel() + k;
        const double x = (PatternViewModel::kGutter + k * view_.channelWidth()) * charWidth_;
        // One character less than the channel, which leaves a gap between neighbouring meters.
        const double w = (view_.channelWidth() - 1) * charWidth_;
        // Bit c belongs to channel c: a mask of binary 101 greys channels 0 and 2.
        if ((muted >> c) & 1) {
            cr->set_source_rgba(0, 0, 0, 0.45);
            // Starts below the heading line and runs past the bottom edge, where it is clipped.
            // The text is drawn later, so the shade darkens the background but not the letters.
            cr->rectangle(x, kMeterHeight + lineHeight_, w, height);
            cr->fill();
        }
        // Levels run from 0 to 255, so 128 fills about half the width.
        const double level = at && c < kMaxChannels ? at->levels[static_cast<size_t>(c)] / 255.0 : 0.0;
        cr->set_source_rgb(0.25, 0.85, 0.35);
        cr->rectangle(x, 0, w * level, kMeterHeight - 1);
        cr->fill();
    }

    auto layout = area_.create_pango_layout("");
    layout->set_font_description(font_);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].empty()) continue;
        layout->set_text(lines[i]);
        if (i == 0)
            cr->set_source_rgb(1.0, 0.85, 0.45);
        else if (static_cast<int>(i) == middle)
            cr->set_source_rgb(1, 1, 1);
        else
            cr->set_source_rgb(0.70, 0.74, 0.80);
        cr->move_to(0, kMeterHeight + static_cast<double>(i) * lineHeight_);
        layout->show_in_cairo_context(cr);
    }
    return true;
}

bool PatternViewWidget::onClick(GdkEventButton* event) {
    area_.grab_focus();
    // GTK reports a double click as an extra event after its two presses; ignoring that one keeps
    // every press to one toggle.
    if (event->type != GDK_BUTTON_PRESS || event->button != 1 || module_ == nullptr) return false;
    const int channel = view_.channelAt(*module_, static_cast<int>(event->x) / charWidth_);
    if (channel < 0) return true;
    Player& player = app_.player();
    const uint64_t muted = player.getMutedChannels();
    // Shift works like Ctrl here.
    const bool solo = (event->state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK)) != 0;
    player.setMutedChannels(solo ? PatternViewModel::soloed(muted, *module_, channel)
                                 : PatternViewModel::toggledMute(muted, channel));
    area_.queue_draw();
    return true;
}

bool PatternViewWidget::onScroll(GdkEventScroll* event) {
    if (module_ == nullptr) return false;
    int step = 0;
    if (event->direction == GDK_SCROLL_LEFT || (event->direction == GDK_SCROLL_UP && (event->state & GDK_SHIFT_MASK)))
        step = -1;
    else if (event->direction == GDK_SCROLL_RIGHT || (event->direction == GDK_SCROLL_DOWN && (event->state & GDK_SHIFT_MASK)))
        step = 1;
    // A plain vertical wheel turn is left unhandled, so a parent widget can use it.
    if (step == 0) return false;
    view_.scroll(*module_, step);
    updateScrollbar();
    area_.queue_draw();
    return true;
}

bool PatternViewWidget::onKey(GdkEventKey* event) {
    if (module_ == nullptr) return false;
    // Other keys are passed on rather than swallowed.
    if (event->keyval != GDK_KEY_Left && event->keyval != GDK_KEY_Right) return false;
    view_.scroll(*module_, event->keyval == GDK_KEY_Left ? -1 : 1);
    updateScrollbar();
    area_.queue_draw();
    return true;
}

}  // namespace quorvia
