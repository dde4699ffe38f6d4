// The main picture on the screen: the 240 x 240 8-bit screen bitmap, converted into an
// RGB24 surface made once, drawn enlarged by the largest whole factor the widget's space
// allows (nearest-neighbour, so it stays crisp), centred on black. Only the band of lines that changed since the picture was last shown is
// converted and sent to the screen (while a song plays that is mostly the status line). Pointer presses, moves and releases become pen events in picture coordinates.
// In Small view only the lower lines (status line and buttons) are shown.
#pragma once

#include <gtkmm.h>

#include <functional>
#include <vector>

#include "app/display/rgb_picture.h"

namespace quorvia {

class Application;

class PictureView : public Gtk::DrawingArea {
public:
    explicit PictureView(Application& app);

    // Puts the application's current picture on the screen before returning.
    void showPicture();
    // The enlargement the widget's space gives now (1 .. kMaxZoom).
    int scale() const { return scale_; }
    void setSmallView(bool small);
    bool smallView() const { return small_; }
    // The picture's size at scale 1 (Small view shows only its lower lines).
    int pictureWidth() const;
    int pictureHeight() const;
    // Called when the enlargement changed with the widget's size.
    std::function<void(int scale)> scaleChanged;

    // The picture's first shown line in Small view.
    static constexpr int kSmallViewFirstLine = 160;

protected:
    bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;
    void on_size_allocate(Gtk::Allocation& allocation) override;
    bool on_button_press_event(GdkEventButton* event) override;
    bool on_button_release_event(GdkEventButton* event) override;
    bool on_motion_notify_event(GdkEventMotion* event) override;

private:
    // The skin buttons and the visual area tell what they do and their keys.
    bool queryTooltip(int x, int y, bool keyboardTooltip, const Glib::RefPtr<Gtk::Tooltip>& tooltip);
    void updateSize();
    int firstLine() const { return small_ ? kSmallViewFirstLine : 0; }
    // Picture coordinates of a widget position, limited to the picture.
    int pictureX(double x) const;
    // Where the picture starts in the widget (it is centred in the space it has).
    int offsetX() const;
    int offsetY() const;
    int pictureY(double y) const;

    Application& app_;
    Cairo::RefPtr<Cairo::ImageSurface> surface_;
    Cairo::RefPtr<Cairo::SurfacePattern> pattern_;
    RgbPalette colours_{};
    bool coloursReady_ = false;
    std::vector<uint8_t> shown_;  // the 8-bit picture the surface holds
    int scale_ = 2;
    bool small_ = false;
    bool penDown_ = false;
};

}  // namespace quorvia
