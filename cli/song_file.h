// Loading a song for a command, with the program's own error messages.
#pragma once

#include <filesystem>
#include <string>

#include "module/error_code.h"

namespace quorvia {
class Module;
}

namespace quorvia::cli {

// Loads a song, reporting -9 "File not found!" for a path that does not exist.
ErrorCode loadSongFile(Module& module, const std::filesystem::path& path);

// The message of an error code, on one line. With the song's path, a file refused for its
// size says so instead of calling itself damaged.
std::string loadErrorText(ErrorCode code, const std::filesystem::path& path = {});

// Prints "quorvia-cli: FILE: message" on standard error (the message on one line).
void reportLoadError(const std::filesystem::path& path, ErrorCode code);

}  // namespace quorvia::cli
