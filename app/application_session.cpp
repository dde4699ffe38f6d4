// Application: the session kept for the next start (the open playlist and its current
// entry), so that closing the program by any door loses no playlist edit.
//
// Two files in the session directory: "session", lines of key=value,
//
//   playlist=/home/user/songs/list.qvl   the playlist's own file ("" when it has none)
//   copy=1                               1: the playlist is in "playlist.qvl" beside it
//   current=3                            the current entry, -1 for none
//
// and "playlist.qvl", the copy of a playlist never saved or changed since.
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>

#include "app/application.h"

namespace quorvia {
namespace {

constexpr const char* kSessionFile = "session";
constexpr const char* kPlaylistCopyFile = "playlist.qvl";
constexpr std::streamsize kSessionMaxBytes = 64 * 1024;  // far more than three lines need

struct SessionRecord {
    std::string playlist;
    bool copy = false;
    long current = -1;
};

std::optional<SessionRecord> readSessionFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string text(static_cast<size_t>(kSessionMaxBytes), '\0');
    in.read(text.data(), kSessionMaxBytes);
    text.resize(static_cast<size_t>(in.gcount()));
    SessionRecord record;
    bool sawPlaylist = false;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t equals = line.find('=');
        if (equals == std::string::npos) continue;
        const std::string key = line.substr(0, equals);
        const std::string value = line.substr(equals + 1);
        if (key == "playlist") {
            record.playlist = value;
            sawPlaylist = true;
        } else if (key == "copy") {
            record.copy = value == "1";
        } else if (key == "current") {
            long number = -1;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
            if (error == std::errc() && end == value.data() + value.size()) record.current = number;
        }
    }
    if (!sawPlaylist && !record.copy) return std::nullopt;
    return record;
}

bool writeTextFile(const std::filesystem::path& path, const std::string& text) {
    // Written beside and renamed over the old one: an end in the middle keeps the old file.
    std::filesystem::path temporary = path;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out << text;
        out.flush();
        if (!out) return false;
    }
    std::error_code error;
    std::filesystem::rename(temporary, path, error);
    return !error;
}

}  // namespace

bool Application::saveSession(const std::filesystem::path& directory) const {
    std::error_code error;
    const std::filesystem::path session = directory / kSessionFile;
    const std::filesystem::path copy = directory / kPlaylistCopyFile;
    if (!playlist_) {
        std::filesystem::remove(session, error);
        std::filesystem::remove(copy, error);
        return true;
    }
    std::filesystem::create_directories(directory, error);
    const bool keepCopy = playlistPath_.empty() || playlist_->modified;
    if (keepCopy) {
        // Writing marks the playlist saved; the copy is written from a duplicate so that the
        // playlist itself stays as changed as it is.
        std::unique_ptr<Playlist> duplicate = playlist_->copy();
        if (!duplicate->write(copy)) return false;
    } else {
        std::filesystem::remove(copy, error);
    }
    std::string text = "playlist=" + playlistPath_.string() + "\n";
    text += std::string("copy=") + (keepCopy ? "1" : "0") + "\n";
    text += "current=" + std::to_string(playlist_->currentIndex) + "\n";
    return writeTextFile(session, text);
}

std::optional<std::filesystem::path> Application::setAsideUnsavedPlaylist() {
    if (!playlist_ || sessionDirectory_.empty()) return std::nullopt;
    for (int n = 1; n < 1000; ++n) {
        const std::filesystem::path path = sessionDirectory_ / ("unsaved-playlist-" + std::to_string(n) + ".qvl");
        std::error_code error;
        if (std::filesystem::exists(path, error) || error) continue;
        if (!playlist_->copy()->write(path)) return std::nullopt;
        return path;
    }
    return std::nullopt;
}

void Application::restoreSession(const std::filesystem::path& directory) {
    sessionDirectory_ = directory;
    const std::optional<SessionRecord> record = readSessionFile(directory / kSessionFile);
    if (!record) return;
    // A path with a line break cannot have been written by saveSession: damage.
    if (record->playlist.find('\r') != std::string::npos) return;
    auto playlist = std::make_unique<Playlist>();
    const std::filesystem::path source = record->copy ? directory / kPlaylistCopyFile : std::filesystem::path(record->playlist);
    if (source.empty() || !playlist->read(source)) return;
    // The copy holds edits not yet in the playlist's own file (or a playlist with none).
    if (record->copy) playlist->modified = true;
    replacePlaylist(std::move(playlist), record->playlist);
    if (record->current >= 0 && playlist_->select(record->current)) openPlaylistEntry(record->current, false);
}

}  // namespace quorvia
