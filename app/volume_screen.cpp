/*
 * Builds the volume window's picture from a skin and a knob image, and repaints it for a volume.
 * create() has to succeed first: it checks once that the knob fits, and painting relies on that.
 */
#include "app/volume_screen.h"

#include "app/display/knob_picture.h"
#include "app/display/resources.h"
#include "app/volume_slider.h"

namespace quorvia {

bool VolumeScreen::create() {
    const Resource skinData = findResource(kVolumeSkinResource);
    const Resource knob = findResource(kKnobResource);
    return create(skinData.data, skinData.size, knob.data, knob.size);
}

bool VolumeScreen::create(const uint8_t* skinData, size_t skinSize, const uint8_t* knobTga, size_t knobSize) {
    thumbImage = knobPixels(knobTga, knobSize);
    if (!thumbImage || !skin.load(skinData, skinSize)) return false;
    // The knob must fit at both ends of the track, since blending does not clip.
    int row = volumeKnobRow(skin.height);
    // Volume 0 puts the knob at column 25, so only the right end needs a width test; there the
    // column is 147.
    if (volumeKnobColumn(kMaxMasterVolume) + kKnobSize > skin.width || row < 0 || row + kKnobSize > skin.height) {
        skin.clear();
        return false;
    }
    screen = createScreenBitmap(skin.width, skin.height, skin.palette);
    return true;
}

void paintVolumeScreen(VolumeScreen& screen, int volume) {
    if (screen.skin.width == 0 || !screen.thumbImage) return;
    uint8_t* pixels = screen.screen.data();
    // The skin is drawn again before the knob, which removes the knob from its former place.
    screen.skin.compose(pixels);
    screen.skin.blend(pixels, screen.thumbImage, screen.skin.width, volumeKnobColumn(volume),
                      volumeKnobRow(screen.skin.height), kKnobSize, kKnobSize);
}

}  // namespace quorvia
