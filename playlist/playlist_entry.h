// One file of a playlist: its name and the shared record of its directory.
#pragma once

#include <cstdint>
#include <string>

#include "playlist/playlist_directory.h"

namespace quorvia {

struct PlaylistEntry {
    // 1-based running number shown in the editor; after renumbering it is position + 1.
    int32_t number = 0;
    // The file name without its directory, UTF-8.
    std::string name;
    // A directory record of the same playlist.
    PlaylistDirectory* directory = nullptr;
    // 0: the whole module; N from 1: only song N inside it (engine/core/subsongs.h).
    int32_t subsong = 0;
    // What a text playlist (M3U, PLS) says of the song, or what was read from the song
    // itself: its title ("" unknown) and length in seconds (-1 unknown). Not kept in
    // ".qvl" files.
    std::string title;
    int lengthSeconds = -1;
};

}  // namespace quorvia
