// The check both text playlist targets make: a rejected input leaves the playlist as it
// was; an accepted one gives entries that are written and read back unchanged (paths and
// titles), and can all be removed again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "playlist/playlist.h"
#include "playlist/text_playlist.h"

namespace quorvia {

inline void fuzzTextPlaylist(TextPlaylistKind kind, const uint8_t* data, size_t size) {
    const std::string folder = "/music/lists";
    Playlist playlist;
    playlist.addEntry("before.mod", "/kept");
    if (!playlist.decodeText(kind, std::span<const uint8_t>(data, size), folder)) {
        if (playlist.entryCount() != 1 || playlist.entryPath(0) != "/kept/before.mod") __builtin_trap();
        return;
    }
    if (playlist.entryCount() > kMaxTextPlaylistEntries) __builtin_trap();
    std::vector<TextPlaylistEntry> entries;
    for (size_t i = 0; i < playlist.entryCount(); ++i) {
        const PlaylistEntry& e = playlist.entry(i);
        if (e.name.empty() || e.directory->path.find('\0') != std::string::npos) __builtin_trap();
        entries.push_back({e.directory->path, e.name, e.title, e.lengthSeconds});
    }
    const std::string text = encodeTextPlaylist(kind, entries, folder);
    Playlist again;
    if (!again.decodeText(kind, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                          folder))
        __builtin_trap();
    // Every entry comes back, also a name with a line break (written as a file URI).
    if (again.entryCount() != playlist.entryCount()) __builtin_trap();
    for (size_t i = 0; i < playlist.entryCount(); ++i)
        if (again.entryPath(static_cast<long>(i)) != playlist.entryPath(static_cast<long>(i)) ||
            again.entry(i).title != playlist.entry(i).title)
            __builtin_trap();
    while (playlist.entryCount() > 0)
        if (!playlist.removeEntry(&playlist.entry(playlist.entryCount() / 2))) __builtin_trap();
}

}  // namespace quorvia
