#include "engine/core/song_length.h"

#include <memory>

#include "engine/core/player.h"
#include "engine/core/timing.h"

namespace quorvia {

SongDuration measureSongDuration(const Module& module, double maxSeconds) {
    SongDuration result;
    auto player = std::make_unique<Player>(kTimingRate);
    if (player->prepare(&module, false, 0) != 0) return result;
    const uint64_t frames = static_cast<uint64_t>(player->getSubBlockFrames());
    const double limit = maxSeconds * static_cast<double>(kTimingRate) / static_cast<double>(frames);
    const uint64_t maxBlocks = limit > 0 ? static_cast<uint64_t>(limit) + 1 : 0;
    uint64_t blocks = 0;
    while (!player->hasSongEnded() && blocks < maxBlocks) {
        player->advanceSubBlock();
        ++blocks;
    }
    if (!player->hasSongEnded()) {
        result.subBlocks = blocks;
        return result;
    }
    result.ends = true;
    result.frames44100 = player->getSongEndFrame();
    result.subBlocks = result.frames44100 / frames;
    result.seconds = static_cast<double>(result.frames44100) / static_cast<double>(kTimingRate);
    return result;
}

}  // namespace quorvia
