/*
 * Builds the whole BMP in memory in file order: the two headers, the palette, then the pixel rows.
 * Numbers go through put16 and put32, low byte first.
 */
#include "app/display/bmp_writer.h"

namespace quorvia {
namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

}  // namespace

std::vector<uint8_t> encodeBmp(const ScreenBitmap& bitmap) {
    const uint32_t width = static_cast<uint32_t>(bitmap.width);
    const uint32_t height = static_cast<uint32_t>(bitmap.height);
    // A width of 5 gives a stride of 8, so each row ends in three zero bytes.
    const uint32_t stride = (width + 3) & ~3u;  // rows are padded to 4 bytes
    // 14 + 40 + 1024 = 1078 bytes, which is also the offset of the first pixel; the palette must
    // therefore hold exactly 256 entries.
    const uint32_t headerSize = 14 + 40 + 256 * 4;
    const uint32_t imageSize = stride * height;
    std::vector<uint8_t> out;
    out.reserve(headerSize + imageSize);
    out.push_back('B');
    out.push_back('M');
    put32(out, headerSize + imageSize);
    put32(out, 0);
    put32(out, headerSize);
    put32(out, 40);
    put32(out, width);
    put32(out, height);  // positive: rows bottom-up, as the picture keeps them
    put16(out, 1);
    put16(out, 8);
    put32(out, 0);  // BI_RGB
    put32(out, imageSize);
    put32(out, 2835);  // 72 dpi
    put32(out, 2835);
    put32(out, 256);
    put32(out, 0);
    for (const ScreenColour& c : bitmap.palette) {
        out.push_back(c.blue);
        out.push_back(c.green);
        out.push_back(c.red);
        // The fourth byte of a palette entry is reserved and stays zero.
        out.push_back(0);
    }
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* line = bitmap.pixels.data() + static_cast<size_t>(row) * width;
        out.insert(out.end(), line, line + width);
        out.insert(out.end(), stride - width, 0);
    }
    return out;
}

}  // namespace quorvia
