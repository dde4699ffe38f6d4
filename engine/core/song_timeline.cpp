/*
 * Turns a song walk into a table of order start times and looks up a time in it.
 */
#include "engine/core/song_timeline.h"

#include <algorithm>
#include <utility>

#include "engine/core/song_walk.h"
#include "module/module.h"

namespace quorvia {

int SongTimeline::orderAt(double seconds) const {
    int best = -1;
    int first = -1;
    for (size_t i = 0; i < orderStart.size(); ++i) {
        const double start = orderStart[i];
        if (start < 0) continue;
        if (first < 0 || start < orderStart[static_cast<size_t>(first)]) first = static_cast<int>(i);
        // Starts need not rise with the index, since a jump can play a later order first, so the
        // whole list is scanned: starts {0, 20, 10} at 15 s give order 2. On equal starts the
        // higher index wins.
        if (start <= seconds && (best < 0 || start >= orderStart[static_cast<size_t>(best)])) best = static_cast<int>(i);
    }
    return best >= 0 ? best : first;
}

SongTimeline measureSongTimeline(const Module& module, double maxSeconds, int startOrder, PlaybackRules rules) {
    SongWalk walk = walkSong(module, {.rules = rules, .startOrder = startOrder, .maxSeconds = maxSeconds});
    SongTimeline result;
    result.duration = walk.duration;
    result.orderStart = std::move(walk.orderStart);
    return result;
}

}  // namespace quorvia
