/*
 * Works out whole-number scales by integer division and by stepping down, with no state between
 * calls.
 */
#include "app/window_fit.h"

#include <algorithm>

namespace quorvia {

int pictureScale(PixelSize space, PixelSize picture) {
    if (picture.width <= 0 || picture.height <= 0) return kMinZoom;
    // The tighter direction decides: a space of 500 x 750 for 240 x 240 gives min(2, 3) = 2.
    const int scale = std::min(space.width / picture.width, space.height / picture.height);
    return std::clamp(scale, kMinZoom, kMaxZoom);
}

int fittingZoom(int wanted, PixelSize picture, PixelSize workArea, PixelSize chrome) {
    int zoom = std::clamp(wanted, kMinZoom, kMaxZoom);
    if (workArea.width <= 0 || workArea.height <= 0) return zoom;
    while (zoom > kMinZoom && (picture.width * zoom + chrome.width > workArea.width ||
                               picture.height * zoom + chrome.height > workArea.height))
        --zoom;
    return zoom;
}

}  // namespace quorvia
