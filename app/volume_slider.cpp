/*
 * Maps pen positions to volumes and volumes to knob positions, and tracks one drag from penDown()
 * through penMove().
 */
#include "app/volume_slider.h"

#include <algorithm>

namespace quorvia {

namespace {

constexpr int kTrackLength = kVolumeSliderRect.right - kVolumeSliderRect.left;

}  // namespace

int volumeFromX(int x) {
    double fraction = static_cast<double>(x - kVolumeSliderRect.left) / kTrackLength;
    // A drag may reach past the track: x 25 gives -8/121, held at 0. Inside it, x 94 gives 61/121
    // of 256, truncated to 129.
    fraction = std::clamp(fraction, 0.0, 1.0);
    return static_cast<int>(fraction * kMaxMasterVolume);
}

int volumeKnobColumn(int volume) {
    volume = std::clamp(volume, 0, kMaxMasterVolume);
    // Volume 128 gives half of 122, which is 61, plus 33 - 8: column 86.
    return static_cast<int>((volume / static_cast<double>(kMaxMasterVolume)) * (kTrackLength + 1)) +
           kVolumeSliderRect.left - 8;
}

int volumeKnobRow(int height) {
    return height - ((kVolumeSliderRect.top + kVolumeSliderRect.bottom) >> 1) - 9;
}

std::optional<int> VolumeSlider::penDown(int x, int y) {
    // A press off the track also ends a drag still marked as running.
    dragging_ = false;
    const ScreenRect& r = kVolumeSliderRect;
    if (x < r.left || x > r.right || y < r.top || y > r.bottom) return std::nullopt;
    dragging_ = true;
    return volumeFromX(x);
}

std::optional<int> VolumeSlider::penMove(int x, int /*y*/) {
    if (!dragging_) return std::nullopt;
    if (x < kVolumeSliderRect.left - kVolumeDragMargin || x > kVolumeSliderRect.right + kVolumeDragMargin)
        return std::nullopt;
    return volumeFromX(x);
}

}  // namespace quorvia
