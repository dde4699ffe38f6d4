/*
 * Converts between UTF-8 and UTF-16 so that bytes which are not valid UTF-8 can be restored. Text
 * is decoded one sequence at a time; where decoding fails, a single byte is turned into an
 * unpaired low surrogate and decoding resumes at the following byte. The way back recognises those
 * units and emits the raw byte. The length function walks the text by the same steps without
 * building a string, so the two must change together.
 */
#include "playlist/utf16_text.h"

#include <cstdint>

namespace quorvia {
namespace {

// Decodes one well-formed UTF-8 sequence at text[i]; returns its length (0 when the bytes
// there are not well-formed UTF-8) and the code point.
size_t decodeUtf8(std::string_view text, size_t i, char32_t& codePoint) {
    auto byte = [&](size_t k) { return static_cast<uint8_t>(text[k]); };
    uint8_t b0 = byte(i);
    if (b0 < 0x80) {
        codePoint = b0;
        return 1;
    }
    size_t length;
    uint8_t low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        codePoint = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        codePoint = b0 & 0x0F;
        if (b0 == 0xE0) low = 0xA0;        // no overlong forms
        if (b0 == 0xED) high = 0x9F;       // no encoded surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        codePoint = b0 & 0x07;
        if (b0 == 0xF0) low = 0x90;        // no overlong forms
        if (b0 == 0xF4) high = 0x8F;       // nothing above U+10FFFF
    } else {
        return 0;
    }
    // The caller keeps i below text.size(), so the subtraction cannot wrap. A sequence cut off by
    // the end of the text counts as malformed.
    if (text.size() - i < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        uint8_t b = byte(i + k);
        // Only the second byte has a narrowed range; later ones may be anything from 0x80 to 0xBF.
        uint8_t lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
        if (b < lo || b > hi) return 0;
        // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
        codePoint = (codePoint << 6) | (b & 0x3F);
    }
    return length;
}

void appendUtf8(std::string& out, char32_t cp) {
    auto put = [&](unsigned v) { out.push_back(static_cast<char>(v)); };
    if (cp < 0x80) {
        put(cp);
    } else if (cp < 0x800) {
        put(0xC0 | (cp >> 6));
        put(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        put(0xE0 | (cp >> 12));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    } else {
        put(0xF0 | (cp >> 18));
        put(0x80 | ((cp >> 12) & 0x3F));
        put(0x80 | ((cp >> 6) & 0x3F));
        put(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::u16string utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // A sequence never yields more units than it has bytes, so this reservation is enough.
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        size_t n = decodeUtf8(text, i, cp);
        if (n == 0) {
            // A byte that does not start well-formed UTF-8 here: keep it as an escape.
            out.push_back(static_cast<char16_t>(0xDC00 + static_cast<uint8_t>(text[i])));
            i += 1;
        } else if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600 here; its upper ten bits, 0x3D, give 0xD83D and its lower ten,
            // 0x200, give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
            i += n;
        } else {
            out.push_back(static_cast<char16_t>(cp));
            i += n;
        }
    }
    return out;
}

std::string utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t u = text[i];
        // Pairs are tested first, because the low half of a real pair can lie in 0xDC80..0xDCFF
        // and would otherwise be taken for an escaped byte. No escape is lost to this: utf8ToUtf16
        // writes a high surrogate only together with its low half.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(text[i + 1]) - 0xDC00);
            appendUtf8(out, cp);
            ++i;
        } else if (u >= 0xDC80 && u <= 0xDCFF) {
            out.push_back(static_cast<char>(u - 0xDC00));  // an escaped non-UTF-8 byte
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

size_t utf16Length(std::string_view text) {
    size_t units = 0;
    size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        size_t n = decodeUtf8(text, i, cp);
        units += (n != 0 && cp >= 0x10000) ? 2 : 1;
        // A malformed byte counts as one unit and advances by one, which also keeps the loop from
        // stalling.
        i += n ? n : 1;
    }
    return units;
}

}  // namespace quorvia
