// quorvia-cli playlist: makes, extends and shows ".qvl" playlist files.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/command.h"
#include "cli/song_file.h"
#include "playlist/playlist.h"
#include "playlist/utf16_text.h"

namespace quorvia::cli {
namespace {
namespace fs = std::filesystem;

// Registers the playlist command and carries out its three subcommands. They parse into one shared
// PlaylistOptions, and the function returned at registration picks the run function for the
// subcommand that was parsed. "new" starts from an empty Playlist and "add" from the one read from
// the file; both write only after every module was accepted, so a bad argument leaves the file on
// disk untouched. "list" reads and prints. A failed step ends the command with exit status 1.
struct PlaylistOptions {
    std::string file;
    std::vector<std::string> modules;
};

void reportError(const std::string& path, const std::string& message) {
    std::cerr << "quorvia-cli: " << path << ": " << message << "\n";
}

// The absolute form of a path given on the command line. "." and empty components are
// dropped; ".." is resolved through the file system, because a ".." after a symbolic link
// leads to the parent of the link's target, not of the link.
fs::path absoluteModulePath(const std::string& given) {
    std::error_code ec;
    fs::path p = fs::absolute(given, ec);
    if (ec) p = given;
    for (const auto& part : p)
        if (part == "..") {
            // Accepts a path whose last parts do not exist, so a missing module still reaches the
            // caller's check. With /music/link pointing to /data/set, /music/link/../a.mod becomes
            // /data/a.mod, where dropping the text "link/.." would give /music/a.mod.
            fs::path resolved = fs::weakly_canonical(p, ec);
            if (!ec) return resolved;
            break;
        }
    // Purely textual, so symbolic links in a path without ".." keep the name the user gave:
    // /music/./a//b.mod becomes /music/a/b.mod.
    return p.lexically_normal();
}

// Adds the modules to the playlist; false (after reporting each problem) when one of them
// does not exist or its path does not fit into a playlist.
bool addModules(Playlist& playlist, const std::vector<std::string>& modules) {
    // The loop goes on after a bad module so that one run reports them all. The playlist may then
    // hold only the good ones, and callers must not write it.
    bool ok = true;
    for (const auto& given : modules) {
        fs::path path = absoluteModulePath(given);
        std::error_code ec;
        // Follows symbolic links. A directory, or a path whose status cannot be read, is reported
        // as not found too.
        if (!fs::is_regular_file(path, ec)) {
            reportLoadError(given, kErrFileNotFound);
            ok = false;
            continue;
        }
        if (!playlist.addEntry(path.filename().string(), path.parent_path().string())) {
            reportError(given, "path too long for a playlist (at most 261 UTF-16 units for "
                               "the file name and for the directory)");
            ok = false;
        }
    }
    return ok;
}

bool readPlaylist(Playlist& playlist, const std::string& file) {
    if (playlist.read(file)) return true;
    std::error_code ec;
    // Checked only once the read has failed, to choose the message.
    if (!fs::exists(file, ec))
        reportLoadError(file, kErrFileNotFound);
    else
        reportError(file, "not a playlist file, or the file is damaged");
    return false;
}

bool writePlaylist(Playlist& playlist, const std::string& file) {
    if (playlist.write(file)) return true;
    reportError(file, "could not write the playlist (the file was left as it was)");
    return false;
}

int runNew(const PlaylistOptions& options) {
    Playlist playlist;
    // Without modules the loop has nothing to reject, so an empty playlist is written.
    if (!addModules(playlist, options.modules)) return 1;
    return writePlaylist(playlist, options.file) ? 0 : 1;
}

int runAdd(const PlaylistOptions& options) {
    Playlist playlist;
    if (!readPlaylist(playlist, options.file)) return 1;
    if (!addModules(playlist, options.modules)) return 1;
    return writePlaylist(playlist, options.file) ? 0 : 1;
}

// Characters shown, for lining up the columns (UTF-8 continuation bytes take no place).
size_t displayWidth(const std::string& text) {
    // "é" is the bytes C3 A9; A9 masked with C0 gives 80 and is skipped, so the width is 1. Code
    // points are counted, so a double-width character also counts as 1.
    return static_cast<size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string padded(const std::string& text, size_t width) {
    size_t w = displayWidth(text);
    // The comparison comes first because width - w is unsigned and would wrap for a longer text,
    // which is returned uncut.
    return w >= width ? text : text + std::string(width - w, ' ');
}

int runList(const PlaylistOptions& options) {
    Playlist playlist;
    if (!readPlaylist(playlist, options.file)) return 1;
    size_t count = playlist.entryCount();
    std::cout << options.file << ": " << count << (count == 1 ? " entry" : " entries") << " in "
              << playlist.directoryCount()
              << (playlist.directoryCount() == 1 ? " directory" : " directories") << "\n";
    if (count == 0) return 0;

    // An entry that is one song inside its module: "name #2".
    auto shownName = [&](const PlaylistEntry& e) {
        return e.subsong > 0 ? e.name + " #" + std::to_string(e.subsong) : e.name;
    };
    // The width of the heading "Name", so the column never gets narrower than its title.
    size_t nameWidth = 4;
    for (size_t i = 0; i < count; ++i) nameWidth = std::max(nameWidth, displayWidth(shownName(playlist.entry(i))));
    std::cout << "  No.  " << padded("Mark", 8) << padded("Name", nameWidth) << "  Directory\n";
    for (size_t i = 0; i < count; ++i) {
        const PlaylistEntry& e = playlist.entry(i);
        std::string mark;
        if (static_cast<long>(i) == playlist.currentIndex) mark = "current";
        // Tested last, so an entry that is both current and next shows "next".
        if (static_cast<long>(i) == playlist.nextIndex) mark = "next";
        std::string number = std::to_string(e.number);
        // Right-aligns the number in five columns, under "  No.": 42 gets three spaces, and a
        // number of six digits gets none.
        std::cout << std::string(number.size() < 5 ? 5 - number.size() : 0, ' ') << number << "  "
                  << padded(mark, 8) << padded(shownName(e), nameWidth) << "  "
                  << (e.directory->path.empty() ? "/" : e.directory->path) << "\n";
    }
    return 0;
}

CommandRegistrar registerPlaylist(30, [](CLI::App& app) {
    // Shared because the parser fills these fields through references and the returned function
    // reads them after this lambda has ended.
    auto options = std::make_shared<PlaylistOptions>();
    auto* cmd = app.add_subcommand("playlist", "Make, extend and list .qvl playlist files");
    // Exactly one subcommand must be given, which is why the last return below can take "list" for
    // granted.
    cmd->require_subcommand(1);

    auto* create = cmd->add_subcommand("new", "Write a new playlist of the given modules (replaces FILE)");
    create->add_option("file", options->file, "Playlist file (.qvl)")->required();
    create->add_option("modules", options->modules, "Module files, in playing order");

    auto* add = cmd->add_subcommand("add", "Append modules to an existing playlist");
    add->add_option("file", options->file, "Playlist file (.qvl)")->required();
    add->add_option("modules", options->modules, "Module files, in playing order")->required();

    auto* list = cmd->add_subcommand("list", "Show the entries of a playlist");
    list->add_option("file", options->file, "Playlist file (.qvl)")->required();

    return [options, create, add] {
        if (create->parsed()) return runNew(*options);
        if (add->parsed()) return runAdd(*options);
        return runList(*options);
    };
});

}  // namespace
}  // namespace quorvia::cli
