/*
 * Takes a drop from text to decision: parseUriList cuts the text into lines and fileUriToPath
 * decodes each, a classifier looks at what each file holds, and planDrop sorts the files and
 * settles one action. Lines that give no path are carried along as text and end up in the plan's
 * message. No state is kept between calls, and nothing is opened or played here. The MPRIS model
 * also uses fileUriToPath and droppedFileKind, so a change to either affects remote control too.
 */
#include "app/desktop/file_drop.h"

#include <system_error>

#include "app/file_access.h"
#include "module/format_detect.h"
#include "playlist/playlist.h"

namespace quorvia {
namespace {

namespace fs = std::filesystem;

// Folds ASCII letters only, whatever the locale; the bytes of UTF-8 sequences pass through
// unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (lower(text[i]) != lower(prefix[i])) return false;
    return true;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    c = lower(c);
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Lists of more files than this name the first ones and count the rest.
constexpr size_t kNamesShown = 8;

// Each name brings its own leading line break, so callers end their text with the colon. Ten names
// give eight lines and "(and 2 more)".
std::string nameList(const std::vector<std::string>& names) {
    std::string text;
    for (size_t i = 0; i < names.size() && i < kNamesShown; ++i) text += "\n" + names[i];
    if (names.size() > kNamesShown) text += "\n(and " + std::to_string(names.size() - kNamesShown) + " more)";
    return text;
}

}  // namespace

fs::path fileUriToPath(std::string_view uri) {
    if (!startsWithNoCase(uri, "file:")) return {};
    std::string_view rest = uri.substr(5);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return {};
        std::string_view host = rest.substr(0, slash);
        // The length test matters: the prefix test alone would also accept a host that merely
        // begins with "localhost".
        if (!host.empty() && !(host.size() == 9 && startsWithNoCase(host, "localhost"))) return {};
        rest.remove_prefix(slash);
    }
    // Cut before decoding, so an escaped %3F or %23 stays part of the file name.
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (!rest.starts_with("/")) return {};

    std::string path;
    path.reserve(rest.size());
    for (size_t i = 0; i < rest.size(); ++i) {
        // A URI holds no raw control bytes; a NUL among them would cut the path short.
        const auto raw = static_cast<unsigned char>(rest[i]);
        if (raw < 0x20 || raw == 0x7F) return {};
        if (rest[i] != '%') {
            path += rest[i];
            continue;
        }
        // Both digits must be there: "%4" at the end of the text is refused, not read past its
        // end.
        if (i + 2 >= rest.size()) return {};
        int high = hexValue(rest[i + 1]);
        int low = hexValue(rest[i + 2]);
        if (high < 0 || low < 0) return {};
        int byte = high * 16 + low;
        // Only a decoded zero is refused; another escaped control byte, such as %0A, becomes part
        // of the path.
        if (byte == 0) return {};
        path += static_cast<char>(byte);
        i += 2;
    }
    return fs::path(path);
}

UriList parseUriList(std::string_view text) {
    UriList result;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a line break consumes all that is left; npos + 1 would wrap to 0 and
        // the loop would never end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        if (line.empty() || line.front() == '#') continue;
        fs::path path = fileUriToPath(line);
        if (path.empty())
            result.rejected.emplace_back(line);
        else
            result.files.push_back(std::move(path));
    }
    return result;
}

DroppedFileKind droppedFileKind(const fs::path& path) {
    std::error_code ec;
    // With the error code, a path that cannot be examined counts as Other and does not throw.
    if (!fs::is_regular_file(path, ec)) return DroppedFileKind::Other;
    if (opensAsPlaylist(path)) return DroppedFileKind::Playlist;
    return detectFormat(path) != nullptr ? DroppedFileKind::Module : DroppedFileKind::Other;
}

DropPlan planDrop(const UriList& dropped, const std::function<DroppedFileKind(const fs::path&)>& kindOf) {
    std::vector<fs::path> modules;
    std::vector<fs::path> playlists;
    // Starting from the rejected URIs puts them first in the message, ahead of the files of no
    // use.
    std::vector<std::string> others = dropped.rejected;
    for (const fs::path& file : dropped.files) {
        switch (kindOf(file)) {
        case DroppedFileKind::Module: modules.push_back(file); break;
        case DroppedFileKind::Playlist: playlists.push_back(file); break;
        case DroppedFileKind::Other: others.push_back(file.filename().string()); break;
        }
    }

    DropPlan plan;
    std::vector<std::string> unusedPlaylists;
    if (modules.size() == 1) {
        plan.action = DropAction::PlayModule;
        plan.files = modules;
    } else if (modules.size() > 1) {
        plan.action = DropAction::PlayAsNewPlaylist;
        plan.files = modules;
    } else if (playlists.size() == 1) {
        plan.action = DropAction::OpenPlaylist;
        plan.files = playlists;
        // What remains in this list is reported as ignored, so the one playlist that is opened
        // must leave it. Two playlists without a module both stay, and the action remains Nothing.
        playlists.clear();
    }
    for (const fs::path& p : playlists) unusedPlaylists.push_back(p.filename().string());

    if (!others.empty())
        plan.message = "These files are not modules or playlists and were ignored:" + nameList(others);
    if (!unusedPlaylists.empty()) {
        if (!plan.message.empty()) plan.message += "\n\n";
        plan.message += (modules.empty() ? "Only one playlist can be opened at a time; these were ignored:"
                                         : "Playlists dropped together with modules were ignored:") +
                        nameList(unusedPlaylists);
    }
    return plan;
}

}  // namespace quorvia
