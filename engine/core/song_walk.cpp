/*
 * Steps a private Player through a song without mixing and records when each order is first heard.
 * The player's rules pick the clock: whole ticks under the exact clock, fixed sub-blocks
 * otherwise. Both paths add to one frame count, which stamps the orders and enforces the time
 * limit, while the final length of a finished song comes from the player itself.
 */
#include "engine/core/song_walk.h"

#include <memory>

#include "engine/core/player.h"
#include "engine/core/timing.h"
#include "module/module.h"

namespace quorvia {

SongWalk walkSong(const Module& module, const WalkOptions& options) {
    SongWalk result;
    result.orderStart.assign(static_cast<size_t>(module.storedOrders()), -1.0);
    auto player = std::make_unique<Player>(kTimingRate);
    player->setPlaybackRules(options.rules);
    // A failed prepare leaves `ends` false, every start at -1 and `played` empty, so callers must
    // check the size of `played` before indexing it.
    if (player->prepare(&module, options.repeat, options.startOrder) != 0) return result;
    if (player->hasSongEnded()) {
        // Nothing to play from there (an empty song, or a start on an end marker).
        result.duration.ends = true;
        result.endOrder = player->getOrderPosition();
        result.endRow = player->getRow();
        return result;
    }
    const double limit = options.maxSeconds > 0 ? options.maxSeconds * kTimingRate : 0.0;
    const uint64_t maxFrames = static_cast<uint64_t>(limit);
    const auto subBlock = static_cast<uint64_t>(player->getSubBlockFrames());
    const bool exact = player->rules().exactClock;
    uint64_t frames = 0;
    // Stamps an order only while its start is still negative, so a revisit keeps the first time.
    auto noteOrder = [&] {
        const int order = player->getOrderPosition();
        if (order >= 0 && order < static_cast<int>(result.orderStart.size()) && result.orderStart[static_cast<size_t>(order)] < 0)
            result.orderStart[static_cast<size_t>(order)] = static_cast<double>(frames) / kTimingRate;
    };
    noteOrder();
    // The limit is tested before each step, so a limit of 0 still runs one step.
    while (!player->hasSongEnded() && frames <= maxFrames) {
        if (exact) {
            const uint32_t n = player->advanceTick();
            if (player->hasSongEnded()) break;
            frames += n;
        } else {
            // The tick runs before the sub-block it falls in, so the order starts with it.
            player->advanceSubBlock();
            noteOrder();
            frames += subBlock;
            continue;
        }
        noteOrder();
    }
    SongDuration& d = result.duration;
    // This stands only for a walk cut off by the limit, whose `frames44100` and `seconds` stay 0;
    // a finished song replaces it below.
    d.subBlocks = frames / subBlock;
    result.endOrder = player->getOrderPosition();
    result.endRow = player->getRow();
    if (player->hasSongEnded()) {
        d.ends = true;
        result.loopsBack = player->songEndedOnRepeat();
        d.frames44100 = player->getSongEndFrame();
        d.subBlocks = d.frames44100 / subBlock;
        d.seconds = static_cast<double>(d.frames44100) / kTimingRate;
    }
    result.rows = player->rowsPlayed();
    result.played.reserve(result.orderStart.size());
    for (double start : result.orderStart) result.played.push_back(start >= 0);
    return result;
}

SongWalk walkSong(const Module& module, int startOrder, double maxSeconds, PlaybackRules rules) {
    return walkSong(module, {.rules = rules, .startOrder = startOrder, .maxSeconds = maxSeconds});
}

}  // namespace quorvia
