/*
 * Turns the seconds of output heard so far, passed in by the caller, into a position in the song.
 * setSong() measures the song and resets everything, so it comes first; started(), stopped() and
 * seekedToOrder() then change only flags and offset_, and at() combines these without changing any
 * state.
 */
#include "app/song_clock.h"

#include <algorithm>
#include <cmath>

#include "module/module.h"

namespace quorvia {

void SongClock::setSong(const Module* module, int startOrder, PlaybackRules rules) {
    rules_ = rules;
    startOrder_ = startOrder;
    timeline_ = module ? measureSongTimeline(*module, kMeasureSeconds, startOrder, rules) : SongTimeline{};
    hasSong_ = module != nullptr;
    running_ = false;
    atEnd_ = false;
    offset_ = 0.0;
    // Where a repeating song goes on after its end: its restart position, when a run
    // from the start reaches it.
    loopStart_ = 0.0;
    if (module && module->restartPosition < module->songLength &&
        module->restartPosition < timeline_.orderStart.size()) {
        const double start = timeline_.orderStart[module->restartPosition];
        // Keeping the start strictly below the length leaves at() a period above zero. A song
        // without an end has length -1, so it fails this test and loopStart_ stays 0.
        if (start > 0.0 && start < lengthSeconds()) loopStart_ = start;
    }
}

double SongClock::lengthSeconds() const {
    return hasSong_ && timeline_.duration.ends ? timeline_.duration.seconds : -1.0;
}

void SongClock::started(double heardSeconds) {
    running_ = hasSong_;
    atEnd_ = false;
    offset_ = -heardSeconds;
}

void SongClock::stopped(bool atEnd) {
    running_ = false;
    atEnd_ = atEnd && hasSong_;
    offset_ = 0.0;
}

void SongClock::seekedToOrder(int order, double heardSeconds) {
    if (!running_ || order < 0 || static_cast<size_t>(order) >= timeline_.orderStart.size()) return;
    const double start = timeline_.orderStart[static_cast<size_t>(order)];
    if (start < 0.0) return;
    // In a longer song, with an order starting at 60 s and 45 s heard, the offset is 15, so at(50)
    // gives 65 s.
    offset_ = start - heardSeconds;
}

SongTime SongClock::at(double heardSeconds, bool ended) const {
    SongTime time;
    if (!hasSong_) return time;
    const double length = lengthSeconds();
    if (!running_) {
        time.seconds = atEnd_ && length > 0.0 ? length : 0.0;
        return time;
    }
    double t = std::max(0.0, heardSeconds + offset_);
    if (length > 0.0 && t >= length) {
        const double period = length - loopStart_;
        if (ended || period <= 0.0) {
            t = length;
        } else {
            // Still playing past its end: the song went round, back to where it loops.
            const double beyond = t - length;
            // With length 100, loopStart_ 20 and t 270, beyond is 170 and period 80: laps is 3 and
            // t becomes 30.
            time.laps = 1 + static_cast<uint64_t>(beyond / period);
            t = loopStart_ + std::fmod(beyond, period);
        }
    }
    time.seconds = t;
    return time;
}

}  // namespace quorvia
