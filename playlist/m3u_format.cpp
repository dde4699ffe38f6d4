// M3U and M3U8: a path (or file URI) per line; lines starting with "#" are comments,
// "#EXTINF:seconds,title" gives the length and title of the path after it.
#include <charconv>

#include "playlist/playlist_path.h"
#include "playlist/text_playlist.h"

namespace quorvia {
namespace {

constexpr std::string_view kExtInf = "#EXTINF:";

// "123,Title" or "-1,Title" (seconds may carry a fraction, which is dropped).
void parseExtInf(std::string_view info, int& lengthSeconds, std::string& title) {
    const size_t comma = info.find(',');
    std::string_view seconds = info.substr(0, comma);
    while (!seconds.empty() && seconds.front() == ' ') seconds.remove_prefix(1);
    int value = -1;
    const auto [end, error] = std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    lengthSeconds = error == std::errc() && end != seconds.data() && value >= 0 ? value : -1;
    title = comma == std::string_view::npos ? std::string() : oneLine(info.substr(comma + 1));
}

}  // namespace

std::optional<std::vector<TextPlaylistEntry>> decodeM3u(std::string_view text, const std::string& baseDirectory) {
    std::vector<TextPlaylistEntry> entries;
    int lengthSeconds = -1;
    std::string title;
    for (std::string_view line : textLines(text)) {
        // A path is taken as it stands (a file name may begin or end with a space); a line
        // of blanks is no path.
        if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
        if (line.front() == '#') {
            if (line.substr(0, kExtInf.size()) == kExtInf) parseExtInf(line.substr(kExtInf.size()), lengthSeconds, title);
            continue;
        }
        if (auto location = entryLocation(line, baseDirectory)) {
            if (entries.size() >= kMaxTextPlaylistEntries) break;
            entries.push_back({location->first, location->second, title, lengthSeconds});
        }
        lengthSeconds = -1;
        title.clear();
    }
    return entries;
}

std::string encodeM3u(const std::vector<TextPlaylistEntry>& entries, const std::string& baseDirectory) {
    std::string text = "#EXTM3U\n";
    for (const TextPlaylistEntry& e : entries) {
        if (!e.title.empty() || e.lengthSeconds >= 0)
            text += std::string(kExtInf) + std::to_string(e.lengthSeconds < 0 ? -1 : e.lengthSeconds) + "," +
                    oneLine(e.title) + "\n";
        text += entryReference(e.directory + "/" + e.name, baseDirectory) + "\n";
    }
    return text;
}

}  // namespace quorvia
