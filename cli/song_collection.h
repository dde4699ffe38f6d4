// The songs a command works on: the files named on its command line, and the module files
// found in the directories named there (`-r`: their subdirectories too).
//
//     SongCollection songs = collectSongs(arguments, recursive);
//     for (const auto& e : songs.errors) ...   // directories that could not be read
//     for (const auto& path : songs.paths) ... // in command-line order
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvia::cli {

struct SongCollection {
    std::vector<std::filesystem::path> paths;
    // A directory that could not be read, with the reason.
    struct Error {
        std::filesystem::path path;
        std::string message;
    };
    std::vector<Error> errors;
};

// A file argument is taken as it stands (loading it tells whether it is a song; a missing
// one is reported by the loader). In a directory only module files are taken, by the
// format table's extensions in any letter case, in the order of their paths, so a batch
// always has the same order.
SongCollection collectSongs(const std::vector<std::string>& arguments, bool recursive);

}  // namespace quorvia::cli
