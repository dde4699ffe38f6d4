// A text trace of what the replay engine computes, one line per row played: the time, the
// position and, for each channel, its current note, period, volume and the effects of the
// row. For checking by eye where a song sounds other than it should:
//
//     writeRowTrace(module, std::cout, 60);   // the first minute
//
// A line reads
//     12.345 o1 p2 r48 | 0: A#3 p453 v255 0A:03 | 1: ...
// with the note as the engine last started it (--- before any), the period the voice
// plays, the channel volume 0..255 and the row's effect slots as code:operand in hex
// (empty slots left out). Impulse Tracker songs add the voices that play on in the
// background after a new note, as "bg<channel>: <note> v<voice volume>".
#pragma once

#include <iosfwd>

#include "engine/core/playback_rules.h"

namespace quorvia {
class Module;
}

namespace quorvia::cli {

// Plays the song once without mixing, as far as `maxSeconds`. False when it cannot play.
bool writeRowTrace(const Module& module, std::ostream& out, double maxSeconds,
                   PlaybackRules rules = kDefaultPlaybackRules);

}  // namespace quorvia::cli
