/*
 * Turns command-line arguments into one list of paths, replacing each directory by the module
 * files found in it. Failures to read a directory are gathered beside the paths, so the remaining
 * arguments are still handled.
 */
#include "cli/song_collection.h"

#include <algorithm>
#include <system_error>

#include "module/format_table.h"

namespace quorvia::cli {
namespace {

namespace fs = std::filesystem;

// The module files under `dir`, sorted by path; unreadable directories go to `errors`.
void walkDirectory(const fs::path& dir, bool recursive, SongCollection& songs) {
    // Sorted on its own before being appended, which keeps the arguments in command-line order.
    std::vector<fs::path> found;
    std::error_code ec;
    auto keep = [&](const fs::directory_entry& entry) {
        // A separate error code: an entry that cannot be examined is skipped without ending the
        // walk.
        std::error_code statError;
        if (entry.is_regular_file(statError) && hasModuleExtension(entry.path())) found.push_back(entry.path());
    };
    // The same walk over either iterator; an error ends it and is reported below.
    auto walk = [&](auto it) {
        // Opening failed. Clearing the code keeps the check after the walk from reporting it
        // twice.
        if (ec) {
            songs.errors.push_back({dir, ec.message()});
            ec.clear();
            return;
        }
        for (decltype(it) end; it != end; it.increment(ec)) {
            if (ec) break;
            keep(*it);
        }
    };
    if (recursive)
        walk(fs::recursive_directory_iterator(dir, ec));
    else
        walk(fs::directory_iterator(dir, ec));
    if (ec) songs.errors.push_back({dir, ec.message()});
    std::sort(found.begin(), found.end());
    songs.paths.insert(songs.paths.end(), found.begin(), found.end());
}

}  // namespace

SongCollection collectSongs(const std::vector<std::string>& arguments, bool recursive) {
    SongCollection songs;
    for (const auto& argument : arguments) {
        std::error_code ec;
        if (fs::is_directory(argument, ec))
            walkDirectory(argument, recursive, songs);
        else
            songs.paths.emplace_back(argument);
    }
    return songs;
}

}  // namespace quorvia::cli
