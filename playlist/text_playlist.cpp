/*
 * Recognises a text playlist by file name or first line and passes its contents to the M3U or PLS
 * functions, in both directions. The two helpers for splitting text into lines and flattening a
 * field to one line are used by detection here and by the PLS code. Lines are views into the
 * caller's bytes, so those bytes must outlive them.
 */
#include "playlist/text_playlist.h"

#include <algorithm>
#include <cctype>
#include <string_view>

namespace quorvia {
namespace {

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// The prefix must be in lower case, since only the text is converted.
bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && lowerCase(std::string(text.substr(0, prefix.size()))) == prefix;
}

}  // namespace

std::optional<TextPlaylistKind> textPlaylistKindOfName(const std::filesystem::path& path) {
    const std::string extension = lowerCase(path.extension().string());
    if (extension == ".m3u" || extension == ".m3u8") return TextPlaylistKind::M3u;
    if (extension == ".pls") return TextPlaylistKind::Pls;
    return std::nullopt;
}

std::optional<TextPlaylistKind> textPlaylistKind(const std::filesystem::path& path, std::span<const uint8_t> head) {
    if (auto kind = textPlaylistKindOfName(path)) return kind;
    const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
    // Only the first 64 bytes are looked at, which leaves room for a byte order mark before either
    // marker and keeps the check cheap on a large file that is something else.
    const std::vector<std::string_view> lines = textLines(text.substr(0, std::min<size_t>(text.size(), 64)));
    // An empty head, or one with just a byte order mark, has no first line to test.
    if (lines.empty()) return std::nullopt;
    if (startsWithNoCase(lines[0], "#extm3u")) return TextPlaylistKind::M3u;
    if (startsWithNoCase(lines[0], "[playlist]")) return TextPlaylistKind::Pls;
    return std::nullopt;
}

std::vector<std::string_view> textLines(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<std::string_view> lines;
    // A final line break adds no empty line: "a\nb\n" gives two lines, while "a\n\nb" gives three
    // with an empty one between.
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string oneLine(std::string_view text) {
    std::string out(text);
    // Replaced one for one, so "\r\n" becomes two spaces and the length stays. The unsigned cast
    // keeps UTF-8 bytes from 0x80 up out of the control range.
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return out;
}

std::optional<std::vector<TextPlaylistEntry>> decodeTextPlaylist(TextPlaylistKind kind, std::span<const uint8_t> bytes,
                                                                 const std::string& baseDirectory) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    return kind == TextPlaylistKind::M3u ? decodeM3u(text, baseDirectory) : decodePls(text, baseDirectory);
}

std::string encodeTextPlaylist(TextPlaylistKind kind, const std::vector<TextPlaylistEntry>& entries,
                               const std::string& baseDirectory) {
    return kind == TextPlaylistKind::M3u ? encodeM3u(entries, baseDirectory) : encodePls(entries, baseDirectory);
}

}  // namespace quorvia
