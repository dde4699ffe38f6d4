/*
 * Runs the song walk from order 0 and keeps only its duration.
 */
#include "engine/core/song_length.h"

#include "engine/core/song_walk.h"

namespace quorvia {

SongDuration measureSongDuration(const Module& module, double maxSeconds, PlaybackRules rules) {
    return walkSong(module, 0, maxSeconds, rules).duration;
}

}  // namespace quorvia
