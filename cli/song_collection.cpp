#include "cli/song_collection.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <system_error>

namespace quorvia::cli {

bool isModuleFileName(const std::filesystem::path& path) {
    static constexpr std::array<std::string_view, 10> kExtensions = {"mod", "xm",  "s3m", "stm", "mtm",
                                                                      "ptm", "mdl", "amf", "dsm", "psm"};
    std::string ext = path.extension().string();
    if (ext.size() < 2) return false;
    ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(kExtensions.begin(), kExtensions.end(), ext) != kExtensions.end();
}

namespace {

namespace fs = std::filesystem;

// The module files under `dir`, sorted by path; unreadable directories go to `errors`.
void walkDirectory(const fs::path& dir, bool recursive, SongCollection& songs) {
    std::vector<fs::path> found;
    std::error_code ec;
    auto keep = [&](const fs::directory_entry& entry) {
        std::error_code statError;
        if (entry.is_regular_file(statError) && isModuleFileName(entry.path())) found.push_back(entry.path());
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
