// The "Volume Control" window: a small utility window above the main window with the
// volume skin and its knob. A tap on the track or a drag sets the Player's master volume;
// its close button only hides it.
#pragma once

#include <gtkmm.h>

#include "app/display/rgb_picture.h"
#include "app/volume_screen.h"
#include "app/volume_slider.h"

namespace quorvia {

class Application;

class VolumeWindow : public Gtk::Window {
public:
    // `scale`: the enlargement of the picture, as the main window's.
    VolumeWindow(Application& app, Gtk::Window& owner, int scale);

    // Draws the knob for the current volume.
    void refresh();

protected:
    bool on_delete_event(GdkEventAny* event) override;

private:
    bool onDraw(const Cairo::RefPtr<Cairo::Context>& cr);
    bool onPress(GdkEventButton* event);
    bool onMotion(GdkEventMotion* event);
    bool onRelease(GdkEventButton* event);
    void setVolume(int volume);
    // Window coordinates of a widget position; not limited, so a drag can leave the track.
    int windowX(double x) const;
    int windowY(double y) const;

    Application& app_;
    int scale_;
    VolumeScreen screen_;
    VolumeSlider slider_;
    Gtk::DrawingArea area_;
    Cairo::RefPtr<Cairo::ImageSurface> surface_;
    Cairo::RefPtr<Cairo::SurfacePattern> pattern_;
    RgbPalette colours_{};
};

}  // namespace quorvia
