// Where in the song the listener is, and how long the song is: the time heard since the
// song started, moved by every seek, and with Repeat brought back into the song each time
// it goes round (a "lap"). Lengths and order start times come from measuring the song.
//
//   clock.setSong(&module, 0, rules);            // a new song: measured here
//   clock.started();                             // played from its start
//   clock.seekedToOrder(order, heardSeconds);    // moved by the window or a remote
//   SongTime t = clock.at(heardSeconds, ended);  // t.seconds within 0 .. length
//   clock.stopped(atEnd);                        // 0, or the length when it ran to its end
#pragma once

#include <cstdint>

#include "engine/core/song_timeline.h"

namespace quorvia {

class Module;

struct SongTime {
    double seconds = 0.0;  // position in the song, 0 .. its length when it has one
    uint64_t laps = 0;     // times the song went round since it started or was moved
};

class SongClock {
public:
    // Songs that have not ended after this long are measured no further: they loop, so
    // they have no length, and every order they reach has been reached by then.
    static constexpr double kMeasureSeconds = 1200.0;

    // A new song (null: none), played from `startOrder` (a song inside the module) by
    // `rules`. Measures it; nothing plays yet.
    void setSong(const Module* module, int startOrder, PlaybackRules rules);
    // What the song was measured from and by.
    int startOrder() const { return startOrder_; }
    PlaybackRules rules() const { return rules_; }
    const SongTimeline& timeline() const { return timeline_; }
    // The song's length in seconds; negative when it does not end (or there is none).
    double lengthSeconds() const;

    // Played from its start; `heardSeconds` is what the output has played of it so far.
    void started(double heardSeconds = 0.0);
    // Stopped: the position is the start again, or the end when the song ran to it.
    void stopped(bool atEnd);
    // The song was moved to the start of `order` when `heardSeconds` had been heard. An
    // order that a straight run never reaches keeps the position running as it was.
    void seekedToOrder(int order, double heardSeconds);
    // Whether the song is playing or paused (not stopped).
    bool running() const { return running_; }

    // The position when `heardSeconds` have been heard; `ended`: the song has ended.
    SongTime at(double heardSeconds, bool ended) const;

private:
    SongTimeline timeline_;
    PlaybackRules rules_ = kDefaultPlaybackRules;
    int startOrder_ = 0;
    bool hasSong_ = false;
    bool running_ = false;
    bool atEnd_ = false;
    double offset_ = 0.0;     // position = heard + offset, before laps are taken off
    double loopStart_ = 0.0;  // where a repeating song goes on after its end
};

}  // namespace quorvia
