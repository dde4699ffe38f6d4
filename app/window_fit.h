// How big the main picture is drawn: in whole steps of its 240 x 240 pixels (each pixel a
// square of scale x scale screen pixels, so it stays crisp), as large as the space the
// window gives it, and never so large that the window leaves the screen's work area.
//
//   int zoom = fittingZoom(wanted, picture, work, chrome);   // the Zoom menu, a start
//   int scale = pictureScale(allocation, picture);            // the window was resized
#pragma once

namespace quorvia {

struct PixelSize {
    int width = 0;
    int height = 0;
};

inline constexpr int kMinZoom = 1;
inline constexpr int kMaxZoom = 8;

// The largest whole scale (at least 1) at which `picture` (its size at scale 1) fits in
// `space`.
int pictureScale(PixelSize space, PixelSize picture);

// The zoom to show: `wanted` (limited to kMinZoom..kMaxZoom), made smaller until the
// picture at that zoom plus `chrome` (menu bar, window frame) fits the work area; 1 even
// where nothing fits. A work area of 0 x 0 is unknown and limits nothing.
int fittingZoom(int wanted, PixelSize picture, PixelSize workArea, PixelSize chrome);

}  // namespace quorvia
