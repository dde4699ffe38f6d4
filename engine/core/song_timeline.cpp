#include "engine/core/song_timeline.h"

#include <algorithm>
#include <memory>

#include "engine/core/player.h"
#include "engine/core/timing.h"
#include "module/module.h"

namespace quorvia {

int SongTimeline::orderAt(double seconds) const {
    int best = -1;
    int first = -1;
    for (size_t i = 0; i < orderStart.size(); ++i) {
        const double start = orderStart[i];
        if (start < 0) continue;
        if (first < 0 || start < orderStart[static_cast<size_t>(first)]) first = static_cast<int>(i);
        if (start <= seconds && (best < 0 || start >= orderStart[static_cast<size_t>(best)])) best = static_cast<int>(i);
    }
    return best >= 0 ? best : first;
}

SongTimeline measureSongTimeline(const Module& module, double maxSeconds, int startOrder) {
    SongTimeline result;
    result.orderStart.assign(static_cast<size_t>(module.storedOrders()), -1.0);
    auto player = std::make_unique<Player>(kTimingRate);
    if (player->prepare(&module, false, startOrder) != 0) return result;
    const double secondsPerBlock = static_cast<double>(player->getSubBlockFrames()) / static_cast<double>(kTimingRate);
    const double limit = maxSeconds / secondsPerBlock;
    const uint64_t maxBlocks = limit > 0 ? static_cast<uint64_t>(limit) + 1 : 0;
    uint64_t blocks = 0;
    auto noteOrder = [&] {
        const int order = player->getOrderPosition();
        if (order >= 0 && order < static_cast<int>(result.orderStart.size()) && result.orderStart[static_cast<size_t>(order)] < 0)
            result.orderStart[static_cast<size_t>(order)] = static_cast<double>(blocks) * secondsPerBlock;
    };
    if (!player->hasSongEnded()) noteOrder();
    while (!player->hasSongEnded() && blocks < maxBlocks) {
        player->advanceSubBlock();
        noteOrder();
        ++blocks;
    }
    result.duration.subBlocks = blocks;
    if (player->hasSongEnded()) {
        result.duration.ends = true;
        result.duration.frames44100 = player->getSongEndFrame();
        result.duration.subBlocks = result.duration.frames44100 / static_cast<uint64_t>(player->getSubBlockFrames());
        result.duration.seconds = static_cast<double>(result.duration.frames44100) / static_cast<double>(kTimingRate);
    }
    return result;
}

}  // namespace quorvia
