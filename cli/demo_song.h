// The demo song built into quorvia-cli (data/demo.mod, made by tools/make_demo_song.py).
#pragma once

#include <cstddef>

#include "module/load_result.h"

namespace quorvia {

class Module;

extern const unsigned char kDemoSong[];
extern const std::size_t kDemoSongSize;

namespace cli {

// The name shown for the built-in song.
inline constexpr const char* kDemoSongName = "demo.mod (built in)";

// Loads the built-in demo song from the program's own bytes.
LoadResult loadDemoSong(Module& module);

}  // namespace cli
}  // namespace quorvia
