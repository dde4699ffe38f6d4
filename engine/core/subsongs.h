// The songs inside one module. Game modules often hold several tunes in one order list: a
// level tune, a boss tune, a jingle, each reached only from its own first order (behind an
// end marker, or past a jump that the tunes before it end with). They are found by playing:
// the walk from order 0 marks every order it plays; the first order not yet played starts
// the next song, and so on to the end of the list.
//
//   std::vector<Subsong> songs = findSubsongs(module, kDefaultPlaybackRules);
//   player.start(&module, false, songs[1].startOrder);   // the second tune
#pragma once

#include <functional>
#include <vector>

#include "engine/core/song_walk.h"

namespace quorvia {

class Module;

struct Subsong {
    int number = 0;      // from 1, in order-list order
    int startOrder = 0;  // where playback starts it
    SongDuration duration;
};

// What playing a song once from one order gives (song_walk.h): which orders of the stored
// order list it played, and how long it lasted.
using SongWalker = std::function<SongWalk(int startOrder)>;

// The songs of `module` as `walk` plays them. A part of the order list whose orders hold
// no note is not a song. Never empty for a module with orders: when no part holds a
// note, the one song starts at order 0.
std::vector<Subsong> findSubsongs(const Module& module, const SongWalker& walk);
// With walkSong under `rules`.
std::vector<Subsong> findSubsongs(const Module& module, PlaybackRules rules);

}  // namespace quorvia
