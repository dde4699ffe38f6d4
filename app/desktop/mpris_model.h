// What the desktop's media keys, sound menus and playerctl see of the player, and what
// their requests do: the MPRIS 2 player state read from the Application, and its methods
// carried out as the buttons would. The D-Bus side (app/gtk/mpris_service.*) only
// converts types; every rule lives here.
//
//   MprisModel model(application);
//   every display timer tick: for (auto& name : model.poll()) announce(name, ...);
//                             if (auto at = model.takeSeeked()) emitSeeked(*at);
//   on a call:                model.playPause();  if (auto at = model.seek(us)) emitSeeked(*at);
//
// Everything runs on the user-interface thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>


namespace quorvia {

class Application;
class Module;

inline constexpr const char* kMprisNoTrack = "/org/mpris/MediaPlayer2/TrackList/NoTrack";
inline constexpr const char* kPlaylistMimeType = "application/x-quorvia-playlist";

// The MIME types the player opens: those of the module formats and the playlist's, each
// once.
std::vector<std::string> mprisSupportedMimeTypes();

struct MprisMetadata {
    std::string trackId = kMprisNoTrack;  // a D-Bus object path
    std::string title;                    // the song's title, or its file name
    std::string url;                      // file:// URI of the song
    int64_t lengthUs = -1;                // -1: unknown (the song does not end)
    bool operator==(const MprisMetadata&) const = default;
};

// The player properties that are announced when they change (Position is polled by the
// clients instead; Rate and CanControl never change).
struct MprisPlayerState {
    std::string playbackStatus = "Stopped";  // "Playing", "Paused", "Stopped"
    std::string loopStatus = "None";         // "Track" with Repeat on, "Playlist" with playlist repeat
    bool shuffle = false;
    double volume = 1.0;                     // the master volume 0..256 as 0.0..1.0
    MprisMetadata metadata;
    bool canGoNext = false;
    bool canGoPrevious = false;
    bool canPlay = false;
    bool canPause = false;
    bool canSeek = false;
    bool operator==(const MprisPlayerState&) const = default;
};

// The names of the properties that differ between two states, in a fixed order.
std::vector<std::string> changedMprisProperties(const MprisPlayerState& before, const MprisPlayerState& after);

// "file://" and the path with every byte outside the unreserved characters and "/"
// percent-encoded.
std::string fileUriOf(const std::filesystem::path& path);

class MprisModel {
public:
    explicit MprisModel(Application& app);

    // Reads the application's state; the names of the properties that changed since the
    // last poll (the first poll reports none). A new song is measured here (how long it
    // plays and when each order starts).
    std::vector<std::string> poll();
    // The new position when the window moved the song (slider, held Forward or Rewind,
    // Rewind restarting it) or a repeating song went round since the last call, for the
    // Seeked signal; nullopt otherwise.
    std::optional<int64_t> takeSeeked();
    const MprisPlayerState& state() const { return state_; }
    // The song's position in microseconds (within its length; a repeating song goes back
    // each time round).
    int64_t positionUs() const;

    // The Play button's toggle as the buttons do it: Play starts or resumes, Pause pauses,
    // PlayPause toggles. Nothing happens where the button would open a file dialog (no
    // song and no playlist).
    void play();
    void pause();
    void playPause();
    void stop();
    // Forward and Rewind, so that the playlist moves exactly as with the buttons.
    void next();
    void previous();
    // Moves by `offsetUs` to the order that holds the new time; past the song's end it is
    // Next. The new position for the Seeked signal, or nullopt when nothing moved.
    std::optional<int64_t> seek(int64_t offsetUs);
    // Moves to the order that holds `positionUs` of the song `trackId`; ignored for another
    // track or a position outside the song.
    std::optional<int64_t> setPosition(std::string_view trackId, int64_t positionUs);
    // Opens a file:// module (and plays it) or playlist; false for anything else.
    bool openUri(std::string_view uri);
    // Volume 0.0..1.0 (clamped; not a number: ignored).
    void setVolume(double volume);
    // "None", "Track" (Repeat) or "Playlist" (playlist repeat); false (nothing changed)
    // for any other value.
    bool setLoopStatus(std::string_view status);
    void setShuffle(bool on);

private:
    MprisPlayerState readState();
    void tapButton(int element);
    bool isPlaying() const;
    bool isPaused() const;
    std::optional<int64_t> seekTo(int64_t targetUs);

    Application& app_;
    MprisPlayerState state_;
    const Module* trackModule_ = nullptr;
    std::filesystem::path trackPath_;
    uint64_t trackNumber_ = 0;
    int trackSubsong_ = 0;  // the song inside the module of that track
    uint64_t seenSeeks_ = 0;         // the application's seek count last seen
    uint64_t seenLaps_ = 0;          // the times round of a repeating song last seen
    std::optional<int64_t> seeked_;  // a seek made in the window, not yet announced
};

}  // namespace quorvia
