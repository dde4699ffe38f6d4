// When each order of a song first plays, found by the song's walk (song_walk.h), as
// measureSongDuration is. Seeking to a time goes to the order that holds it.
//
//   SongTimeline t = measureSongTimeline(module);
//   player.setOrder(t.orderAt(90.0));   // the order playing 90 s into the song
#pragma once

#include <vector>

#include "engine/core/song_length.h"

namespace quorvia {

class Module;

struct SongTimeline {
    SongDuration duration;
    // Seconds from the song's start at which order i first plays; negative for an order
    // that a straight run from the start never reaches.
    std::vector<double> orderStart;

    // The order that holds time `seconds`: the reached order with the latest start at or
    // before it (the first order for times before the start, -1 for an empty song).
    int orderAt(double seconds) const;
};

// Plays the song once from `startOrder` (a song inside the module, see subsongs.h) under
// `rules`. orderStart covers the whole stored order list.
SongTimeline measureSongTimeline(const Module& module, double maxSeconds = 7200.0, int startOrder = 0,
                                 PlaybackRules rules = kDefaultPlaybackRules);

}  // namespace quorvia
