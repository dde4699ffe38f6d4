// Loading a song file for the window, with the reason of a failure in words.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "module/error_code.h"
#include "module/module.h"

namespace quorvia {

struct SongLoad {
    std::unique_ptr<Module> module;  // the loaded song; null on failure
    ErrorCode code = kOk;            // -9 when the file cannot be read, -8 when it is no song we can load
    std::string reason;              // why it failed: "no such file", "permission denied",
                                     // "not a song in a format Quorvia reads",
                                     // "XM song: cut short: the header needs 336 bytes, ..."
};

// Loads `path` into a new Module (never into one in use, so a failure leaves the song
// that plays alone).
SongLoad loadSong(const std::filesystem::path& path);

// The message of a failed load: the error code's text, then the file's name and the reason.
std::string loadFailureText(const SongLoad& load, const std::filesystem::path& path);

}  // namespace quorvia
