// Loading a song for a command, with the program's own error messages.
#pragma once

#include <filesystem>
#include <string>

#include "module/error_code.h"
#include "module/load_result.h"

namespace quorvia {
class Module;
}

namespace quorvia::cli {

// Loads a song, reporting -9 "File not found!" for a path that does not exist.
LoadResult loadSongFile(Module& module, const std::filesystem::path& path);

// The message of an error code, on one line. With the song's path, a file refused for its
// size says so instead of calling itself damaged.
std::string loadErrorText(ErrorCode code, const std::filesystem::path& path = {});
// The same for a refused load, followed by its reason: "Loader failed (corrupt file
// maybe?): cut short: the header needs 336 bytes, the file has 80".
std::string loadErrorText(const LoadResult& load, const std::filesystem::path& path = {});

// Prints "quorvia-cli: FILE: message" on standard error (the message on one line).
void reportLoadError(const std::filesystem::path& path, ErrorCode code);
void reportLoadError(const std::filesystem::path& path, const LoadResult& load);

// Prints each of the song's load warnings on standard error, one line each:
// "quorvia-cli: FILE: warning: sample 3 is cut short: ...".
void reportLoadWarnings(const std::filesystem::path& path, const Module& module);

}  // namespace quorvia::cli
