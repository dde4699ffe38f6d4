// A directory record of a playlist, shared by all entries whose files lie in it.
#pragma once

#include <cstdint>
#include <string>

namespace quorvia {

struct PlaylistDirectory {
    // The directory's path in UTF-8 without a trailing "/" (the root is "").
    std::string path;
    // Number of entries of the playlist that use this directory.
    int32_t refCount = 0;
};

}  // namespace quorvia
