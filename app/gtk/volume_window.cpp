/*
 * Shows the volume picture enlarged and turns pointer events into volume changes. A press or drag
 * is scaled down to picture coordinates and given to slider_; a volume that comes back goes to the
 * application. refresh() then repaints the picture from the application's own volume, converts it
 * to RGB in surface_ and queues a redraw, and onDraw() only scales that surface onto the widget.
 */
#include "app/gtk/volume_window.h"

#include <cmath>

#include "app/application.h"

namespace quorvia {

VolumeWindow::VolumeWindow(Application& app, Gtk::Window& owner, int scale) : app_(app), scale_(scale) {
    set_title("Volume Control");
    set_type_hint(Gdk::WINDOW_TYPE_HINT_UTILITY);
    set_transient_for(owner);  // kept above the main window
    set_resizable(false);
    set_skip_taskbar_hint(true);
    set_position(Gtk::WIN_POS_CENTER);
    // When this fails, surface_ and pattern_ stay null, and refresh() and onDraw() return early.
    if (screen_.create()) {
        const ScreenBitmap& bitmap = screen_.screen;
        surface_ = Cairo::ImageSurface::create(Cairo::FORMAT_RGB24, bitmap.width, bitmap.height);
        pattern_ = Cairo::SurfacePattern::create(surface_);
        // Nearest-pixel filtering keeps enlarged pixels as sharp squares instead of blurring them.
        pattern_->set_filter(Cairo::FILTER_NEAREST);
        colours_ = rgbPalette(bitmap);
        area_.set_size_request(bitmap.width * scale_, bitmap.height * scale_);
    }
    // A drawing area does not receive button and motion events unless they are requested.
    area_.add_events(Gdk::BUTTON_PRESS_MASK | Gdk::BUTTON_RELEASE_MASK | Gdk::BUTTON_MOTION_MASK);
    area_.signal_draw().connect(sigc::mem_fun(*this, &VolumeWindow::onDraw));
    area_.signal_button_press_event().connect(sigc::mem_fun(*this, &VolumeWindow::onPress));
    area_.signal_motion_notify_event().connect(sigc::mem_fun(*this, &VolumeWindow::onMotion));
    area_.signal_button_release_event().connect(sigc::mem_fun(*this, &VolumeWindow::onRelease));
    add(area_);
    area_.show();
    refresh();
}

void VolumeWindow::refresh() {
    if (!surface_) return;
    paintVolumeScreen(screen_, app_.masterVolume());
    const ScreenBitmap& bitmap = screen_.screen;
    // Cairo requires a flush before its pixels are written directly and mark_dirty() afterwards,
    // or it may go on using stale contents.
    surface_->flush();
    convertToRgb(bitmap, colours_, 0, bitmap.height, surface_->get_data(), surface_->get_stride());
    surface_->mark_dirty();
    area_.queue_draw();
}

bool VolumeWindow::on_delete_event(GdkEventAny*) {
    slider_.penUp();
    app_.setVolumeWindowShown(false);  // hides this window through the host
    return true;                        // never destroyed by its close button
}

bool VolumeWindow::onDraw(const Cairo::RefPtr<Cairo::Context>& cr) {
    if (!pattern_) return false;
    // The scale must be set before the source, because a pattern is fixed to the coordinates in
    // force when it is set.
    cr->scale(scale_, scale_);
    cr->set_source(pattern_);
    cr->paint();
    return true;
}

// Rounds down rather than toward zero: at scale 2, x = -1 gives -1, while a bare cast would give
// 0, a column inside the picture.
int VolumeWindow::windowX(double x) const { return static_cast<int>(std::floor(x / scale_)); }
int VolumeWindow::windowY(double y) const { return static_cast<int>(std::floor(y / scale_)); }

void VolumeWindow::setVolume(int volume) { app_.setMasterVolume(volume); }

bool VolumeWindow::onPress(GdkEventButton* event) {
    // GTK reports a double-click as an extra event besides the ordinary presses, so skipping it
    // loses no click.
    if (event->button != 1 || event->type != GDK_BUTTON_PRESS) return false;
    if (auto volume = slider_.penDown(windowX(event->x), windowY(event->y))) setVolume(*volume);
    refresh();
    return true;
}

bool VolumeWindow::onMotion(GdkEventMotion* event) {
    if (!slider_.dragging()) return false;
    if (auto volume = slider_.penMove(windowX(event->x), windowY(event->y))) setVolume(*volume);
    refresh();
    return true;
}

bool VolumeWindow::onRelease(GdkEventButton* event) {
    if (event->button != 1) return false;
    slider_.penUp();
    return true;
}

}  // namespace quorvia
