// Skin loading, composing, hit testing and blending; the screen palette; the built-in
// artwork.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "app/display/knob_picture.h"
#include "app/display/resources.h"
#include "app/display/screen_bitmap.h"
#include "app/display/skin.h"
#include "test_support.h"

namespace quorvia {
namespace {

constexpr int kW = 8;
constexpr int kH = 6;

// Colour table entry for a 15-bit colour in the test skins: a value that differs from
// entry to entry and stays among the skin indices.
uint8_t testTableEntry(size_t i) { return static_cast<uint8_t>(16 + (i * 7 + i / 1024) % 239); }

struct SkinElementFixture {
    uint8_t left, bottom, right, top;
    uint8_t releasedBase, pressedBase;
    std::vector<uint8_t> mask;  // empty: all 255
};

// An 8 x 6 skin: palette entry i = (blue i, green 255 - i, red i / 2), background pixel
// (column c, row r from the bottom) = 16 + r x 8 + c, elements with pictures base + offset.
std::vector<uint8_t> buildSkin(const std::vector<SkinElementFixture>& elements) {
    test::Bytes b;
    b.u8(kW).u8(kH);
    for (int i = 0; i < 256; ++i) b.u8(i).u8(255 - i).u8(i / 2);
    for (int r = 0; r < kH; ++r)
        for (int c = 0; c < kW; ++c) b.u8(16 + r * kW + c);
    b.u8(static_cast<unsigned>(elements.size()));
    for (const auto& e : elements) {
        b.u8(e.left).u8(e.bottom).u8(e.right).u8(e.top);
        const size_t area = size_t(e.right - e.left + 1) * (e.top - e.bottom + 1);
        for (size_t i = 0; i < area; ++i) b.u8(static_cast<unsigned>(e.releasedBase + i));
        for (size_t i = 0; i < area; ++i) b.u8(static_cast<unsigned>(e.pressedBase + i));
        if (e.mask.empty()) b.fill(area, 255);
        else b.bytes(e.mask);
    }
    for (size_t i = 0; i < kSkinColourTableSize; ++i) b.u8(testTableEntry(i));
    return b.vec();
}

// Element 0 covers columns 1-4, rows 1-3 with one transparent mask pixel at its bottom
// left; element 1 covers columns 3-6, rows 2-4 and overlaps it.
std::vector<uint8_t> overlappingSkin() {
    std::vector<uint8_t> mask0(12, 255);
    mask0[0] = 0;
    return buildSkin({{1, 1, 4, 3, 100, 140, mask0}, {3, 2, 6, 4, 180, 200, {}}});
}

QV_FUZZ_SEED("skin/overlapping") { return overlappingSkin(); }
QV_FUZZ_SEED("skin/no-elements") { return buildSkin({}); }
QV_FUZZ_SEED("skin/main") {
    Resource r = findResource(kMainSkinResource);
    return std::vector<uint8_t>(r.data, r.data + r.size);
}

TEST(Skin, LoadsFieldsInFileOrder) {
    auto data = overlappingSkin();
    Skin skin;
    ASSERT_TRUE(skin.load(data.data(), data.size()));
    EXPECT_EQ(skin.width, kW);
    EXPECT_EQ(skin.height, kH);
    EXPECT_EQ(skin.palette[3 * 40 + 1], 255 - 40);
    EXPECT_EQ(skin.background[kW * 2 + 5], 16 + 2 * kW + 5);
    ASSERT_EQ(skin.elementCount, 2);
    const SkinElement& e = skin.elements[1];
    EXPECT_EQ(e.left, 3);
    EXPECT_EQ(e.bottom, 2);
    EXPECT_EQ(e.right, 6);
    EXPECT_EQ(e.top, 4);
    EXPECT_EQ(e.state, 0);
    EXPECT_EQ(e.released[11], 180 + 11);
    EXPECT_EQ(e.pressed[0], 200);
    EXPECT_EQ(skin.colourTable[12345], testTableEntry(12345));
}

TEST(Skin, ComposeDrawsLaterElementsOnTopAndFollowsState) {
    auto data = overlappingSkin();
    Skin skin;
    ASSERT_TRUE(skin.load(data.data(), data.size()));
    std::vector<uint8_t> picture(kW * kH);
    auto at = [&](int column, int row) { return picture[row * kW + column]; };

    skin.compose(picture.data());
    EXPECT_EQ(at(0, 0), 16);                 // background
    EXPECT_EQ(at(7, 5), 16 + 5 * kW + 7);    // background, top right
    EXPECT_EQ(at(1, 1), 100);                // element 0, released, bottom left
    EXPECT_EQ(at(2, 3), 100 + 2 * 4 + 1);    // element 0 only
    EXPECT_EQ(at(3, 2), 180);                // overlap: element 1 on top
    EXPECT_EQ(at(6, 4), 180 + 2 * 4 + 3);    // element 1, top right

    skin.setElementState(0, 1);
    EXPECT_EQ(skin.elementState(0), 1);
    skin.compose(picture.data());
    EXPECT_EQ(at(1, 1), 140);
    EXPECT_EQ(at(3, 2), 180);  // still covered by element 1, released

    skin.setElementState(1, 7);  // any non-zero value is pressed
    EXPECT_EQ(skin.elementState(1), 1);
    skin.compose(picture.data());
    EXPECT_EQ(at(3, 2), 200);
    skin.setElementState(1, 0);
    EXPECT_EQ(skin.elementState(1), 0);
    // Indices that name no element are ignored.
    skin.setElementState(2, 1);
    skin.setElementState(-1, 1);
    EXPECT_EQ(skin.elementState(2), 0);
}

TEST(Skin, HitTestHonoursMaskAndIndexOrder) {
    auto data = overlappingSkin();
    Skin skin;
    ASSERT_TRUE(skin.load(data.data(), data.size()));
    struct Case { int x, row, expected; };
    for (const Case& c : std::vector<Case>{
             {1, 1, -1},  // inside element 0 but its mask is transparent there
             {2, 1, 0},   {4, 3, 0},   // element 0
             {3, 2, 0},   {4, 3, 0},   // overlap: the lower index wins
             {5, 2, 1},   {6, 4, 1},   {3, 4, 1},
             {0, 0, -1},  {7, 5, -1},  {5, 1, -1}, {0, 2, -1}, {-1, 2, -1}, {2, 9, -1}}) {
        EXPECT_EQ(skin.hitTest(c.x, c.row), c.expected) << c.x << "," << c.row;
    }
    auto bare = buildSkin({});
    Skin empty;
    ASSERT_TRUE(empty.load(bare.data(), bare.size()));
    EXPECT_EQ(empty.hitTest(3, 3), -1);
    EXPECT_EQ(Skin().hitTest(0, 0), -1);
}

TEST(Skin, BlendAtFullAndZeroAlpha) {
    auto data = buildSkin({});
    Skin skin;
    ASSERT_TRUE(skin.load(data.data(), data.size()));
    std::vector<uint8_t> picture(kW * kH);
    skin.compose(picture.data());
    const std::vector<uint8_t> before = picture;

    // A 2 x 2 picture at column 3, row 1: bottom row opaque, top row transparent.
    const uint8_t pixels[16] = {
        10, 200, 255, 255,  40, 80, 120, 255,   // row 0 (bottom)
        255, 255, 255, 0,   0, 0, 0, 0,         // row 1
    };
    skin.blend(picture.data(), pixels, kW, 3, 1, 2, 2);

    auto opaque = [&](int b, int g, int r) {
        return testTableEntry(size_t((255 * b) >> 11) * 1024 + ((255 * g) >> 11) * 32 + ((255 * r) >> 11));
    };
    auto underneath = [&](uint8_t q) {
        const uint8_t* p = skin.palette + 3 * q;
        return testTableEntry(size_t((255 * p[0]) >> 11) * 1024 + ((255 * p[1]) >> 11) * 32 +
                              ((255 * p[2]) >> 11));
    };
    EXPECT_EQ(picture[1 * kW + 3], opaque(10, 200, 255));
    EXPECT_EQ(picture[1 * kW + 4], opaque(40, 80, 120));
    EXPECT_EQ(picture[2 * kW + 3], underneath(before[2 * kW + 3]));
    EXPECT_EQ(picture[2 * kW + 4], underneath(before[2 * kW + 4]));
    EXPECT_NE(picture[2 * kW + 3], before[2 * kW + 3]);  // a table round trip, not a no-op
    // Nothing outside the picture's rectangle changes.
    for (int row = 0; row < kH; ++row)
        for (int column = 0; column < kW; ++column)
            if (!(row >= 1 && row <= 2 && column >= 3 && column <= 4)) {
                EXPECT_EQ(picture[row * kW + column], before[row * kW + column]);
            }
}

TEST(Skin, RefusesDamagedOrShortData) {
    const auto good = overlappingSkin();
    Skin skin;
    ASSERT_TRUE(skin.load(good.data(), good.size()));
    // Every cut at or around a field boundary is refused and leaves the skin empty.
    const size_t element0 = 770 + kW * kH + 1;
    const size_t element1 = element0 + 4 + 3 * 12;
    const size_t table = element1 + 4 + 3 * 12;
    for (size_t cut : {size_t(0), size_t(1), size_t(2), size_t(769), size_t(770), element0 - 1, element0,
                       element0 + 3, element0 + 4 + 11, element1 - 1, element1 + 2, table - 1, table,
                       good.size() - 1}) {
        EXPECT_FALSE(skin.load(good.data(), cut)) << "cut at " << cut;
        EXPECT_EQ(skin.width, 0);
        EXPECT_TRUE(skin.background.empty());
        EXPECT_TRUE(skin.elements.empty());
    }
    EXPECT_FALSE(skin.load(nullptr, 0));

    struct Damage { size_t offset; uint8_t value; const char* what; };
    for (const Damage& d : std::vector<Damage>{
             {0, 0, "zero width"},
             {1, 0, "zero height"},
             {element0 + 2, 8, "right edge past the picture"},
             {element0 + 3, 6, "top edge past the picture"},
             {element0 + 0, 5, "left after right"},
             {element1 + 1, 5, "bottom above top"},
             {770 + kW * kH, 3, "more elements than the data holds"}}) {
        auto bad = good;
        bad[d.offset] = d.value;
        EXPECT_FALSE(skin.load(bad.data(), bad.size())) << d.what;
    }
    // Bytes after the colour table are not part of the skin and do no harm.
    auto longer = good;
    longer.push_back(1);
    EXPECT_TRUE(skin.load(longer.data(), longer.size()));
}

TEST(Skin, ScreenBitmapPaletteAndSize) {
    auto data = buildSkin({});
    Skin skin;
    ASSERT_TRUE(skin.load(data.data(), data.size()));
    ScreenBitmap bitmap = createScreenBitmap(skin.width, skin.height, skin.palette);
    EXPECT_EQ(bitmap.pixels.size(), size_t(kW * kH));
    struct Expect { int index, red, green, blue; };
    for (const Expect& e : std::vector<Expect>{{0, 0, 0, 0},       {1, 255, 192, 0}, {2, 255, 255, 255},
                                               {3, 63, 255, 192},  {4, 0, 0, 0},     {15, 0, 0, 0},
                                               {16, 8, 239, 16},   {255, 127, 0, 255}}) {
        const ScreenColour& c = bitmap.palette[e.index];
        EXPECT_EQ(c.red, e.red) << e.index;
        EXPECT_EQ(c.green, e.green) << e.index;
        EXPECT_EQ(c.blue, e.blue) << e.index;
        EXPECT_EQ(c.reserved, 0);
    }
}

struct Rect { int left, bottom, right, top; };

TEST(Skin, BuiltInMainSkinKeepsItsLayout) {
    const Resource data = findResource(kMainSkinResource);
    Skin skin;
    ASSERT_TRUE(skin.load(data.data, data.size));
    ASSERT_EQ(skin.width, 240);
    ASSERT_EQ(skin.height, 240);
    ASSERT_EQ(skin.elementCount, 5);
    const Rect expected[5] = {{110, 16, 139, 46}, {9, 17, 38, 47}, {59, 17, 88, 47},
                              {173, 21, 216, 65}, {24, 63, 157, 71}};
    for (int i = 0; i < 5; ++i) {
        const SkinElement& e = skin.elements[i];
        EXPECT_EQ(e.left, expected[i].left) << i;
        EXPECT_EQ(e.bottom, expected[i].bottom) << i;
        EXPECT_EQ(e.right, expected[i].right) << i;
        EXPECT_EQ(e.top, expected[i].top) << i;
        const int cx = (e.left + e.right) / 2, cy = (e.bottom + e.top) / 2;
        if (i < 4) {
            // Round buttons: the centre hits, the corners of the rectangle do not.
            EXPECT_EQ(skin.hitTest(cx, cy), i);
            EXPECT_EQ(skin.hitTest(e.left, e.bottom), -1);
            EXPECT_EQ(skin.hitTest(e.right, e.top), -1);
            EXPECT_NE(e.released, e.pressed) << i;
        } else {
            EXPECT_EQ(std::set<uint8_t>(e.hitMask.begin(), e.hitMask.end()), std::set<uint8_t>{0});
            EXPECT_NE(e.released, e.pressed);  // the released picture is the slider track
        }
    }
    // Only indices 16 to 254 are used, so the display's own colours 0 to 15 never show up
    // in the artwork.
    auto inRange = [](const std::vector<uint8_t>& v) {
        return std::all_of(v.begin(), v.end(), [](uint8_t i) { return i >= 16 && i <= 254; });
    };
    EXPECT_TRUE(inRange(skin.background));
    EXPECT_TRUE(inRange(skin.colourTable));
    for (const SkinElement& e : skin.elements) EXPECT_TRUE(inRange(e.released) && inRange(e.pressed));
}

TEST(Skin, BuiltInVolumeSkinAndKnob) {
    const Resource volume = findResource(kVolumeSkinResource);
    Skin skin;
    ASSERT_TRUE(skin.load(volume.data, volume.size));
    EXPECT_EQ(skin.width, 192);
    EXPECT_EQ(skin.height, 40);
    EXPECT_EQ(skin.elementCount, 0);

    const Resource knob = findResource(kKnobResource);
    ASSERT_NE(knobPixels(knob.data, knob.size), nullptr);
    EXPECT_EQ(knob.data[2], 2);                               // uncompressed true colour
    EXPECT_EQ(knob.data[12] | knob.data[13] << 8, 16);        // width 16
    EXPECT_EQ(knob.data[14] | knob.data[15] << 8, 16);        // height 16
    EXPECT_EQ(knob.data[16], 32);                              // bits per pixel
    EXPECT_EQ(knob.data[17], 8);                               // 8 alpha bits, origin bottom left
    ASSERT_EQ(knob.size, 18u + 1024u + 26u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(knob.data) + knob.size - 18), "TRUEVISION-XFILE.");
    const uint8_t* px = knobPixels(knob.data, knob.size);
    EXPECT_EQ(px[3], 0);                      // corner transparent
    EXPECT_EQ(px[4 * (8 * 16 + 8) + 3], 255); // centre opaque
    EXPECT_EQ(knobPixels(knob.data, 18 + 1023), nullptr);
    EXPECT_EQ(findResource(999).data, nullptr);
}

}  // namespace
}  // namespace quorvia
