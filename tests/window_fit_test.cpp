// The main picture's size: whole scales that fit the window's space, and zooms that keep
// the window within the screen's work area.
#include <gtest/gtest.h>

#include "app/window_fit.h"

namespace quorvia {
namespace {

constexpr PixelSize kPicture{240, 240};
constexpr PixelSize kSmallPicture{240, 80};  // Small view: the lower 80 lines

TEST(WindowFit, ThePictureTakesTheLargestWholeScaleThatFits) {
    struct Case {
        PixelSize space;
        PixelSize picture;
        int scale;
    };
    const Case cases[] = {
        {{480, 480}, kPicture, 2},  {{479, 480}, kPicture, 1},  {{700, 600}, kPicture, 2},
        {{720, 720}, kPicture, 3},  {{100, 100}, kPicture, 1},  // never below 1
        {{4000, 4000}, kPicture, kMaxZoom}, {{720, 240}, kSmallPicture, 3}, {{0, 0}, {0, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.space.width << " x " << c.space.height);
        EXPECT_EQ(pictureScale(c.space, c.picture), c.scale);
    }
}

TEST(WindowFit, AZoomIsMadeSmallerUntilTheWindowFitsTheWorkArea) {
    const PixelSize chrome{8, 27 + 40};  // frame, title bar and menu bar
    struct Case {
        int wanted;
        PixelSize workArea;
        PixelSize picture;
        int zoom;
    };
    const Case cases[] = {
        {3, {1024, 768}, kPicture, 2},       // 720 + 67 lines do not fit 768
        {3, {1280, 1024}, kPicture, 3},
        {3, {1920, 1000}, kPicture, 3},      // the 1000-line screen of the report
        {4, {1920, 1000}, kPicture, 3},
        {2, {640, 480}, kPicture, 1},
        {3, {1024, 768}, kSmallPicture, 3},  // Small view is short
        {2, {200, 200}, kPicture, 1},        // nothing fits: 1 all the same
        {0, {1920, 1080}, kPicture, 1},
        {99, {0, 0}, kPicture, kMaxZoom},    // an unknown work area limits nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "zoom " << c.wanted << " on " << c.workArea.width << " x "
                                        << c.workArea.height);
        EXPECT_EQ(fittingZoom(c.wanted, c.picture, c.workArea, chrome), c.zoom);
    }
}

}  // namespace
}  // namespace quorvia
