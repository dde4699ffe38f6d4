#include "playlist/playlist_path.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace quorvia {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%41" and the like decoded; nullopt for a broken escape or an encoded zero byte.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexDigit(text[i + 1]), low = hexDigit(text[i + 2]);
        if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
    return true;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> entryLocation(std::string_view line,
                                                                 std::string_view baseDirectory) {
    if (line.empty() || line.find('\0') != std::string_view::npos) return std::nullopt;
    std::string path;
    if (startsWithNoCase(line, "file://")) {
        std::string_view rest = line.substr(7);
        // "file://host/path": only the local host ("" or "localhost") names a file here.
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return std::nullopt;
        std::optional<std::string> decoded = percentDecoded(rest.substr(slash));
        if (!decoded) return std::nullopt;
        path = *decoded;
    } else {
        // Another scheme ("http://", "smb://") is no local file.
        const size_t colon = line.find("://");
        if (colon != std::string_view::npos && colon > 0 &&
            std::all_of(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(colon),
                        [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.'; }))
            return std::nullopt;
        path = std::string(line);
        if (path.find('/') == std::string::npos) std::replace(path.begin(), path.end(), '\\', '/');
    }
    if (path.empty() || path.back() == '/') return std::nullopt;
    std::filesystem::path full = path.front() == '/' ? std::filesystem::path(path)
                                                     : std::filesystem::path(std::string(baseDirectory)) / path;
    full = full.lexically_normal();
    const std::string name = full.filename().string();
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    std::string directory = full.parent_path().string();
    while (!directory.empty() && directory.back() == '/') directory.pop_back();
    return std::make_pair(directory, name);
}

std::string entryReference(std::string_view path, std::string_view baseDirectory) {
    // A line break or another control byte in a name would end the line early, and a
    // blank at its end is trimmed by PLS readers: such a path is written as a file URI
    // with those bytes, blanks and "%" escaped, which reads back as the same path.
    const bool lineSafe = std::none_of(path.begin(), path.end(),
                                       [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }) &&
                          !path.empty() && path.back() != ' ' && path.back() != '\t';
    if (!lineSafe && path.starts_with('/')) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        std::string uri = "file://";
        for (char c : path) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte <= 0x20 || byte == 0x7F || c == '%') {
                uri += '%';
                uri += kHex[byte >> 4];
                uri += kHex[byte & 15];
            } else {
                uri += c;
            }
        }
        return uri;
    }
    std::string base(baseDirectory);
    while (!base.empty() && base.back() == '/') base.pop_back();
    base += '/';
    // Relative unless the line would then read otherwise: as a comment, without a leading
    // blank, as a URL, or with its backslashes as separators.
    if (path.size() > base.size() && path.substr(0, base.size()) == base) {
        const std::string_view relative = path.substr(base.size());
        const bool plain = std::string_view("#; \t").find(relative.front()) == std::string_view::npos &&
                           relative.find("://") == std::string_view::npos &&
                           (relative.find('\\') == std::string_view::npos || relative.find('/') != std::string_view::npos);
        if (plain) return std::string(relative);
    }
    return std::string(path);
}

}  // namespace quorvia
