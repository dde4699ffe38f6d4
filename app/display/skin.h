// Skins: 8-bit palette pictures with pressable elements and a colour table that maps
// 15-bit colours back to palette indices, so that pictures with transparency can be
// blended onto them.
//
// Byte layout of a skin (all fields single bytes):
//   width W (1..255), height H (1..255), 256 palette entries of blue, green, red,
//   W x H background indices (rows bottom-up, no padding), element count N,
//   N elements: left, bottom, right, top (inclusive, rows counted from the bottom), then
//     released picture, pressed picture and hit mask of w x h bytes each (rows bottom-up),
//   32768 colour table entries, indexed by blue x 1024 + green x 32 + red (5 bits each).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvia {

inline constexpr size_t kSkinPaletteBytes = 768;
inline constexpr size_t kSkinColourTableSize = 32768;
inline constexpr uint8_t kHitMaskHit = 255;

struct SkinElement {
    uint8_t left = 0;
    uint8_t bottom = 0;
    uint8_t right = 0;
    uint8_t top = 0;
    uint8_t state = 0;  // 0 released, non-zero pressed
    std::vector<uint8_t> released;
    std::vector<uint8_t> pressed;
    std::vector<uint8_t> hitMask;

    int width() const { return right - left + 1; }
    int height() const { return top - bottom + 1; }
};

class Skin {
public:
    // Reads a skin from a byte block into owned copies; every element starts released.
    // A block that is shorter than its fields say, has a zero size or an element outside
    // the picture is refused: the skin is left empty and the result is false.
    bool load(const uint8_t* data, size_t size);
    void clear();

    // The whole picture (background, then each element's current picture in index order,
    // later ones on top) into W x H bytes.
    void compose(uint8_t* destination) const;
    // The first element whose rectangle holds (x, row) and whose hit mask is 255 there,
    // or -1. x counts from the left, row from the bottom.
    int hitTest(int x, int row) const;
    int elementState(int index) const;
    void setElementState(int index, int value);

    // Blends a width x height picture of blue, green, red, alpha pixels (rows bottom-up)
    // onto the 8-bit destination of the given stride, its bottom-left pixel at column x,
    // row `row` from the bottom. Each result goes through the colour table. It does not
    // clip: callers keep the picture inside the destination.
    void blend(uint8_t* destination, const uint8_t* picture, int stride, int x, int row,
               int pictureWidth, int pictureHeight) const;
    // The palette index nearest to a colour given as 5-bit blue, green and red.
    uint8_t colourIndex(int blue5, int green5, int red5) const {
        return colourTable[blue5 * 1024 + green5 * 32 + red5];
    }

    uint8_t width = 0;
    uint8_t height = 0;
    uint8_t palette[kSkinPaletteBytes] = {};
    std::vector<uint8_t> background;
    uint8_t elementCount = 0;
    std::vector<SkinElement> elements;
    std::vector<uint8_t> colourTable;
};

}  // namespace quorvia
