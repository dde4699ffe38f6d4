// The text playlists of other players, read and written beside the program's own ".qvl":
// M3U and M3U8 (a path per line, "#EXTINF:seconds,title" before it) and PLS (an INI-like
// "[playlist]" with File1=, Title1=, Length1= ...). Paths are relative to the
// playlist's folder where the file lies in or below it, absolute otherwise
// (playlist/playlist_path.h). Texts are taken as UTF-8 bytes as they stand.
//
//   if (auto kind = textPlaylistKind(path, bytes))
//       if (auto entries = decodeTextPlaylist(*kind, bytes, folder)) ...
//   std::string text = encodeTextPlaylist(kind, entries, folder);
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvia {

enum class TextPlaylistKind { M3u, Pls };

struct TextPlaylistEntry {
    std::string directory;   // absolute, "/"-separated, no trailing "/"
    std::string name;
    std::string title;       // "" when the file gives none
    int lengthSeconds = -1;  // -1 when unknown
    bool operator==(const TextPlaylistEntry&) const = default;
};

// Entries read from one file at most: a file is read whole under the song size limit, and
// this bounds what a hostile one can make of it.
inline constexpr size_t kMaxTextPlaylistEntries = 10000;

// The kind of a text playlist: by the path's extension (".m3u", ".m3u8", ".pls" in any
// letter case), else by the first line of `head` ("#EXTM3U", "[playlist]"); nullopt for
// anything else.
std::optional<TextPlaylistKind> textPlaylistKind(const std::filesystem::path& path, std::span<const uint8_t> head);
// The kind a file is written as, by the path's extension alone.
std::optional<TextPlaylistKind> textPlaylistKindOfName(const std::filesystem::path& path);

// The entries of a text playlist, in order; lines that name no local file are passed
// over. Nullopt for bytes that are no text (a zero byte), or a PLS file without its
// "[playlist]" section.
std::optional<std::vector<TextPlaylistEntry>> decodeTextPlaylist(TextPlaylistKind kind, std::span<const uint8_t> bytes,
                                                                 const std::string& baseDirectory);
std::string encodeTextPlaylist(TextPlaylistKind kind, const std::vector<TextPlaylistEntry>& entries,
                               const std::string& baseDirectory);

// The lines of a text, without their "\r\n" or "\n" and without a UTF-8 byte order mark.
std::vector<std::string_view> textLines(std::string_view text);
// `text` with line breaks and other control characters as spaces, for a one-line field.
std::string oneLine(std::string_view text);

// The two formats (m3u_format.cpp, pls_format.cpp).
std::optional<std::vector<TextPlaylistEntry>> decodeM3u(std::string_view text, const std::string& baseDirectory);
std::string encodeM3u(const std::vector<TextPlaylistEntry>& entries, const std::string& baseDirectory);
std::optional<std::vector<TextPlaylistEntry>> decodePls(std::string_view text, const std::string& baseDirectory);
std::string encodePls(const std::vector<TextPlaylistEntry>& entries, const std::string& baseDirectory);

}  // namespace quorvia
