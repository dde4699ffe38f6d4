// The picture of the volume window: the volume skin (no elements) with the slider knob
// placed for the master volume.
//
//   VolumeScreen volume;
//   if (volume.create()) { paintVolumeScreen(volume, player.getMasterVolume()); ... volume.screen ... }
#pragma once

#include <cstddef>
#include <cstdint>

#include "app/display/screen_bitmap.h"
#include "app/display/skin.h"

namespace quorvia {

class VolumeScreen {
public:
    // Loads the built-in volume skin and knob picture.
    bool create();
    // Loads a skin and a knob TGA from byte blocks (the knob data must outlive the
    // screen). False when the skin is refused or too small to hold the knob on its track,
    // or the knob file is too short.
    bool create(const uint8_t* skinData, size_t skinSize, const uint8_t* knobTga, size_t knobSize);

    Skin skin;
    const uint8_t* thumbImage = nullptr;
    ScreenBitmap screen;
};

// Draws the skin and the knob for `volume` into screen.screen.
void paintVolumeScreen(VolumeScreen& screen, int volume);

}  // namespace quorvia
