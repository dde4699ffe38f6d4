/*
 * Makes a desktop entry that starts the program at a given path. The path is first checked and
 * quoted as an Exec argument, then the template is copied line by line with its first Exec line
 * exchanged. A path that cannot be quoted ends the work before any copying.
 */
#include "app/desktop/desktop_entry.h"

#include <cstdint>

namespace quorvia {

namespace {

bool isValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        auto c = static_cast<uint8_t>(s[i]);
        // The top bits of the lead byte give the length; a stray continuation byte gives 0 and is
        // refused.
        size_t length = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (length == 0 || i + length > s.size()) return false;
        // Keeps the payload bits of the lead byte: for C3 A9 the mask is 1F, leaving 3, and the
        // loop makes (3 << 6) | 29 hex = E9.
        uint32_t code = length == 1 ? c : c & (0x7F >> length);
        for (size_t k = 1; k < length; ++k) {
            auto d = static_cast<uint8_t>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            code = (code << 6) | (d & 0x3F);
        }
        // Refuses characters written longer than needed: C0 80 decodes to 0, below the 80 hex that
        // two bytes must reach.
        static constexpr uint32_t kSmallest[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace

std::optional<std::string> quoteExecProgram(std::string_view path) {
    if (path.empty() || path.front() != '/' || !isValidUtf8(path)) return std::nullopt;
    // First the Exec key's own quoting ...
    std::string quoted = "\"";
    for (char c : path) {
        auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\n' && c != '\t' && c != '\r') || u == 0x7F) return std::nullopt;
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // ... then the escaping of every string value of the key file.
    std::string escaped;
    // Runs over the finished quoting, so the backslashes added there are doubled too: $ becomes \$
    // and then \\$, and one backslash in the path ends as four.
    for (char c : quoted) {
        switch (c) {
        case '\\': escaped += "\\\\"; break;
        case '\n': escaped += "\\n"; break;
        case '\t': escaped += "\\t"; break;
        case '\r': escaped += "\\r"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

std::optional<std::string> desktopEntryForProgram(std::string_view entryText, std::string_view programPath) {
    std::optional<std::string> program = quoteExecProgram(programPath);
    if (!program) return std::nullopt;
    std::string out;
    bool replaced = false;
    size_t start = 0;
    while (start < entryText.size()) {
        size_t end = entryText.find('\n', start);
        size_t next = end == std::string_view::npos ? entryText.size() : end + 1;
        std::string_view line = entryText.substr(start, next - start);
        // Matches at the start of a line only, so TryExec= is copied unchanged, as are later Exec
        // lines.
        if (!replaced && line.starts_with("Exec=")) {
            out += "Exec=" + *program + " %f\n";
            replaced = true;
        } else {
            out += line;
        }
        start = next;
    }
    if (!replaced) return std::nullopt;
    return out;
}

}  // namespace quorvia
