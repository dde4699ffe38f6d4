#include "cli/song_collection.h"

#include <algorithm>
#include <system_error>

#include "module/format_table.h"

namespace quorvia::cli {
namespace {

namespace fs = std::filesystem;

// The module files under `dir`, sorted by path; unreadable directories go to `errors`.
void walkDirectory(const fs::path& dir, bool recursive, SongCollection& songs) {
    std::vector<fs::path> found;
    std::error_code ec;
    auto keep = [&](const fs::directory_entry& entry) {
        std::error_code statError;
        if (entry.is_regular_file(statError) && hasModuleExtension(entry.path())) found.push_back(entry.path());
    };
    if (recursive) {
        fs::recursive_directory_iterator it(dir, ec), end;
        if (ec) {
            songs.errors.push_back({dir, ec.message()});
            return;
        }
        for (; it != end; it.increment(ec)) {
            if (ec) break;
            keep(*it);
        }
    } else {
        fs::directory_iterator it(dir, ec), end;
        if (ec) {
            songs.errors.push_back({dir, ec.message()});
            return;
        }
        for (; it != end; it.increment(ec)) {
            if (ec) break;
            keep(*it);
        }
    }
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
