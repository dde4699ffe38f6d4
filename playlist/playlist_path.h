// Paths as the text playlists (M3U, PLS) write them: absolute, relative to the playlist's
// folder, "file://" URIs, or with the backslashes of other systems; and back.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quorvia {

// The directory and file name an entry line of a text playlist names, with `baseDirectory`
// (absolute, "/"-separated) the playlist's own folder for relative paths. "." and ".."
// are resolved; a "file://" URI is decoded; a line without "/" but with "\" has those
// taken as separators. Nullopt for what names no local file: an empty line, one with a
// zero byte, a URL of another scheme, a path that ends in a separator.
std::optional<std::pair<std::string, std::string>> entryLocation(std::string_view line,
                                                                 std::string_view baseDirectory);

// How a text playlist in `baseDirectory` refers to the file `path` (absolute): relative
// when it lies in that folder or below it, else absolute.
std::string entryReference(std::string_view path, std::string_view baseDirectory);

}  // namespace quorvia
