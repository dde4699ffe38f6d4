// Encodes an 8-bit screen picture as a Windows BMP file with its 256-colour palette.
#pragma once

#include <cstdint>
#include <vector>

#include "app/display/screen_bitmap.h"

namespace quorvia {

std::vector<uint8_t> encodeBmp(const ScreenBitmap& bitmap);

}  // namespace quorvia
