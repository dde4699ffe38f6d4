// UTF-8 text as codes of the built-in code page 437 font.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quorvia {

// The glyph drawn for a character the font has no glyph for: a small square.
inline constexpr uint8_t kMissingGlyph = 0xFE;

// One glyph code per character: the font's own glyph where it has one, kMissingGlyph for
// the others (and for malformed UTF-8), a space for control characters.
std::string glyphText(std::string_view utf8);

}  // namespace quorvia
