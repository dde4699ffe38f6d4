/*
 * Composes the main window's picture from a DisplayState and the long-lived objects of a
 * MainScreen. create must succeed first; until then paintMainScreen draws nothing. Each paint lays
 * down the skin, then the upper area, then the status line, so later layers cover earlier ones.
 * Pixel rows run bottom-up, whereas text and rectangles use window coordinates counted downwards.
 * Text is held as one font code per byte, so a string's size times eight is its width in pixels.
 */
#include "app/display/main_screen.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "app/display/glyph_text.h"
#include "app/display/knob_picture.h"
#include "app/display/resources.h"
#include "app/display/scope.h"
#include "module/module.h"

namespace quorvia {
namespace {

// Where the song's file name starts in the visuals.
constexpr int kNameX = 19;
// Glyphs of the font (code page 437) for the play state.
constexpr const char* kPlayingMark = "\x10";  // a triangle pointing right
constexpr const char* kPausedMark = "\xBA";   // two bars
constexpr const char* kStoppedMark = "\xFE";  // a square

// A module that is present but not loaded counts as no song, just like null.
bool hasSong(const DisplayState& state) { return state.module && state.module->isLoaded(); }

// Formatted into a buffer: GCC 12 at -O3 raises a false -Wrestrict on a string literal
// joined to a std::string here.
std::string twoDigits(int value) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

void fillInformationPage(TextPage& page, const Module* module) {
    page.clear();
    const uint32_t centred = kLineCentred;
    if (module) {
        // The song's texts come as UTF-8; the page holds the font's glyph codes.
        const std::string title = module->titleText();
        page.addLine("Title:", kColourWhite, centred);
        page.addLine(title.empty() ? "<empty>" : glyphText(title), kColourAmber, centred);
        page.addLine("Tracker:", kColourWhite, centred);
        page.addLine(glyphText(module->trackerNameText()), kColourAmber, centred);
        page.addLine("Signature:", kColourWhite, centred);
        page.addLine(glyphText(module->signatureText()), kColourAmber, centred);
        page.addLine("Songlength:", kColourWhite, centred);
        page.addNumber(module->songLength, kColourAmber, centred);
        page.addLine("Patterns:", kColourWhite, centred);
        page.addNumber(module->numPatterns, kColourAmber, centred);
        page.addLine("Channels:", kColourWhite, centred);
        page.addNumber(module->numChannels, kColourAmber, centred);
        page.addLine("Instruments/Samples:", kColourWhite, centred);
        page.addLine(std::to_string(module->numInstruments) + "/" + std::to_string(module->numSamples),
                     kColourAmber, centred);
    } else {
        page.addLine("Welcome to Quorvia", kColourAmber, centred);
        page.addLine("", kColourAmber, centred);
        page.addLine("Feel free to write", kColourWhite, centred);
        page.addLine("comments and", kColourWhite, centred);
        page.addLine("bug reports to", kColourWhite, centred);
        page.addLine("the Quorvia issue tracker", kColourAmber, centred);
        page.addLine("", kColourWhite, centred);
        page.addLine("Have fun!", kColourWhite, centred);
    }
}

// Copies an element's released picture into its rectangle of the composed picture.
void drawReleased(const Skin& skin, int index, uint8_t* pixels) {
    // Both pictures run bottom-up, so row r of the element needs no flipping. Skin::load refuses
    // elements outside the picture, which keeps the copy in range.
    const SkinElement& e = skin.elements[static_cast<size_t>(index)];
    const int w = e.width();
    for (int r = 0; r < e.height(); ++r)
        std::memcpy(pixels + (e.bottom + r) * skin.width + e.left, e.released.data() + r * w,
                    static_cast<size_t>(w));
}

}  // namespace

MainScreen::MainScreen(uint32_t starSeed) : stars(kStarCount, kVisualRect, starSeed) {}

bool MainScreen::create() {
    const Resource skinData = findResource(kMainSkinResource);
    const Resource knob = findResource(kKnobResource);
    return create(skinData.data, skinData.size, knob.data, knob.size);
}

bool MainScreen::create(const uint8_t* skinData, size_t skinSize, const uint8_t* knobTga,
                        size_t knobSize) {
    thumbImage = knobPixels(knobTga, knobSize);
    // The status strip is element 4, so at least five elements are needed.
    if (!skin.load(skinData, skinSize) || skin.width != kMainScreenSize ||
        skin.height != kMainScreenSize || skin.elementCount <= kStatusStripElement || !thumbImage) {
        // An emptied skin makes paintMainScreen return at once, even when pixels remain from an
        // earlier successful create.
        skin.clear();
        thumbImage = nullptr;
        return false;
    }
    screen = createScreenBitmap(skin.width, skin.height, skin.palette);
    return true;
}

std::string displayFileName(std::string_view path) {
    // Either separator ends a directory; a path ending in one gives an empty name.
    const size_t slash = path.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    return glyphText(name);
}

// The fraction is whole orders plus the part of the current pattern, over the song length: order
// 3, row 32 of 64 in a song of 8 orders gives 3.5 / 8 = 0.4375. The result is not clamped here;
// knobColumn does that for the slider.
double songProgress(const DisplayState& state) {
    if (!hasSong(state)) return 0.0;
    const Module& module = *state.module;
    if (module.songLength == 0) return 0.0;
    double position = state.orderPosition;
    // Keeps the orders lookup inside its table; for a position outside it, the order number counts
    // alone.
    if (state.orderPosition >= 0 && state.orderPosition < kMaxOrders) {
        const unsigned rows = module.patterns[module.orders[state.orderPosition]].rows;
        if (rows > 0) position += static_cast<double>(state.row) / rows;
    }
    return position / module.songLength;
}

int knobColumn(double progress) {
    // Kept on the track, so the knob never leaves the picture whatever the position says.
    progress = std::clamp(progress, 0.0, 1.0);
    // Subtracting half the 16-pixel knob centres it on the track: progress 0, 0.5 and 1 give left
    // columns 21, 83 and 145.
    return static_cast<int>((kSliderEndX - kSliderStartX) * progress) + kSliderStartX - 8;
}

std::string clockText(double seconds) {
    const long s = seconds > 0.0 ? static_cast<long>(seconds) : 0;
    const std::string minutesAndSeconds = twoDigits(static_cast<int>(s / 60 % 60)) + ":" + twoDigits(static_cast<int>(s % 60));
    if (s >= 3600) return std::to_string(s / 3600) + ":" + minutesAndSeconds;
    // Drops the padded minutes and keeps the colon: 100 seconds make "01:40", whose ":40" follows
    // an unpadded "1".
    return std::to_string(s / 60) + minutesAndSeconds.substr(2);
}

std::string songTimeText(const DisplayState& state, bool remaining) {
    if (state.lengthSeconds < 0.0) return clockText(state.positionSeconds);
    // Flooring both times below keeps elapsed and remaining in step. With length 153.9 and
    // position 100.95 they show 1:40 and -0:53; subtracting first would leave 52.95 and show
    // -0:52.
    const double position = std::clamp(state.positionSeconds, 0.0, state.lengthSeconds);
    // The remaining time counts down to 0:00 with the elapsed time, second by second.
    const std::string shown = remaining ? "-" + clockText(std::floor(state.lengthSeconds) - std::floor(position))
                                        : clockText(position);
    return shown + " / " + clockText(state.lengthSeconds);
}

std::string statusText(const DisplayState& state) {
    if (!hasSong(state)) return state.infoPage == kLoadingInfoPage ? "loading..." : "no file loaded";
    // The time pages show the play state as the buttons do: a triangle, two bars, a square.
    if (state.infoPage == kInfoPageTime || state.infoPage == kInfoPageRemaining) {
        // Empty because the slider covers the status line; paintMainScreen puts the time above it,
        // except in Small view.
        if (state.positionSliderShown && state.playing && !state.paused) return "";
        // The marks are already font codes and must not go through glyphText, which would turn
        // 0x10 into a space. Paused is tested only while playing, so a stopped player shows the
        // square whatever the paused flag says.
        const char* mark = !state.playing ? kStoppedMark : state.paused ? kPausedMark : kPlayingMark;
        return std::string(mark) + " " + songTimeText(state, state.infoPage == kInfoPageRemaining);
    }
    if (!state.playing) return "stopped";
    if (state.paused) return "paused";
    if (state.positionSliderShown) return "";
    std::string text = "playing ";
    switch (state.infoPage) {
        case kInfoPageOrderRow:
            text += std::to_string(state.orderPosition) + "/" + std::to_string(state.row);
            break;
        case kInfoPagePercent:
            // The cast truncates, so 0.4375 shows as 43%.
            text += std::to_string(static_cast<int>(songProgress(state) * 100.0)) + "%";
            break;
        default:
            break;
    }
    return text;
}

void paintMainScreen(MainScreen& screen, const DisplayState& state) {
    Skin& skin = screen.skin;
    if (skin.elementCount <= kStatusStripElement || screen.screen.pixels.empty()) return;
    uint8_t* pixels = screen.screen.data();
    const std::string name = displayFileName(state.modulePath);
    TextRenderer& text = screen.text;

    // The strip is composed in its pressed picture as the background for status text; the slider
    // branch below copies the released picture over it.
    skin.setElementState(kStatusStripElement, 1);
    skin.compose(pixels);

    if (!state.smallView) {
        text.setClip(kVisualRect);
        if (state.visualMode == 1 || state.visualMode == 2) {
            text.drawText(pixels, fittedText(name, kVisualRect.right + 1 - kNameX), kNameX, kVisualRect.bottom - 10,
                          kColourAmber, kTextShadow);
            // Without a sounding song or a scope to read, the stars stand in. They move one step
            // per paint, so their speed follows the paint rate.
            if (hasSong(state) && state.playing && !state.paused && state.scope) {
                if (state.visualMode == 1)
                    drawScopeDots(pixels, kVisualRect, kColourScope, *state.scope, state.sampleRate);
                else
                    drawScopeBars(pixels, kVisualRect, kColourScope, *state.scope, state.sampleRate);
            } else {
                screen.stars.step(pixels, skin, skin.width, 255, 255, 255);
            }
            text.drawText(pixels, state.visualMode == 1 ? "visual 1" : "visual 2", 19, 25, kColourAmber,
                          kTextShadow);
        } else if (state.visualMode == 0) {
            fillInformationPage(screen.page, hasSong(state) ? state.module : nullptr);
            screen.page.drawPage(pixels, text, 19, 28);
        }
    }

    text.setClip(kStatusRect);
    const std::string status = statusText(state);
    // Under this same condition statusText returns an empty string, so no text lands on the knob.
    if (hasSong(state) && state.playing && !state.paused && state.positionSliderShown) {
        drawReleased(skin, kStatusStripElement, pixels);
        if (screen.thumbImage)
            skin.blend(pixels, screen.thumbImage, skin.width, knobColumn(songProgress(state)),
                       kMainScreenSize - 9 - kSliderLine, kKnobSize, kKnobSize);
    }
    const int length = static_cast<int>(status.size());
    // Centres the text by taking half its width from the rectangle's middle: "stopped" is 56
    // pixels wide, so x = 65 - 28 + 26 = 63.
    const int x = ((kStatusRect.right - kStatusRect.left + 1) >> 1) - ((length * 8) >> 1) + kStatusRect.left;
    const int y = kStatusRect.top + ((kStatusRect.bottom - kStatusRect.top + 1) >> 1) - 4;
    text.drawText(pixels, status, x, y, kColourWhite, kTextShadow);

    // With the slider on the status line, the time goes on the line above it, so that both
    // show (not in Small view, which hides that line).
    if (hasSong(state) && state.playing && !state.paused && state.positionSliderShown && !state.smallView) {
        const std::string time = songTimeText(state, state.infoPage == kInfoPageRemaining);
        const ScreenRect line{kStatusRect.left, kSliderTimeLineY, kStatusRect.right, kSliderTimeLineY + 8};
        text.setClip(line);
        const int timeX = ((line.right - line.left + 1) >> 1) - ((static_cast<int>(time.size()) * 8) >> 1) + line.left;
        text.drawText(pixels, time, timeX, kSliderTimeLineY, kColourWhite, kTextShadow);
    }
}

}  // namespace quorvia
