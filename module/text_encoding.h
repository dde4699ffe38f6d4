// Module texts as their trackers wrote them: 8-bit text in the code page of the machine
// the tracker ran on, decoded to UTF-8 in one place.
//
//     std::string title = decodeName(module.title, 32, TextEncoding::Cp437);
//
// Names stop at the first NUL or at the field's length, whichever comes first; control
// bytes (and NULs inside a message) become spaces, so that no control character reaches a
// window, a terminal or the session bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quorvia {

enum class TextEncoding : uint8_t {
    Cp437,   // IBM PC code page 437: the DOS trackers
    Latin1,  // ISO 8859-1: the Amiga
};

// "CP437" or "Latin-1".
const char* textEncodingName(TextEncoding encoding);

// The Unicode character of one byte; 0 for a control byte (0..31, 127, and 128..159 in
// Latin-1), which has no character to show.
char32_t decodeByte(uint8_t byte, TextEncoding encoding);

// A name field of at most `length` bytes: up to the first NUL, control bytes as spaces,
// trailing spaces dropped.
std::string decodeName(const char* field, size_t length, TextEncoding encoding);

// A song message whose lines end in '\n': line ends kept, every other control byte a
// space, trailing spaces of each line dropped.
std::string decodeMessage(std::string_view bytes, TextEncoding encoding);

// Appends the UTF-8 form of a character.
void appendUtf8(std::string& out, char32_t c);

// Reads one UTF-8 character at `pos` and moves past it; a malformed sequence reads as
// U+FFFD and moves one byte on.
char32_t nextUtf8(std::string_view text, size_t& pos);

// Text of unknown bytes (a file name) made fit to show: malformed UTF-8 as U+FFFD and
// control characters as spaces.
std::string displayableUtf8(std::string_view bytes);

// The code page 437 byte that shows a character, or -1 when the code page has none.
// Printable ASCII maps to itself.
int cp437ByteFor(char32_t c);

}  // namespace quorvia
