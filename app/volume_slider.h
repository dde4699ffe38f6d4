// The volume window's slider: from pen positions to the master volume (0..256), and where
// the knob sits for a volume. Coordinates are the window's, x to the right, y downwards.
//
//   VolumeSlider slider;
//   if (auto v = slider.penDown(x, y)) player.setMasterVolume(*v);   // a tap on the track
//   if (auto v = slider.penMove(x, y)) player.setMasterVolume(*v);   // dragging
//   slider.penUp();
#pragma once

#include <optional>

#include "app/display/screen_rect.h"

namespace quorvia {

// The track, edges inclusive: x 33 is volume 0, x 154 volume 256.
inline constexpr ScreenRect kVolumeSliderRect{33, 17, 154, 29};
// While dragging, the pen still moves the volume this far beyond either end of the track.
inline constexpr int kVolumeDragMargin = 8;
inline constexpr int kMaxMasterVolume = 256;

// The volume for a pen at x: its place along the track, 0..256, truncated.
int volumeFromX(int x);
// The knob picture's left column for a volume (taken as 0..256 whatever it is): 25 for
// 0, 147 for 256.
int volumeKnobColumn(int volume);
// The knob picture's bottom row, counted from the bottom of a picture `height` lines high:
// the knob is centred on the track.
int volumeKnobRow(int height);

class VolumeSlider {
public:
    // A tap on the track sets the volume and starts a drag; anywhere else nothing.
    std::optional<int> penDown(int x, int y);
    // While dragging, the pen within the margin of the track (at any height) sets the
    // volume; further out the volume stays but the drag goes on.
    std::optional<int> penMove(int x, int y);
    void penUp() { dragging_ = false; }
    bool dragging() const { return dragging_; }

private:
    bool dragging_ = false;
};

}  // namespace quorvia
