/*
 * Shows the application's 8-bit picture enlarged by a whole factor and turns pointer events into
 * pen events on it. showPicture() compares the picture with shown_, converts the band that differs
 * into surface_ and queues that area, and on_draw() paints from the surface. Drawing and pointer
 * handling share scale_, the offsets and firstLine(); a change to one direction needs the same
 * change in the other, or clicks land beside what is seen.
 */
#include "app/gtk/picture_view.h"

#include <algorithm>
#include <cstring>

#include "app/application.h"
#include "app/display/main_screen.h"
#include "app/window_fit.h"

namespace quorvia {

PictureView::PictureView(Application& app)
    : app_(app),
      surface_(Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, kMainScreenSize, kMainScreenSize)),
      pattern_(Cairo::SurfacePattern::create(surface_)) {
    pattern_->set_filter(Cairo::FILTER_NEAREST);
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON_MOTION_MASK);
    set_has_tooltip(true);
    signal_query_tooltip().connect(sigc::mem_fun(*this, &PictureView::queryTooltip));
    updateSize();
}

bool PictureView::queryTooltip(int x, int y, bool keyboardTooltip, const Glib::RefPtr<Gtk::Tooltip>& tooltip) {
    // A tooltip asked for by keyboard has no pointer position to look up.
    if (keyboardTooltip) return false;
    const std::string text = app_.tooltipAt(pictureX(x), pictureY(y));
    if (text.empty()) return false;
    tooltip->set_text(text);
    return true;
}

void PictureView::showPicture() {
    const ScreenBitmap& screen = app_.screen();
    if (screen.width != kMainScreenSize || screen.height != kMainScreenSize) return;
    // The palette is taken from the first picture and kept. The whole surface is converted once
    // here because shown_ starts as zeros: a line made up of index 0 alone compares as unchanged
    // below and would otherwise never get its colour.
    if (!coloursReady_) {
        colours_ = rgbPalette(screen);
        coloursReady_ = true;
        shown_.assign(screen.pixels.size(), 0);
        convertToRgb(screen, colours_, 0, kMainScreenSize, surface_->get_data(), surface_->get_stride());
    }
    // The band of window lines that changed (rows are stored bottom-up).
    const auto width = static_cast<size_t>(kMainScreenSize);
    auto lineChanged = [&](int y) {
        const size_t offset = static_cast<size_t>(kMainScreenSize - 1 - y) * width;
        return std::memcmp(screen.data() + offset, shown_.data() + offset, width) != 0;
    };
    int first = 0;
    while (first < kMainScreenSize && !lineChanged(first)) ++first;
    if (first == kMainScreenSize) return;
    // Needs no lower bound: line first is known to differ, so the search stops there at the
    // latest.
    int last = kMainScreenSize - 1;
    while (!lineChanged(last)) --last;
    const int lines = last - first + 1;

    surface_->flush();
    convertToRgb(screen, colours_, first, lines, surface_->get_data() + first * surface_->get_stride(),
                 surface_->get_stride());
    surface_->mark_dirty();
    const size_t from = static_cast<size_t>(kMainScreenSize - 1 - last) * width;
    std::memcpy(shown_.data() + from, screen.data() + from, static_cast<size_t>(lines) * width);

    const int top = std::max(first, firstLine()) - firstLine();
    const int bottom = last + 1 - firstLine();
    if (bottom <= top) return;  // the change is outside what Small view shows
    queue_draw_area(offsetX(), offsetY() + top * scale_, kMainScreenSize * scale_, (bottom - top) * scale_);
    // The caller may be about to block (a large song loading): draw now, not when the
    // main loop is next idle.
    if (auto window = get_window()) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        gdk_window_process_updates(window->gobj(), false);
#pragma GCC diagnostic pop
    }
}

void PictureView::setSmallView(bool small) {
    small_ = small;
    updateSize();
    queue_draw();
}

int PictureView::pictureWidth() const { return kMainScreenSize; }
int PictureView::pictureHeight() const { return kMainScreenSize - firstLine(); }

void PictureView::updateSize() {
    // At least the picture at 1x; the window decides how much more.
    set_size_request(pictureWidth(), pictureHeight());
}

void PictureView::on_size_allocate(Gtk::Allocation& allocation) {
    Gtk::DrawingArea::on_size_allocate(allocation);
    const int scale = pictureScale({allocation.get_width(), allocation.get_height()}, {pictureWidth(), pictureHeight()});
    if (scale == scale_) return;
    scale_ = scale;
    queue_draw();
    if (scaleChanged) scaleChanged(scale_);
}

int PictureView::offsetX() const { return std::max(0, (get_allocated_width() - pictureWidth() * scale_) / 2); }
int PictureView::offsetY() const { return std::max(0, (get_allocated_height() - pictureHeight() * scale_) / 2); }

bool PictureView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    if (offsetX() > 0 || offsetY() > 0) {
        cr->set_source_rgb(0, 0, 0);
        cr->paint();
    }
    // Order matters: the offsets are in widget pixels, so they come before the scaling, while the
    // shift by firstLine() is in picture lines and comes after it.
    cr->translate(offsetX(), offsetY());
    cr->scale(scale_, scale_);
    cr->translate(0, -firstLine());
    cr->set_source(pattern_);
    cr->rectangle(0, firstLine(), kMainScreenSize, kMainScreenSize - firstLine());
    cr->fill();
    return true;
}

// With a widget 500 wide at scale 2 the offset is 10, so x = 110 gives (110 - 10) / 2 = 50.
// Positions in the black border, or outside the widget during a drag, are held to the nearest
// edge.
int PictureView::pictureX(double x) const {
    return std::clamp(static_cast<int>(x - offsetX()) / scale_, 0, kMainScreenSize - 1);
}

int PictureView::pictureY(double y) const {
    return std::clamp(static_cast<int>(y - offsetY()) / scale_ + firstLine(), 0, kMainScreenSize - 1);
}

bool PictureView::on_button_press_event(GdkEventButton* event) {
    // Double and triple clicks also send their plain presses; those are enough.
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return false;
    penDown_ = true;
    app_.penDown(pictureX(event->x), pictureY(event->y));
    return true;
}

bool PictureView::on_motion_notify_event(GdkEventMotion* event) {
    // Motion arrives while any button is held; only a drag begun with button 1 moves the pen.
    if (!penDown_) return false;
    app_.penMove(pictureX(event->x), pictureY(event->y));
    return true;
}

bool PictureView::on_button_release_event(GdkEventButton* event) {
    if (event->button != 1 || !penDown_) return false;
    penDown_ = false;
    app_.penUp(pictureX(event->x), pictureY(event->y));
    return true;
}

}  // namespace quorvia
