/*
 * Parses a skin block into owned pictures, composes them into one 8-bit picture, finds the element
 * under a point and blends pictures with alpha on top. Loading takes the fields in file order
 * through a bounds-checked reader and fills the members only after the last slice has been
 * obtained. Composing picks each element's picture by its state, so a changed state shows at the
 * next compose.
 */
#include "app/display/skin.h"

#include <cstring>

namespace quorvia {
namespace {

// Hands out consecutive slices of a byte block and refuses any that would run past it.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    const uint8_t* take(size_t count) {
        // Comparing with the remainder avoids the overflow that pos_ + count could have; pos_
        // never passes size_, so the subtraction cannot wrap.
        if (count > size_ - pos_) return nullptr;
        const uint8_t* p = data_ + pos_;
        pos_ += count;
        return p;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

std::vector<uint8_t> copyOf(const uint8_t* p, size_t count) { return {p, p + count}; }

}  // namespace

void Skin::clear() {
    width = height = 0;
    std::memset(palette, 0, sizeof(palette));
    background.clear();
    elementCount = 0;
    elements.clear();
    colourTable.clear();
}

bool Skin::load(const uint8_t* data, size_t size) {
    // Clearing first means that a refused block also drops the skin loaded before it.
    clear();
    if (!data) return false;
    ByteReader in(data, size);
    const uint8_t* header = in.take(2 + kSkinPaletteBytes);
    if (!header || header[0] == 0 || header[1] == 0) return false;
    const uint8_t w = header[0];
    const uint8_t h = header[1];
    const uint8_t* pixels = in.take(size_t{w} * h);
    // A refused slice does not advance the reader, so a one-byte read could still succeed after
    // it; testing pixels first rules that out.
    const uint8_t* count = pixels ? in.take(1) : nullptr;
    if (!count) return false;

    std::vector<SkinElement> loaded(*count);
    for (SkinElement& element : loaded) {
        const uint8_t* bounds = in.take(4);
        if (!bounds) return false;
        element.left = bounds[0];
        element.bottom = bounds[1];
        element.right = bounds[2];
        element.top = bounds[3];
        // These checks keep width() and height() at 1 or more and hold the copies in compose()
        // within the picture.
        if (element.left > element.right || element.right >= w || element.bottom > element.top ||
            element.top >= h)
            return false;
        const size_t area = static_cast<size_t>(element.width()) * element.height();
        const uint8_t* released = in.take(area);
        const uint8_t* pressed = in.take(area);
        const uint8_t* mask = in.take(area);
        if (!released || !pressed || !mask) return false;
        element.released = copyOf(released, area);
        element.pressed = copyOf(pressed, area);
        element.hitMask = copyOf(mask, area);
    }
    const uint8_t* table = in.take(kSkinColourTableSize);
    if (!table) return false;

    // No check follows from here on, so a refused block never leaves a partly filled skin.
    width = w;
    height = h;
    std::memcpy(palette, header + 2, kSkinPaletteBytes);
    background = copyOf(pixels, size_t{w} * h);
    elementCount = *count;
    elements = std::move(loaded);
    colourTable = copyOf(table, kSkinColourTableSize);
    return true;
}

void Skin::compose(uint8_t* destination) const {
    // Without a loaded skin the destination stays untouched.
    if (background.empty()) return;
    std::memcpy(destination, background.data(), background.size());
    for (const SkinElement& element : elements) {
        const std::vector<uint8_t>& picture = element.state ? element.pressed : element.released;
        const int w = element.width();
        for (int r = 0; r < element.height(); ++r)
            std::memcpy(destination + (element.bottom + r) * width + element.left,
                        picture.data() + r * w, static_cast<size_t>(w));
    }
}

int Skin::hitTest(int x, int row) const {
    for (int i = 0; i < static_cast<int>(elements.size()); ++i) {
        const SkinElement& e = elements[i];
        if (x < e.left || x > e.right || row < e.bottom || row > e.top) continue;
        // The mask has one byte per element pixel, so its index counts from the element's own
        // bottom-left corner.
        if (e.hitMask[(row - e.bottom) * e.width() + (x - e.left)] == kHitMaskHit) return i;
    }
    return -1;
}

int Skin::elementState(int index) const {
    if (index < 0 || index >= static_cast<int>(elements.size())) return 0;
    return elements[index].state ? 1 : 0;
}

void Skin::setElementState(int index, int value) {
    if (index < 0 || index >= static_cast<int>(elements.size())) return;
    elements[index].state = static_cast<uint8_t>(value);
}

void Skin::blend(uint8_t* destination, const uint8_t* picture, int stride, int x, int row,
                 int pictureWidth, int pictureHeight) const {
    // An empty table means that no skin is loaded, and colourIndex() would read outside it.
    if (colourTable.empty()) return;
    for (int i = 0; i < pictureHeight; ++i) {
        for (int j = 0; j < pictureWidth; ++j) {
            const uint8_t* p = picture + 4 * (i * pictureWidth + j);
            const int a = p[3];
            uint8_t& q = destination[stride * (row + i) + x + j];
            const uint8_t* under = palette + 3 * q;
            // The weights add up to 255 and 255 * 255 >> 11 is 31, so each channel fits the
            // table's 5 bits. Alpha 128 with 200 over 100 gives 38300 >> 11 = 18.
            const int b = (a * p[0] + (255 - a) * under[0]) >> 11;
            const int g = (a * p[1] + (255 - a) * under[1]) >> 11;
            const int r = (a * p[2] + (255 - a) * under[2]) >> 11;
            q = colourIndex(b, g, r);
        }
    }
}

}  // namespace quorvia
