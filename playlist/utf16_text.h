// Conversion between the UTF-8 paths of the file system and the UTF-16 texts of the
// playlist file.
#pragma once

#include <string>
#include <string_view>

namespace quorvia {

// UTF-8 to UTF-16, surrogate pairs for code points above U+FFFF. A Linux file name may
// hold bytes that are not UTF-8; each such byte b (0x80..0xFF) becomes the unpaired unit
// 0xDC00 + b, so that such a name survives the trip through a playlist file unchanged.
std::u16string utf8ToUtf16(std::string_view text);

// UTF-16 to UTF-8. Unpaired units 0xDC80..0xDCFF give back the byte they stand for; any
// other unpaired surrogate becomes U+FFFD.
std::string utf16ToUtf8(std::u16string_view text);

// Number of UTF-16 units that utf8ToUtf16 makes of the text.
size_t utf16Length(std::string_view text);

}  // namespace quorvia
