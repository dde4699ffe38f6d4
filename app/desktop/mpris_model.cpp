/*
 * Shows the application to remote controls as an MPRIS player and carries their commands back.
 * readState takes a fresh snapshot, and poll compares it with the one kept in state_ and returns
 * the names of what changed. Reading also updates the record of the current track, seeks and laps,
 * so a snapshot taken inside a command may note a jump that takeSeeked hands out later. Commands
 * do not touch state_, which leaves their effects for the next poll to report. Play, pause, stop
 * and skipping go through the window's own buttons, while seeking, volume and the repeat settings
 * call the application directly.
 */
#include "app/desktop/mpris_model.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/application.h"
#include "app/command_ids.h"
#include "app/desktop/file_drop.h"
#include "module/format_table.h"
#include "module/module.h"

namespace quorvia {
namespace {

namespace fs = std::filesystem;

int64_t secondsToUs(double seconds) { return static_cast<int64_t>(std::llround(seconds * 1e6)); }

}  // namespace

// Formats may share a MIME type; each is listed once, in the order of the table's first use of it.
std::vector<std::string> mprisSupportedMimeTypes() {
    std::vector<std::string> types;
    for (const FormatRow& row : formatTable())
        if (std::find(types.begin(), types.end(), row.mimeType) == types.end()) types.emplace_back(row.mimeType);
    types.emplace_back(kPlaylistMimeType);
    return types;
}

// A field added to MprisPlayerState needs a line here, or its changes go unreported. Jumps in
// position are not among these names; they go through takeSeeked.
std::vector<std::string> changedMprisProperties(const MprisPlayerState& a, const MprisPlayerState& b) {
    std::vector<std::string> names;
    if (a.playbackStatus != b.playbackStatus) names.emplace_back("PlaybackStatus");
    if (a.loopStatus != b.loopStatus) names.emplace_back("LoopStatus");
    if (a.shuffle != b.shuffle) names.emplace_back("Shuffle");
    if (a.volume != b.volume) names.emplace_back("Volume");
    if (a.metadata != b.metadata) names.emplace_back("Metadata");
    if (a.canGoNext != b.canGoNext) names.emplace_back("CanGoNext");
    if (a.canGoPrevious != b.canGoPrevious) names.emplace_back("CanGoPrevious");
    if (a.canPlay != b.canPlay) names.emplace_back("CanPlay");
    if (a.canPause != b.canPause) names.emplace_back("CanPause");
    if (a.canSeek != b.canSeek) names.emplace_back("CanSeek");
    return names;
}

std::string fileUriOf(const fs::path& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (unsigned char c : path.string()) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri;
}

// Counting from the present seek count keeps seeks made before this object existed from being
// announced.
MprisModel::MprisModel(Application& app) : app_(app), seenSeeks_(app.seekCount()) { state_ = readState(); }

// The snapshot is dropped; it is read only to notice a jump up to this moment. Each jump is handed
// out once, and of several since the last call only the latest remains.
std::optional<int64_t> MprisModel::takeSeeked() {
    readState();
    return std::exchange(seeked_, std::nullopt);
}

// The player still counts as playing while paused, so both of its flags are needed to tell
// playing, paused and stopped apart.
bool MprisModel::isPlaying() const { return app_.player().isPlaying() && !app_.player().isPaused(); }
bool MprisModel::isPaused() const { return app_.player().isPlaying() && app_.player().isPaused(); }

MprisPlayerState MprisModel::readState() {
    const Module* module = app_.module();
    // Another song inside the same module is another track too.
    if (module != trackModule_ || app_.modulePath() != trackPath_ || app_.currentSubsong() != trackSubsong_) {
        trackModule_ = module;
        trackPath_ = app_.modulePath();
        trackSubsong_ = app_.currentSubsong();
        // A new number gives a new track id, which lets setPosition refuse a request meant for the
        // song before.
        if (module) ++trackNumber_;
        // Without this, a new song at lap 0 following one left at lap 3 would look like a jump.
        seenLaps_ = 0;
    }
    const SongTime now = app_.songTime();
    if (app_.seekCount() != seenSeeks_) {
        // The window moved the song.
        seenSeeks_ = app_.seekCount();
        if (module) seeked_ = secondsToUs(now.seconds);
    } else if (now.laps != seenLaps_ && module) {
        // A repeating song went round: its position jumped back.
        seeked_ = secondsToUs(now.seconds);
    }
    // Recorded after a seek as well, so that a lap count changed by the seek is not announced as a
    // second jump at the next read.
    seenLaps_ = now.laps;

    MprisPlayerState s;
    s.playbackStatus = isPlaying() ? "Playing" : isPaused() ? "Paused" : "Stopped";
    // Song repeat wins when both settings are on.
    s.loopStatus = app_.state().repeatSong ? "Track" : app_.state().playlistRepeat ? "Playlist" : "None";
    s.shuffle = app_.state().shuffle;
    // Full volume is 256, so 128 is shown as 0.5; setVolume converts back by the same factor.
    s.volume = app_.masterVolume() / 256.0;
    if (module) {
        s.metadata.trackId = "/org/quorvia/Track/" + std::to_string(trackNumber_);
        s.metadata.title = module->titleText();
        if (s.metadata.title.empty()) s.metadata.title = displayableUtf8(trackPath_.filename().string());
        // As the window's title says it: "Title 2/6" for a module holding several songs.
        if (app_.subsongCount() > 1)
            s.metadata.title += " " + std::to_string(trackSubsong_ + 1) + "/" + std::to_string(app_.subsongCount());
        s.metadata.url = trackPath_.empty() ? "" : fileUriOf(trackPath_);
        const double length = app_.songLengthSeconds();
        // -1 stands for a length that is not known; seek and setPosition then check no upper
        // limit.
        s.metadata.lengthUs = length >= 0.0 ? secondsToUs(length) : -1;
    }
    const Playlist* playlist = app_.playlist();
    const bool entries = playlist && playlist->entryCount() > 0;
    // Next also moves to the next song inside the module (see kCmdSubsongsAsTracks).
    s.canGoNext = playlist != nullptr ||
                  (app_.state().subsongsAsTracks && app_.currentSubsong() + 1 < app_.subsongCount());
    s.canGoPrevious = playlist != nullptr || isPlaying() || (app_.state().subsongsAsTracks && app_.currentSubsong() > 0);
    s.canPlay = module != nullptr || entries;
    s.canPause = module != nullptr;
    // isPlaying() is false during a pause, so this turns false then, in step with seek(), which
    // refuses as well.
    s.canSeek = module != nullptr && isPlaying() && app_.songTimeline().orderAt(0) >= 0;
    return s;
}

std::vector<std::string> MprisModel::poll() {
    MprisPlayerState now = readState();
    std::vector<std::string> changed = changedMprisProperties(state_, now);
    state_ = std::move(now);
    return changed;
}

int64_t MprisModel::positionUs() const { return secondsToUs(app_.songTime().seconds); }

void MprisModel::tapButton(int element) {
    // A button the user holds down with the mouse is left alone.
    if (!app_.state().penDown) app_.tapButton(element);
}

void MprisModel::play() {
    // The play button also pauses, so tapping it during play would do the opposite of what was
    // asked. A paused song passes this test and is resumed.
    if (isPlaying() || !readState().canPlay) return;
    tapButton(kPlayElement);
}

void MprisModel::pause() {
    if (isPlaying()) tapButton(kPlayElement);
}

void MprisModel::playPause() {
    if (isPlaying())
        pause();
    else
        play();
}

void MprisModel::stop() {
    // Asks the player itself, not isPlaying(), so that a paused song can be stopped too.
    if (app_.player().isPlaying()) tapButton(kStopElement);
}

void MprisModel::next() { tapButton(kForwardElement); }
void MprisModel::previous() { tapButton(kRewindElement); }

// Returns the position the application reports back, not the one asked for. When the seek is
// refused the counters stay untouched.
std::optional<int64_t> MprisModel::seekTo(int64_t targetUs) {
    const std::optional<double> at = app_.seekToSeconds(static_cast<double>(targetUs) / 1e6);
    if (!at) return std::nullopt;
    // Announced by the caller: not again as a seek made in the window.
    seenSeeks_ = app_.seekCount();
    seenLaps_ = app_.songTime().laps;
    return secondsToUs(*at);
}

std::optional<int64_t> MprisModel::seek(int64_t offsetUs) {
    if (!app_.module() || !isPlaying()) return std::nullopt;
    const int64_t now = positionUs();
    // Saturating: the offset comes from outside.
    const int64_t target = offsetUs > 0 && now > INT64_MAX - offsetUs ? INT64_MAX
                         : offsetUs < 0 && now < INT64_MIN - offsetUs ? INT64_MIN
                                                                       : now + offsetUs;
    const int64_t length = readState().metadata.lengthUs;
    // Past the end means the next track: at 170 s of a 180 s song, an offset of +20 s gives 190 s
    // and taps Forward. There is no new position to announce, hence nullopt.
    if (length >= 0 && target > length) {
        next();
        return std::nullopt;
    }
    // Going back stops at the start: -20 s at 5 s gives 0.
    return seekTo(std::max<int64_t>(0, target));
}

std::optional<int64_t> MprisModel::setPosition(std::string_view trackId, int64_t positionUs) {
    // Read afresh, so a song changed since the last poll already has its new id here and the old
    // one no longer matches. Positions out of range are refused, where seek() would clamp or skip.
    const MprisMetadata now = readState().metadata;
    if (!app_.module() || trackId != now.trackId || positionUs < 0) return std::nullopt;
    if (now.lengthUs >= 0 && positionUs > now.lengthUs) return std::nullopt;
    return seekTo(positionUs);
}

// True means that the file was of a usable kind and was passed on; the outcome of opening it is
// not reported.
bool MprisModel::openUri(std::string_view uri) {
    const fs::path path = fileUriToPath(uri);
    if (path.empty()) return false;
    switch (droppedFileKind(path)) {
    case DroppedFileKind::Module: app_.openModuleFile(path, true); return true;
    case DroppedFileKind::Playlist: app_.openPlaylistFile(path); return true;
    case DroppedFileKind::Other: return false;
    }
    return false;
}

void MprisModel::setVolume(double volume) {
    // clamp would let NaN through, and rounding it to an integer has no defined result.
    if (std::isnan(volume)) return;
    app_.setMasterVolume(static_cast<int>(std::lround(std::clamp(volume, 0.0, 1.0) * 256.0)));
}

bool MprisModel::setLoopStatus(std::string_view status) {
    // Track loops the song; Playlist goes round the playlist; None does neither.
    if (status != "None" && status != "Track" && status != "Playlist") return false;
    // Both settings are written each time, so "Track" also turns playlist repeat off and readState
    // gives back the same word that was set.
    app_.setRepeatSong(status == "Track");
    app_.setPlaylistRepeat(status == "Playlist");
    return true;
}

void MprisModel::setShuffle(bool on) { app_.setShuffle(on); }

}  // namespace quorvia
