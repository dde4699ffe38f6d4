// Whether the program can read a file, and in words why not.
#pragma once

#include <filesystem>
#include <string>

namespace quorvia {

// Why `path` cannot be opened for reading: "no such file", "permission denied", "a folder,
// not a file", ...; empty when it can be.
std::string unreadableReason(const std::filesystem::path& path);

// Whether the program can open the file: it exists, is a regular file and can be read.
inline bool fileExists(const std::filesystem::path& path) { return unreadableReason(path).empty(); }

}  // namespace quorvia
