// Application: the songs inside one module. Song > Subsong plays one; with the setting on,
// Forward and Rewind (and so a remote control's Next and Previous) move through them
// before they move to another playlist entry.
#include <cstdio>

#include "app/application.h"

namespace quorvia {

int Application::subsongStartOrder() const {
    return subsong_ >= 0 && subsong_ < subsongCount() ? subsongs_[static_cast<size_t>(subsong_)].startOrder : 0;
}

bool Application::playSubsong(int index, bool start) {
    if (!module_ || index < 0 || index >= subsongCount()) return false;
    if (isPlaying()) stopKeepingSong();
    // The time shown and told to remote controls is that of the song chosen.
    if (index != subsong_) clock_.setSong(module_.get(), subsongs_[static_cast<size_t>(index)].startOrder, player_->getPlaybackRules());
    subsong_ = index;
    if (start) startModule();
    seeked();
    return true;
}

void Application::chooseEntrySubsong(int number) {
    if (number < 1 || number > subsongCount() || number - 1 == subsong_) return;
    subsong_ = number - 1;
    clock_.setSong(module_.get(), subsongs_[static_cast<size_t>(subsong_)].startOrder, player_->getPlaybackRules());
}

bool Application::currentEntryIsOneSong() const {
    return songIsCurrentEntry() && playlist_->entry(static_cast<size_t>(playlist_->currentIndex)).subsong > 0;
}

bool Application::stepSubsong(int direction) {
    // An entry that is one song inside its module is a track of its own.
    if (!state_.subsongsAsTracks || !module_ || currentEntryIsOneSong()) return false;
    const int next = subsong_ + direction;
    if (next < 0 || next >= subsongCount()) return false;
    // As between playlist entries: a song that was playing goes on playing.
    return playSubsong(next, isPlaying());
}

std::string Application::subsongLabel(const Subsong& song) {
    char text[48];
    if (song.duration.ends) {
        const auto s = static_cast<long>(song.duration.seconds);
        std::snprintf(text, sizeof text, "%d  %ld:%02ld", song.number, s / 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%d  (does not end)", song.number);
    }
    return text;
}

}  // namespace quorvia
