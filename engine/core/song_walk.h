// A song played without mixing from a start order under a rule set: the orders and rows
// it plays, when each order first plays, how long it lasts and where it ends. The song's
// length everywhere (info, the playlist, MPRIS, the time display, seeking by time) comes
// from this walk, which runs the same player as playback, so a render lasts what the walk
// says.
//
//   SongWalk w = walkSong(module, {.rules = PlaybackRules::Tracker, .startOrder = 0});
//   if (w.duration.ends) std::printf("%.2f s, back to order %d row %d\n", w.duration.seconds, w.endOrder, w.endRow);
//   w.played[5];   // order 5 played on the way
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/playback_rules.h"
#include "engine/core/row_visits.h"
#include "engine/core/song_length.h"

namespace quorvia {

class Module;

struct WalkOptions {
    PlaybackRules rules = kDefaultPlaybackRules;
    int startOrder = 0;
    double maxSeconds = 7200.0;
    bool repeat = false;  // a repeating walk only ends at maxSeconds
};

struct SongWalk {
    SongDuration duration;
    // Where the song ended: the row it would come back to when `loopsBack`, else the
    // order that was playing when the order list ran out.
    int endOrder = -1;
    int endRow = -1;
    bool loopsBack = false;
    // For each order of the stored order list: the seconds from the start at which it
    // first plays (negative when never reached), and whether it played.
    std::vector<double> orderStart;
    std::vector<bool> played;
    // Every row played on the way.
    RowVisits rows;

    bool rowPlayed(int order, int row) const { return rows.visited(order, row); }
};

SongWalk walkSong(const Module& module, const WalkOptions& options = {});
// Played once from `startOrder`.
SongWalk walkSong(const Module& module, int startOrder, double maxSeconds = 7200.0,
                  PlaybackRules rules = kDefaultPlaybackRules);

}  // namespace quorvia
