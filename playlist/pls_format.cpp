// PLS: a "[playlist]" section of FileN=path, TitleN=title and LengthN=seconds for N from
// 1, with NumberOfEntries= and Version=2. Entries are taken in the order of N, whatever
// the order of the lines; NumberOfEntries is not trusted.
#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

#include "playlist/playlist_path.h"
#include "playlist/text_playlist.h"

namespace quorvia {
namespace {

// Works byte by byte, so keys and section names match in any letter case as long as what they are
// compared with is written in lower case.
std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

// The number after a key's name ("File12" -> 12), within 1 .. the entry limit.
std::optional<size_t> keyNumber(std::string_view key, std::string_view prefix) {
    // A key that is only the prefix, such as "file", is turned away here, so there is at least one
    // character left to read as the number.
    if (key.size() <= prefix.size() || key.substr(0, prefix.size()) != prefix) return std::nullopt;
    const std::string_view digits = key.substr(prefix.size());
    size_t n = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    // The whole rest must be digits: "file12" gives 12, while "file1x" stops early, "file0" is
    // below the range and a number too large for size_t sets the error.
    if (error != std::errc() || end != digits.data() + digits.size() || n < 1 || n > kMaxTextPlaylistEntries)
        return std::nullopt;
    return n;
}

}  // namespace

std::optional<std::vector<TextPlaylistEntry>> decodePls(std::string_view text, const std::string& baseDirectory) {
    struct Fields {
        std::optional<std::pair<std::string, std::string>> location;
        std::string title;
        int lengthSeconds = -1;
    };
    // Sorted by N, which puts the entries in order without a separate sort. Gaps cost nothing, a
    // repeated key overwrites that field, and keyNumber's limit bounds the size of the map.
    std::map<size_t, Fields> numbered;
    bool inSection = false, sawSection = false;
    for (std::string_view line : textLines(text)) {
        line = trimmed(line);
        if (line.empty() || line.front() == ';' || line.front() == '#') continue;
        if (line.front() == '[') {
            // Any other section header ends the playlist section until a further "[playlist]"
            // line; sawSection stays set once one was found.
            inSection = lowerCase(line) == "[playlist]";
            sawSection = sawSection || inSection;
            continue;
        }
        // Split at the first "=", so a path or title may itself contain one.
        const size_t equals = line.find('=');
        if (!inSection || equals == std::string_view::npos) continue;
        const std::string key = lowerCase(trimmed(line.substr(0, equals)));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if (auto n = keyNumber(key, "file")) {
            // A location that is nullopt is stored too, so a repeated FileN that names no local
            // file cancels the earlier one.
            numbered[*n].location = entryLocation(value, baseDirectory);
        } else if (auto t = keyNumber(key, "title")) {
            // Control characters become blanks, which the trim then takes off the ends.
            numbered[*t].title = std::string(trimmed(oneLine(value)));
        } else if (auto l = keyNumber(key, "length")) {
            int seconds = -1;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            // Only the leading digits count: "215.7" gives 215, while "abc", an overflowing number
            // or "-5" gives -1.
            numbered[*l].lengthSeconds = error == std::errc() && end != value.data() && seconds >= 0 ? seconds : -1;
        }
    }
    // A file with the section but no usable FileN is still a playlist and gives an empty list.
    if (!sawSection) return std::nullopt;
    std::vector<TextPlaylistEntry> entries;
    // Numbers that have only a title or length are dropped, and File1 and File3 become neighbours
    // in the result.
    for (const auto& [n, fields] : numbered)
        if (fields.location)
            entries.push_back({fields.location->first, fields.location->second, fields.title, fields.lengthSeconds});
    return entries;
}

std::string encodePls(const std::vector<TextPlaylistEntry>& entries, const std::string& baseDirectory) {
    std::string text = "[playlist]\n";
    for (size_t i = 0; i < entries.size(); ++i) {
        const TextPlaylistEntry& e = entries[i];
        const std::string n = std::to_string(i + 1);
        // A file in the root has the directory "", which makes "/name" here.
        text += "File" + n + "=" + entryReference(e.directory + "/" + e.name, baseDirectory) + "\n";
        // Without oneLine a line break in the title would start a new line that could be read as a
        // key.
        if (!e.title.empty()) text += "Title" + n + "=" + oneLine(e.title) + "\n";
        text += "Length" + n + "=" + std::to_string(e.lengthSeconds < 0 ? -1 : e.lengthSeconds) + "\n";
    }
    text += "NumberOfEntries=" + std::to_string(entries.size()) + "\nVersion=2\n";
    return text;
}

}  // namespace quorvia
