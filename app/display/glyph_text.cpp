/*
 * Decodes UTF-8 with a cursor that nextUtf8 advances, so each character gives exactly one byte and
 * the result's size is its width in glyphs.
 */
#include "app/display/glyph_text.h"

#include "module/text_encoding.h"

namespace quorvia {

std::string glyphText(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    size_t pos = 0;
    while (pos < utf8.size()) {
        const char32_t c = nextUtf8(utf8, pos);
        if (c < 32 || (c >= 127 && c < 160)) {
            out += ' ';
            continue;
        }
        const int code = cp437ByteFor(c);
        out += static_cast<char>(code >= 0 ? code : kMissingGlyph);
    }
    return out;
}

}  // namespace quorvia
