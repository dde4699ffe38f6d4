// The main picture: status texts, the position slider, both oscilloscopes, the star field,
// the information and welcome pages, Small view and the golden picture of the demo state.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "app/display/bmp_writer.h"
#include "app/display/main_screen.h"
#include "app/display/scope.h"
#include "app/display/starfield.h"
#include "mod_fixture.h"
#include "module/format_detect.h"
#include "module/module.h"
#include "test_support.h"

namespace quorvia {
namespace {

// A loaded module without a file: four orders over patterns of 64 and 32 rows.
struct HandMadeSong {
    Module module;
    HandMadeSong() {
        module.allocPatternData(0, 64, 4, 1);
        module.allocPatternData(1, 32, 4, 1);
        module.songLength = 4;
        // Patterns of different lengths alternate, so a test can tell whether a row is measured
        // against the pattern being played or against a fixed 64 rows.
        const uint8_t orders[4] = {0, 1, 0, 1};
        std::memcpy(module.orders, orders, 4);
        // Without this flag statusText() reports "no file loaded", even though the module has
        // patterns and orders.
        module.loaded = 1;
    }
};

// The state keeps a pointer to the module, so the module must outlive it; do not pass a temporary.
DisplayState playing(const Module& module) {
    DisplayState s;
    s.module = &module;
    s.playing = true;
    return s;
}

TEST(MainDisplay, StatusTexts) {
    HandMadeSong song;
    // Each case changes a playing state of 153 seconds, shown as 2:33. Elapsed and remaining time
    // add up to the length: at 100.7 s the pages show 1:40 and 0:53, where 153 - 100.7 = 52.3 cut
    // down would give 0:52. The percentage is cut down too: order 1, row 16 of 32, is 1.5 / 4 =
    // 37.5 %, shown as 37%.
    struct Case { const char* what; std::function<void(DisplayState&)> set; const char* expected; };
    // The time pages mark the play state with glyphs: 0x10 playing, 0xBA paused, 0xFE stopped.
    const std::vector<Case> cases = {
        {"no module", [](DisplayState& s) { s.module = nullptr; }, "no file loaded"},
        {"loading", [](DisplayState& s) { s.module = nullptr; s.infoPage = kLoadingInfoPage; }, "loading..."},
        {"time", [](DisplayState& s) { s.positionSeconds = 100.7; }, "\x10 1:40 / 2:33"},
        {"remaining", [](DisplayState& s) { s.infoPage = kInfoPageRemaining; s.positionSeconds = 100.7; }, "\x10 -0:53 / 2:33"},
        {"remaining at the end", [](DisplayState& s) { s.infoPage = kInfoPageRemaining; s.positionSeconds = 153.9; }, "\x10 -0:00 / 2:33"},
        {"past the length", [](DisplayState& s) { s.positionSeconds = 170.0; }, "\x10 2:33 / 2:33"},
        {"hours", [](DisplayState& s) { s.positionSeconds = 3725.0; s.lengthSeconds = 4000.0; }, "\x10 1:02:05 / 1:06:40"},
        {"no end", [](DisplayState& s) { s.positionSeconds = 61.0; s.lengthSeconds = -1.0; }, "\x10 1:01"},
        {"no end, remaining", [](DisplayState& s) { s.infoPage = kInfoPageRemaining; s.positionSeconds = 61.0; s.lengthSeconds = -1.0; }, "\x10 1:01"},
        {"stopped", [](DisplayState& s) { s.playing = false; }, "\xFE 0:00 / 2:33"},
        {"paused", [](DisplayState& s) { s.paused = true; s.positionSeconds = 9.0; }, "\xBA 0:09 / 2:33"},
        {"paused beats slider", [](DisplayState& s) { s.paused = true; s.positionSliderShown = true; }, "\xBA 0:00 / 2:33"},
        {"slider", [](DisplayState& s) { s.positionSliderShown = true; }, ""},
        {"order/row", [](DisplayState& s) { s.infoPage = kInfoPageOrderRow; s.orderPosition = 3; s.row = 17; }, "playing 3/17"},
        {"order/row stopped", [](DisplayState& s) { s.infoPage = kInfoPageOrderRow; s.playing = false; }, "stopped"},
        {"order/row paused", [](DisplayState& s) { s.infoPage = kInfoPageOrderRow; s.paused = true; }, "paused"},
        {"order/row slider", [](DisplayState& s) { s.infoPage = kInfoPageOrderRow; s.positionSliderShown = true; }, ""},
        {"percent at start", [](DisplayState& s) { s.infoPage = kInfoPagePercent; }, "playing 0%"},
        {"percent half way", [](DisplayState& s) { s.infoPage = kInfoPagePercent; s.orderPosition = 1; s.row = 16; }, "playing 37%"},
        {"other page", [](DisplayState& s) { s.infoPage = 5; }, "playing "},
    };
    // The length is set before the case's own function runs, so a case can replace it, as "hours"
    // and "no end" do.
    for (const Case& c : cases) {
        DisplayState s = playing(song.module);
        s.lengthSeconds = 153.0;
        c.set(s);
        EXPECT_EQ(statusText(s), c.expected) << c.what;
    }
    // A module that is present but not loaded reads the same as no module.
    Module unloaded;
    DisplayState s = playing(unloaded);
    EXPECT_EQ(statusText(s), "no file loaded");
}

TEST(MainDisplay, ProgressAndKnobPosition) {
    HandMadeSong song;
    DisplayState s = playing(song.module);
    EXPECT_DOUBLE_EQ(songProgress(s), 0.0);
    EXPECT_EQ(knobColumn(songProgress(s)), 21);
    s.orderPosition = 1;
    s.row = 16;  // half of the 32-row pattern 1
    // Progress counts orders, each with the same share whatever its rows: (1 + 16 / 32) / 4 =
    // 0.375. The knob then stands at 21 + int(46.5) = 67.
    EXPECT_DOUBLE_EQ(songProgress(s), 1.5 / 4);
    EXPECT_EQ(knobColumn(songProgress(s)), int(124 * 0.375) + 21);
    s.orderPosition = 2;
    // Row 16 now belongs to a 64-row pattern: (2 + 16 / 64) / 4 = 0.5625, which puts the knob at
    // 21 + 69 = 90.
    EXPECT_GT(knobColumn(songProgress(s)), knobColumn(1.5 / 4));
    // Positions the picture cannot show keep the knob on the track.
    EXPECT_EQ(knobColumn(7.0), 145);
    // The knob's columns run from 21 to 21 + 124 = 145, and progress outside 0 .. 1 stops at the
    // ends.
    EXPECT_EQ(knobColumn(-1.0), 21);
    // A song without orders must give 0, not a division by zero.
    song.module.songLength = 0;
    EXPECT_DOUBLE_EQ(songProgress(s), 0.0);
}

// The name is what follows the last slash or backslash, turned from UTF-8 into the glyphs of the
// display font. A valid character without a glyph gives one 0xFE however many bytes it has; bytes
// that are not UTF-8 give one 0xFE each.
TEST(MainDisplay, FileNameFromPath) {
    struct Case { std::string path, expected; };
    for (const Case& c : std::vector<Case>{{"", ""},
                                           {"/music/mods/SONG.MOD", "SONG.MOD"},
                                           {"plain.xm", "plain.xm"},
                                           {"C:\\My Music\\tune.s3m", "tune.s3m"},
                                           {"/dir/", ""},
                                           {"/x/Kl\xC3\xA4nge.it", "Kl\x84nge.it"},  // U+00E4, glyph 0x84
                                           {"/x/\xE2\x82\xAC.mod", "\xFE.mod"},      // U+20AC: no glyph
                                           {"/x/\xFF\xC3", "\xFE\xFE"}}) {           // not UTF-8
        EXPECT_EQ(displayFileName(c.path), c.expected) << c.path;
    }
}

// Samples whose left and right values are a known function of the frame.
class TableSource : public ScopeSource {
public:
    explicit TableSource(std::function<int(int)> value, int position = 0)
        : value_(std::move(value)), position_(position) {}
    int playPosition() override { return position_; }
    // Records each frame asked for, so that a test can check which frames were read and in which
    // order. Adding the channel makes the right value one more than the left.
    int16_t outputSample(int frame, int channel) override {
        frames.push_back(frame);
        return static_cast<int16_t>(value_(frame) + channel);
    }
    std::vector<int> frames;

private:
    std::function<int(int)> value_;
    int position_;
};

constexpr int kSize = 240;
uint8_t pixelAt(const std::vector<uint8_t>& p, int x, int y) { return p[(kSize - 1 - y) * kSize + x]; }

TEST(MainDisplay, ScopeReadsTheSameTimeAtEveryRate) {
    // The step per column is rate / 44100, so 207 columns span about 4.7 ms of sound at each rate.
    for (auto [rate, perColumn] : std::vector<std::pair<int, double>>{{22050, 0.5}, {44100, 1.0}, {11025, 0.25}}) {
        TableSource source([](int) { return 0; }, 100);
        std::vector<int32_t> out(207);
        readScopeSamples(source, rate, 207, out.data());
        // Both channels are read for each column, so column i has entries 2 * i and 2 * i + 1.
        ASSERT_EQ(source.frames.size(), 2 * 207u);
        // Fractions are cut off: at 11025 Hz columns 0 to 3 all read frame 100 and column 4 reads
        // frame 101.
        for (int i = 0; i < 207; ++i) EXPECT_EQ(source.frames[2 * i], 100 + int(i * perColumn)) << rate << " " << i;
    }
}

TEST(MainDisplay, ScopeDotsAndBarsOnAKnownBuffer) {
    // left = right - 1 = 40 x frame - 8000, so s = 80 x frame - 15999; at 44100 Hz column
    // i reads frame i.
    auto value = [](int frame) { return 40 * frame - 8000; };
    // Both edges belong to the rectangle: 207 columns and 120 lines. The centre line is (23 + 142)
    // / 2 = 82, cut down.
    const ScreenRect rect{16, 23, 222, 142};
    const int centre = 82;
    {
        // The background value 20 differs from the drawing colour 3, so counting 3s finds each
        // pixel drawn.
        std::vector<uint8_t> p(kSize * kSize, 20);
        TableSource source(value);
        drawScopeDots(p.data(), rect, 3, source, 44100);
        for (int i = 0; i <= 206; ++i) {
            const int s = 2 * value(i) + 1;
            const int y = std::clamp(centre + (s >> 10), 23, 142);
            EXPECT_EQ(pixelAt(p, 16 + i, y), 3) << i;
        }
        // One dot for each column and nothing elsewhere.
        EXPECT_EQ(std::count(p.begin(), p.end(), 3), 207);
        EXPECT_EQ(pixelAt(p, 16, centre - 16), 3);  // s = -15999: >> 10 rounds down to -16
    }
    {
        std::vector<uint8_t> p(kSize * kSize, 20);
        TableSource source(value);
        drawScopeBars(p.data(), rect, 3, source, 44100);
        long total = 0;
        for (int i = 0; i <= 206; ++i) {
            const int s = 2 * value(i) + 1;
            // The shift comes before the absolute value, and the order matters: -15999 >> 9 is
            // -32, giving 32, while 15999 >> 9 is 31.
            const int a = std::abs(s >> 9);
            const int upper = centre - (a >> 1);
            const int lower = upper + a;
            for (int y = 23; y <= 142; ++y)
                EXPECT_EQ(pixelAt(p, 16 + i, y), (y >= std::max(upper, 23) && y <= std::min(lower, 142)) ? 3 : 20)
                    << i << "," << y;
            total += std::min(lower, 142) - std::max(upper, 23) + 1;
        }
        // The loop above looks only at the rectangle's columns and lines; the count over the whole
        // picture shows that nothing was drawn outside them.
        EXPECT_EQ(std::count(p.begin(), p.end(), 3), total);
        // Column 0: s = -15999 >> 9 = -32, a bar of 33 pixels from line 66 to 98.
        EXPECT_EQ(pixelAt(p, 16, 65), 20);
        EXPECT_EQ(pixelAt(p, 16, 66), 3);
        EXPECT_EQ(pixelAt(p, 16, 98), 3);
        EXPECT_EQ(pixelAt(p, 16, 99), 20);
    }
    {
        // Loud sound is kept inside the rectangle.
        std::vector<uint8_t> p(kSize * kSize, 20);
        // 32766 and not 32767, because outputSample() adds 1 for the right channel and the sum
        // must still fit 16 bits. Even frames sum to -65535, odd ones to 65533.
        TableSource loud([](int frame) { return frame % 2 ? 32766 : -32768; });
        drawScopeBars(p.data(), rect, 3, loud, 44100);
        // The dots come after the bars, in another colour, so the two pixel checks at the end see
        // the dots on top of the full-height bars.
        drawScopeDots(p.data(), rect, 4, loud, 44100);
        for (int x = 0; x < kSize; ++x)
            for (int y = 0; y < kSize; ++y)
                if (x < 16 || x > 222 || y < 23 || y > 142) {
                    ASSERT_EQ(pixelAt(p, x, y), 20) << x << "," << y;
                }
        EXPECT_EQ(pixelAt(p, 16, 23), 4);   // s = -65535: dot clamped to the top
        EXPECT_EQ(pixelAt(p, 17, 142), 4);  // s = 65533: dot clamped to the bottom
    }
}

class MainScreenTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running on a screen that was not created.
    void SetUp() override { ASSERT_TRUE(screen.create()); }
    // The skin alone with the status strip pressed, as every paint starts.
    std::vector<uint8_t> plainSkin() {
        std::vector<uint8_t> p(kSize * kSize);
        // This changes the fixture's own skin, not a copy: the strip is still in state 1 after the
        // call.
        screen.skin.setElementState(kStatusStripElement, 1);
        screen.skin.compose(p.data());
        return p;
    }
    const std::vector<uint8_t>& pixels() const { return screen.screen.pixels; }
    // Right and bottom edges are counted too, as in the drawing functions.
    int countIn(const ScreenRect& r, uint8_t colour) const {
        int n = 0;
        for (int y = r.top; y <= r.bottom; ++y)
            for (int x = r.left; x <= r.right; ++x) n += pixelAt(pixels(), x, y) == colour;
        return n;
    }
    MainScreen screen{42};
};

TEST(Starfield, ConstructionRangesAndReproducibility) {
    Starfield a(1000, kVisualRect, 7), b(1000, kVisualRect, 7), c(1000, kVisualRect, 8);
    bool differs = false;
    for (size_t i = 0; i < 1000; ++i) {
        const Star& s = a.stars()[i];
        ASSERT_TRUE(s.x >= -250 && s.x <= 249 && s.y >= -250 && s.y <= 249);
        ASSERT_TRUE(s.z >= 0 && s.z <= 1022 && s.speed >= 1 && s.speed <= 16);
        EXPECT_EQ(s.x, b.stars()[i].x);
        EXPECT_EQ(s.z, b.stars()[i].z);
        // Single stars may agree by chance under another seed, so one difference among the 1000 is
        // enough.
        differs |= s.x != c.stars()[i].x;
    }
    EXPECT_TRUE(differs);
}

TEST_F(MainScreenTest, StarfieldProjectionAndFade) {
    const Skin& skin = screen.skin;
    Starfield field(3, kVisualRect, 1);
    // Star 0 lands at (219, 33); star 1 at x 0 / 300 -> 0 (truncated toward zero, not -1)
    // and y 250 x 256 / 300 = 213 below the rectangle, so it is not drawn; star 2 passes
    // the viewer and comes back at depth 1023.
    field.stars()[0] = {100, -50, 257, 1};
    field.stars()[1] = {-1, 250, 301, 1};
    field.stars()[2] = {5, 5, 3, 4};
    std::vector<uint8_t> p = plainSkin();
    const std::vector<uint8_t> before = p;
    field.step(p.data(), skin, kSize, 255, 255, 255);

    EXPECT_EQ(field.stars()[0].z, 256);
    // 3 - 4 is below zero, so the star starts again at the far end instead of being divided by a
    // negative depth.
    EXPECT_EQ(field.stars()[2].z, 1023);
    const uint8_t q = pixelAt(before, 219, 33);
    // The depth sets how much of the sky shows through: weight 64 for the pixel below, 191 for
    // white. The shift by 11 divides by 256 and reduces each channel to five bits, as
    // colourIndex() takes them. Over black this gives 191 * 255 >> 11 = 23 of 31.
    const int k = 256 >> 2;
    const uint8_t* under = skin.palette + 3 * q;
    // The colour is mixed from the pixel as it was before the step, so the copy in before must be
    // taken first.
    const uint8_t expected = skin.colourIndex((k * under[0] + (255 - k) * 255) >> 11,
                                              (k * under[1] + (255 - k) * 255) >> 11,
                                              (k * under[2] + (255 - k) * 255) >> 11);
    EXPECT_EQ(pixelAt(p, 219, 33), expected);
    int changed = 0;
    for (size_t i = 0; i < p.size(); ++i) changed += p[i] != before[i];
    EXPECT_LE(changed, 2);  // star 0 and at most the respawned star 2

    // A near star is close to white: brighter than the sky it is drawn on.
    const uint8_t* star = skin.palette + 3 * pixelAt(p, 219, 33);
    EXPECT_GT(star[0] + star[1] + star[2], 3 * 150);

    // Truncation toward zero: x -1 at depth 1 -> centre - 256; depth 300 -> centre.
    Starfield centre(1, kVisualRect, 1);
    centre.stars()[0] = {-1, 0, 301, 1};
    std::vector<uint8_t> p2 = plainSkin();
    centre.step(p2.data(), skin, kSize, 255, 255, 255);
    // -1 * 256 / 300 is 0 in integer division, so the star stays in column 119. Rounding down
    // would give -1 and colour column 118.
    EXPECT_NE(pixelAt(p2, 119, 83), pixelAt(before, 119, 83));
    EXPECT_EQ(pixelAt(p2, 118, 83), pixelAt(before, 118, 83));
}

TEST_F(MainScreenTest, WelcomeTextAndInformationPage) {
    DisplayState state;
    paintMainScreen(screen, state);
    EXPECT_GT(countIn(kVisualRect, kColourAmber), 100);  // "Welcome to Quorvia" and the contact
    EXPECT_GT(countIn(kVisualRect, kColourWhite), 100);
    // The first line is centred: "Welcome to Quorvia" is 18 characters from x 47.
    int leftmost = kSize;
    for (int y = 28; y < 36; ++y)
        for (int x = 16; x < 222; ++x)
            if (pixelAt(pixels(), x, y) == kColourAmber) leftmost = std::min(leftmost, x);
    // 18 characters of 8 pixels take 144 of the 207 columns, which leaves 63; half of that, cut
    // down, is 31, and 16 + 31 = 47. The first glyph may have blank columns on its left, hence the
    // range of one character.
    EXPECT_GE(leftmost, 47);
    EXPECT_LT(leftmost, 47 + 8);
    // "no file loaded" in white on the status line at y 169.
    EXPECT_GT(countIn(kStatusRect, kColourWhite), 50);
    EXPECT_EQ(countIn({26, 167, 155, 168}, kColourWhite), 0);

    HandMadeSong song;
    DisplayState withSong = playing(song.module);
    paintMainScreen(screen, withSong);
    // 14 lines from y 28 to 139: the last ("0/0") draws below line 132.
    EXPECT_GT(countIn({16, 132, 222, 139}, kColourAmber), 0);
    // The lines above the first text line, y 23 to 27, stay free of text.
    EXPECT_EQ(countIn({16, 23, 222, 27}, kColourAmber) + countIn({16, 23, 222, 27}, kColourWhite), 0);
}

TEST_F(MainScreenTest, VisualsShowStarsWhenIdleAndScopeWhilePlaying) {
    HandMadeSong song;
    TableSource source([](int frame) { return 100 * frame; });
    DisplayState state = playing(song.module);
    state.scope = &source;
    state.visualMode = 2;
    state.modulePath = "/songs/demo.mod";
    paintMainScreen(screen, state);
    // Dots would colour 207 pixels, one for each column; more than that means bars.
    EXPECT_GT(countIn(kVisualRect, kColourScope), 207);
    // A copy is needed, since the next paint moves the stars in place.
    const auto starsBefore = screen.stars.stars();

    state.paused = true;  // paused: stars instead of the oscilloscope
    paintMainScreen(screen, state);
    EXPECT_EQ(countIn(kVisualRect, kColourScope), 0);
    // Each star has a speed of at least 1, so a single step is bound to change its depth.
    EXPECT_NE(screen.stars.stars()[0].z, starsBefore[0].z);
    EXPECT_GT(countIn({19, 132, 80, 140}, kColourAmber), 20);  // "demo.mod"
    EXPECT_GT(countIn({19, 25, 90, 33}, kColourAmber), 20);    // "visual 2"

    // No module, visual 1: the stars run and the file name line stays empty.
    DisplayState idle;
    idle.visualMode = 1;
    paintMainScreen(screen, idle);
    EXPECT_EQ(countIn({16, 132, 222, 140}, kColourAmber), 0);
    EXPECT_GT(countIn({19, 25, 90, 33}, kColourAmber), 20);
}

TEST_F(MainScreenTest, PositionSliderDrawsTrackAndKnob) {
    HandMadeSong song;
    DisplayState state = playing(song.module);
    state.positionSliderShown = true;
    paintMainScreen(screen, state);
    const std::vector<uint8_t> plain = plainSkin();
    const SkinElement& strip = screen.skin.elements[kStatusStripElement];
    // No text, the released picture (the track) outside the knob, the knob from x 21.
    EXPECT_EQ(countIn(kStatusRect, kColourWhite), 0);
    EXPECT_EQ(countIn(kStatusRect, kColourShadow), 0);
    for (int x = 37; x <= 157; ++x)
        EXPECT_EQ(pixelAt(pixels(), x, 171), strip.released[(239 - 171 - strip.bottom) * strip.width() + x - strip.left]);
    int knobPixels = 0;
    for (int y = 164; y <= 179; ++y)
        for (int x = 21; x <= 36; ++x) knobPixels += pixelAt(pixels(), x, y) != pixelAt(plain, x, y);
    EXPECT_GT(knobPixels, 100);
    // Column 20 lies just left of the knob and must not be touched, also above and below the
    // knob's lines.
    for (int y = 160; y <= 185; ++y) EXPECT_EQ(pixelAt(pixels(), 20, y), pixelAt(plain, 20, y)) << y;
    // The time shows on the line above the slider, and only while the slider is there.
    const ScreenRect timeLine{kStatusRect.left, kSliderTimeLineY, kStatusRect.right, kSliderTimeLineY + 8};
    EXPECT_GT(countIn(timeLine, kColourWhite), 40);
    state.positionSliderShown = false;
    paintMainScreen(screen, state);
    EXPECT_EQ(countIn(timeLine, kColourWhite), 0);
    EXPECT_GT(countIn(kStatusRect, kColourWhite), 40);
    state.positionSliderShown = true;

    // At the last row of the last order the knob has moved to x 144; its old place shows
    // the track again.
    state.orderPosition = 3;
    state.row = 31;
    // (3 + 31 / 32) / 4 = 0.992, times 124 is 123.03, so 21 + 123 = 144. The end column 145 is not
    // reached, because the last row is still one short of the pattern's length.
    EXPECT_EQ(knobColumn(songProgress(state)), 144);
    paintMainScreen(screen, state);
    auto track = [&](int x, int y) {
        return strip.released[(239 - y - strip.bottom) * strip.width() + x - strip.left];
    };
    // Covers the knob's old place and all columns up to its new one, so a knob that was not erased
    // shows up here.
    for (int y = 168; y <= 176; ++y)
        for (int x = 24; x <= 143; ++x) ASSERT_EQ(pixelAt(pixels(), x, y), track(x, y)) << x << "," << y;
    int moved = 0;
    for (int y = 168; y <= 176; ++y)
        for (int x = 144; x <= 157; ++x) moved += pixelAt(pixels(), x, y) != track(x, y);
    EXPECT_GT(moved, 60);
}

TEST_F(MainScreenTest, SmallViewLeavesTheUpperAreaPlain) {
    HandMadeSong song;
    DisplayState state = playing(song.module);
    state.smallView = true;
    paintMainScreen(screen, state);
    const std::vector<uint8_t> plain = plainSkin();
    // The upper 160 lines must equal the bare skin: no information text, no visuals.
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < kSize; ++x) ASSERT_EQ(pixelAt(pixels(), x, y), pixelAt(plain, x, y)) << x << "," << y;
    EXPECT_GT(countIn(kStatusRect, kColourWhite), 30);  // "playing 0/0"
}

// FNV-1a over the pixels and the palette.
uint64_t pictureHash(const ScreenBitmap& bitmap) {
    // The hash covers colour indices as well as colours, so picking another index for the same
    // colour changes it. The order blue, green, red is part of the expected value.
    uint64_t h = 1469598103934665603ull;
    auto add = [&](uint8_t b) { h = (h ^ b) * 1099511628211ull; };
    for (uint8_t b : bitmap.pixels) add(b);
    for (const ScreenColour& c : bitmap.palette) add(c.blue), add(c.green), add(c.red);
    return h;
}

// The golden hash depends on what the picture shows of this song, so a change here can change the
// hash.
std::vector<uint8_t> demoSong() {
    test::ModFixture desc;
    desc.title = "Quorvia demo";
    desc.songLength = 3;
    desc.orders = {0, 1, 0};
    desc.patterns = {{}, {}};
    desc.samples = {{"lead", 16, 0, 64, 0, 16, {}}, {"bass", 32, 0, 48, 0, 0, {}}};
    return test::buildMod(desc);
}

TEST_F(MainScreenTest, GoldenPictureOfTheDemoState) {
    test::TempFile file(demoSong(), "demo.mod");
    Module module;
    ASSERT_EQ(loadModule(module, file.path()), 0);
    EXPECT_MODULE_VALID(module);
    DisplayState state = playing(module);
    // The hash can hold only while the picture leaves out the directory of the temporary file.
    state.modulePath = file.path().string();
    state.infoPage = kInfoPageOrderRow;
    state.orderPosition = 1;
    state.row = 12;
    paintMainScreen(screen, state);
    // With QV_PICTURE_DIR set, the picture is written there as main-demo.bmp. The directory must
    // exist, as the stream does not create it. This comes before the hash check, so a picture that
    // no longer matches can still be looked at.
    if (const char* dir = std::getenv("QV_PICTURE_DIR")) {
        const std::vector<uint8_t> bmp = encodeBmp(screen.screen);
        std::ofstream(std::string(dir) + "/main-demo.bmp", std::ios::binary)
            .write(reinterpret_cast<const char*>(bmp.data()), static_cast<std::streamsize>(bmp.size()));
    }
    EXPECT_EQ(statusText(state), "playing 1/12");
    // On a mismatch the message gives the new hash in hexadecimal.
    EXPECT_EQ(pictureHash(screen.screen), 0x0f0e38e9e82cee4full) << std::hex << pictureHash(screen.screen);
}

uint32_t readAt(const std::vector<uint8_t>& b, size_t offset) { return readLE32(b.data() + offset); }

TEST(MainDisplay, BmpEncodingOfTheScreen) {
    uint8_t palette[768] = {};
    // Three bytes for each colour, in the order blue, green, red: this sets the red of colour 20.
    palette[3 * 20 + 2] = 200;
    ScreenBitmap bitmap = createScreenBitmap(3, 2, palette);
    bitmap.pixels = {1, 2, 3, 20, 21, 22};
    const std::vector<uint8_t> bmp = encodeBmp(bitmap);
    // File header 14, information header 40, 256 palette entries of 4 bytes, then two rows of 3
    // pixels filled up to 4 bytes.
    ASSERT_EQ(bmp.size(), 14u + 40 + 1024 + 2 * 4);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // Fixed header positions of the format: 2 file size, 10 start of the pixels, 18 width, 22
    // height, 28 bits per pixel, 46 number of colours. A positive height means that the bottom row
    // comes first, the order ScreenBitmap already uses, so rows are copied without turning them
    // round.
    EXPECT_EQ(readAt(bmp, 2), bmp.size());
    EXPECT_EQ(readAt(bmp, 10), 14u + 40 + 1024);
    EXPECT_EQ(readAt(bmp, 18), 3u);
    EXPECT_EQ(readAt(bmp, 22), 2u);
    EXPECT_EQ(bmp[28], 8);
    EXPECT_EQ(readAt(bmp, 46), 256u);
    // The palette passed in is black at index 1, so this amber comes from createScreenBitmap(),
    // which sets colours of its own there.
    EXPECT_EQ(bmp[54 + 4 * 1 + 2], 255);   // colour 1: red 255
    EXPECT_EQ(bmp[54 + 4 * 1 + 1], 192);   // green 192
    EXPECT_EQ(bmp[54 + 4 * 20 + 2], 200);  // skin colour 20 (red)
    const size_t pixels = 14 + 40 + 1024;
    EXPECT_EQ(std::vector<uint8_t>(bmp.begin() + pixels, bmp.end()),
              (std::vector<uint8_t>{1, 2, 3, 0, 20, 21, 22, 0}));  // rows padded to 4 bytes
}

}  // namespace
}  // namespace quorvia
