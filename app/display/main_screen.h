// The picture of the main window: the skin, the song information or a visual in the upper
// area, and the status line with the play state, position, time or the position slider.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/display/display_state.h"
#include "app/display/screen_bitmap.h"
#include "app/display/screen_rect.h"
#include "app/display/skin.h"
#include "app/display/starfield.h"
#include "app/display/text_page.h"
#include "app/display/text_renderer.h"

namespace quorvia {

inline constexpr int kMainScreenSize = 240;
inline constexpr ScreenRect kVisualRect{16, 23, 222, 142};
inline constexpr ScreenRect kStatusRect{26, 167, 155, 178};
inline constexpr int kSliderStartX = 29;
inline constexpr int kSliderEndX = 153;
inline constexpr int kSliderLine = 171;
inline constexpr int kStatusStripElement = 4;
inline constexpr int kStarCount = 1000;

// The long-lived objects the main picture is drawn with.
class MainScreen {
public:
    explicit MainScreen(uint32_t starSeed = 1);

    // Loads the built-in main skin and knob picture.
    bool create();
    // Loads a skin and a knob TGA from byte blocks (the knob data must outlive the
    // screen). False when the skin is refused or is not 240 x 240 with five elements, or
    // the knob file is too short.
    bool create(const uint8_t* skinData, size_t skinSize, const uint8_t* knobTga, size_t knobSize);

    Skin skin;
    TextRenderer text{kMainScreenSize};
    TextPage page{256};
    Starfield stars;
    const uint8_t* thumbImage = nullptr;
    ScreenBitmap screen;  // its pixels are screenPixels
};

// Draws the whole main picture into screen.screen from the state.
void paintMainScreen(MainScreen& screen, const DisplayState& state);

// Pieces of the picture, exposed for the tests and the command-line snapshot.
// The file name of a path as glyph codes of the font (glyphText).
std::string displayFileName(std::string_view path);
double songProgress(const DisplayState& state);
std::string statusText(const DisplayState& state);
// "1:40", "1:02:05": minutes and seconds, hours only when there are any.
std::string clockText(double seconds);
// The time shown while a song is loaded: "1:40 / 2:33", "-0:53 / 2:33" for the remaining
// time, "1:40" alone for a song without an end.
std::string songTimeText(const DisplayState& state, bool remaining);
// Where the time goes while the position slider takes the status line: the line above it.
inline constexpr int kSliderTimeLineY = 151;
int knobColumn(double progress);

}  // namespace quorvia
