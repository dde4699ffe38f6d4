/*
 * Wraps the linked-in byte array in a span, without copying it, for the ordinary loadModule.
 */
#include "cli/demo_song.h"

#include <cstdint>
#include <span>

#include "module/format_detect.h"
#include "module/module.h"

namespace quorvia::cli {

LoadResult loadDemoSong(Module& module) {
    return loadModule(module, std::span<const uint8_t>(kDemoSong, kDemoSongSize));
}

}  // namespace quorvia::cli
