/*
 * Decodes 8-bit text to UTF-8 and makes doubtful UTF-8 fit to show. Names go whole and messages
 * line by line through appendDecoded, which gets each code point from decodeByte and its bytes
 * from appendUtf8. displayableUtf8 pairs nextUtf8 with appendUtf8 instead, so malformed input
 * comes out well formed. cp437ByteFor searches the decoding table backwards.
 */
#include "module/text_encoding.h"

#include <algorithm>
#include <array>

namespace quorvia {
namespace {

// Bytes 128..255 of code page 437.
constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// One line of bytes decoded, control bytes as spaces, trailing spaces dropped.
void appendDecoded(std::string& out, std::string_view bytes, TextEncoding encoding) {
    const size_t start = out.size();
    // `out` may already hold earlier lines of a message, so trimming a blank line stops at this
    // line's start.
    size_t kept = start;  // the end of the text before any trailing spaces
    for (char b : bytes) {
        const char32_t c = decodeByte(static_cast<uint8_t>(b), encoding);
        // Neither case moves `kept`, so trailing control bytes vanish along with spaces. In a
        // message this also drops the '\r' of a "\r\n" line end.
        if (c == 0 || c == U' ') {
            out += ' ';
            continue;
        }
        appendUtf8(out, c);
        kept = out.size();
    }
    out.resize(kept);
}

}  // namespace

const char* textEncodingName(TextEncoding encoding) {
    return encoding == TextEncoding::Latin1 ? "Latin-1" : "CP437";
}

char32_t decodeByte(uint8_t byte, TextEncoding encoding) {
    if (byte < 32 || byte == 127) return 0;
    if (byte < 128) return byte;
    // Latin-1 bytes from 160 up equal their code points: 0xE9 is U+00E9 here, but U+0398 through
    // the table below.
    if (encoding == TextEncoding::Latin1) return byte < 160 ? 0 : byte;
    return kCp437High[byte - 128];
}

std::string decodeName(const char* field, size_t length, TextEncoding encoding) {
    // Without a NUL, find returns the field's end, so a name that fills the field needs no
    // terminator.
    const char* end = std::find(field, field + length, '\0');
    std::string out;
    appendDecoded(out, std::string_view(field, static_cast<size_t>(end - field)), encoding);
    return out;
}

std::string decodeMessage(std::string_view bytes, TextEncoding encoding) {
    std::string out;
    size_t from = 0;
    while (from <= bytes.size()) {
        size_t end = bytes.find('\n', from);
        if (end == std::string_view::npos) end = bytes.size();
        appendDecoded(out, bytes.substr(from, end - from), encoding);
        if (end == bytes.size()) break;
        out += '\n';
        // `end` is below the size here, so `from` never passes the size and substr stays in range;
        // the loop leaves through the break.
        from = end + 1;
    }
    return out;
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        // U+2591 becomes E2 96 91: the top 4 bits, then two groups of 6.
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t nextUtf8(std::string_view text, size_t& pos) {
    // `pos` must be below text.size(); callers check this first.
    const auto lead = static_cast<uint8_t>(text[pos]);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    // The number of bytes that must follow. 0x80..0xC1 are continuation bytes or leads of
    // over-long forms, and 0xF5 and up would pass U+10FFFF.
    const int more = lead < 0xC2 ? -1 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : lead < 0xF5 ? 3 : -1;
    // A lead byte that starts nothing, or a sequence cut off by the end of the text.
    if (more < 0 || static_cast<size_t>(more) >= text.size() - pos) {
        ++pos;
        return 0xFFFD;
    }
    // Keeps the lead's payload bits: 5, 4 or 3 of them for 1, 2 or 3 following bytes.
    char32_t c = lead & (0x3F >> more);
    for (int k = 1; k <= more; ++k) {
        const auto b = static_cast<uint8_t>(text[pos + static_cast<size_t>(k)]);
        if ((b & 0xC0) != 0x80) {
            // Only the lead is skipped, so the byte that broke the sequence is read afresh: E2 41
            // gives U+FFFD, then 'A'.
            ++pos;
            return 0xFFFD;
        }
        c = (c << 6) | (b & 0x3F);
    }
    // Over-long forms, surrogates and values past U+10FFFF are malformed too.
    static constexpr char32_t kSmallest[4] = {0, 0x80, 0x800, 0x10000};
    // E0 80 80 yields 0, below the 0x800 a three-byte form needs; ED A0 80 yields the surrogate
    // 0xD800.
    if (c < kSmallest[more] || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF) {
        ++pos;
        return 0xFFFD;
    }
    pos += static_cast<size_t>(more) + 1;
    return c;
}

std::string displayableUtf8(std::string_view bytes) {
    std::string out;
    // A first guess only: one malformed byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    size_t pos = 0;
    while (pos < bytes.size()) {
        const char32_t c = nextUtf8(bytes, pos);
        appendUtf8(out, c < 32 || (c >= 127 && c < 160) ? U' ' : c);
    }
    return out;
}

int cp437ByteFor(char32_t c) {
    if (c >= 32 && c < 127) return static_cast<int>(c);
    // The table's smallest entry is 0x00A0, so what is left below it is control characters.
    if (c < 0xA0) return -1;
    for (int k = 0; k < 128; ++k)
        if (kCp437High[k] == c) return 128 + k;
    return -1;
}

}  // namespace quorvia
