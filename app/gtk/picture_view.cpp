#include "app/gtk/picture_view.h"

#include <algorithm>

#include "app/application.h"
#include "app/display/main_screen.h"

namespace quorvia {

PictureView::PictureView(Application& app)
    : app_(app),
      surface_(Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, kMainScreenSize, kMainScreenSize)),
      pattern_(Cairo::SurfacePattern::create(surface_)) {
    pattern_->set_filter(Cairo::FILTER_NEAREST);
    add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON_MOTION_MASK);
    updateSize();
}

void PictureView::repaint() {
    app_.paint();
    const ScreenBitmap& screen = app_.screen();
    if (screen.width != kMainScreenSize || screen.height != kMainScreenSize) return;
    if (!coloursReady_) {
        colours_ = rgbPalette(screen);
        coloursReady_ = true;
    }
    surface_->flush();
    convertToRgb(screen, colours_, 0, kMainScreenSize, surface_->get_data(), surface_->get_stride());
    surface_->mark_dirty();
    queue_draw();
    // The caller may be about to block (a large song loading): draw now, not when the
    // main loop is next idle.
    if (auto window = get_window()) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        gdk_window_process_updates(window->gobj(), false);
#pragma GCC diagnostic pop
    }
}

void PictureView::setScale(int scale) {
    scale_ = std::clamp(scale, 1, 3);
    updateSize();
    queue_draw();
}

void PictureView::setSmallView(bool small) {
    small_ = small;
    updateSize();
    queue_draw();
}

void PictureView::updateSize() {
    set_size_request(kMainScreenSize * scale_, (kMainScreenSize - firstLine()) * scale_);
}

bool PictureView::on_draw(const Cairo::RefPtr<Cairo::Context>& cr) {
    cr->scale(scale_, scale_);
    cr->translate(0, -firstLine());
    cr->set_source(pattern_);
    cr->rectangle(0, firstLine(), kMainScreenSize, kMainScreenSize - firstLine());
    cr->fill();
    return true;
}

int PictureView::pictureX(double x) const {
    return std::clamp(static_cast<int>(x) / scale_, 0, kMainScreenSize - 1);
}

int PictureView::pictureY(double y) const {
    return std::clamp(static_cast<int>(y) / scale_ + firstLine(), 0, kMainScreenSize - 1);
}

bool PictureView::on_button_press_event(GdkEventButton* event) {
    // Double and triple clicks also send their plain presses; those are enough.
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return false;
    penDown_ = true;
    app_.penDown(pictureX(event->x), pictureY(event->y));
    return true;
}

bool PictureView::on_motion_notify_event(GdkEventMotion* event) {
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
