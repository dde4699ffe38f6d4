/*
 * Builds a zeroed picture whose palette joins four fixed colours with the skin's own entries, read
 * from a 768-byte table.
 */
#include "app/display/screen_bitmap.h"

namespace quorvia {

ScreenBitmap createScreenBitmap(int width, int height, const uint8_t* skinPalette) {
    ScreenBitmap bitmap;
    bitmap.width = width > 0 ? width : 0;
    bitmap.height = height > 0 ? height : 0;
    bitmap.pixels.assign(static_cast<size_t>(bitmap.width) * bitmap.height, 0);
    bitmap.palette[kColourShadow] = {0, 0, 0, 0};
    // The initialisers run blue, green, red, reserved, so this is red 255, green 192, blue 0.
    bitmap.palette[kColourAmber] = {0, 192, 255, 0};
    bitmap.palette[kColourWhite] = {255, 255, 255, 0};
    bitmap.palette[kColourScope] = {192, 255, 63, 0};
    for (int i = 16; i < 256; ++i)
        bitmap.palette[i] = {skinPalette[3 * i], skinPalette[3 * i + 1], skinPalette[3 * i + 2], 0};
    return bitmap;
}

}  // namespace quorvia
