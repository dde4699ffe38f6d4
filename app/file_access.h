// Whether the program can read a file, and in words why not.
#pragma once

#include <filesystem>
#include <string>

namespace quorvia {

inline constexpr const char* kNoSuchFileReason = "no such file";
// The heading of a message about a file that is there but cannot be opened.
inline constexpr const char* kCouldNotOpenFileText = "Could not open requested file";

// Why `path` cannot be opened for reading: "no such file", "permission denied", "a folder,
// not a file", ...; empty when it can be.
std::string unreadableReason(const std::filesystem::path& path);

// Whether the player opens the file as a playlist: it begins as a Quorvia playlist, or its
// name says it is one (".qvl", any case), so that a damaged playlist is reported as a
// playlist whichever way it is opened.
bool opensAsPlaylist(const std::filesystem::path& path);

// Whether the program can open the file: it exists, is a regular file and can be read.
inline bool fileExists(const std::filesystem::path& path) { return unreadableReason(path).empty(); }

}  // namespace quorvia
