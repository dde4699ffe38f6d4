// Application: playback control. What the skin buttons do, opening songs and playlists,
// walking a playlist (over entries that cannot be loaded), and the file dialogs.
#include "app/application.h"
#include "app/file_access.h"
#include "app/song_loading.h"

namespace quorvia {
namespace {

constexpr const char* kCouldNotSavePlaylistText = "Could not save the playlist";
constexpr const char* kNoEntryLoadsText = "None of the playlist's entries can be played.";

}  // namespace

int Application::buttonAction(int element, int state) {
    switch (element) {
    case kStopElement:
        // The song stays loaded: Play plays it again from its start.
        stopKeepingSong();
        return 0;
    case kRewindElement:
        if (!state_.seekRepeated) {
            if (isPlaying() && player_->getSubBlocksPlayed() >= kRewindRestartSubBlocks) {
                player_->reset(subsongStartOrder());
                seeked();
            } else if (stepSubsong(-1)) {
            } else if (playlist_) {
                // From a song that is not the playlist's current entry, Rewind goes to the
                // playlist's last entry (in its play order).
                const long previous =
                    songIsCurrentEntry() || !module_ ? playlist_->moveToPrevious() : selectEntry(playlist_->lastToPlay());
                if (previous >= 0)
                    openPlaylistEntry(previous, stopForEntryChange(), WalkDirection::Backward);
                else
                    stopAtListEnd();
            }
        }
        state_.rewindHeld = false;
        return 0;
    case kForwardElement:
        if (!state_.seekRepeated && stepSubsong(1)) {
        } else if (!state_.seekRepeated && playlist_) {
            // From a song that is not the playlist's current entry, Forward goes to the
            // playlist's first entry (in its play order).
            const long next =
                songIsCurrentEntry() || !module_ ? playlist_->moveToNext() : selectEntry(playlist_->firstToPlay());
            if (next >= 0)
                openPlaylistEntry(next, stopForEntryChange());
            else
                stopAtListEnd();
        }
        state_.forwardHeld = false;
        return 0;
    case kPlayElement:
        if (state == 0) {
            if (isPlaying()) player_->pause();
            return 0;
        }
        if (!module_) {
            if (!playlist_ || playlist_->entryCount() == 0) {
                chooseModuleFile();
            } else {
                const long current = playlist_->currentIndex;
                openPlaylistEntry(current >= 0 && current < static_cast<long>(playlist_->entryCount())
                                      ? current
                                      : playlist_->firstToPlay(),
                                  true);
            }
        }
        if (!module_) return 0;
        if (player_->isPaused()) {
            showError(player_->play());
            return 1;
        }
        if (isPlaying()) return 1;
        return startModule() ? 1 : 0;
    default:
        return 0;
    }
}

bool Application::songIsCurrentEntry() const {
    if (!playlist_ || !module_) return false;
    const long current = playlist_->currentIndex;
    return current >= 0 && current < static_cast<long>(playlist_->entryCount()) &&
           playlist_->entryPath(current) == modulePath_.native();
}

long Application::selectEntry(long index) { return playlist_->select(index) ? index : -1; }

void Application::stopKeepingSong() {
    if (isPlaying()) showError(player_->stop());
    setElement(kPlayElement, false);
    clock_.stopped(false);
}

void Application::stopAtListEnd() {
    // No entry to go to: the song stays loaded and stopped, as Stop leaves it.
    stopKeepingSong();
    refreshEditor();
}

bool Application::stopForEntryChange() {
    // The song that played stays loaded until the next one has loaded in its place.
    const bool wasPlaying = isPlaying();
    stopKeepingSong();
    return wasPlaying;
}

bool Application::openPlaylistEntry(long index, bool start, WalkDirection direction) {
    const long count = static_cast<long>(playlist_->entryCount());
    long tried = 0;
    std::string firstFailure;
    // Entries that cannot be loaded are passed over, each with a notice that waits for no
    // one; they are shown with the song that plays instead (a new song clears older ones).
    std::vector<std::string> skipped;
    const auto showSkipped = [&] {
        for (const std::string& line : skipped) addNotice(line);
    };
    for (long i = index; playlist_->select(i);) {
        const std::filesystem::path path = playlist_->entryPath(i);
        SongLoad load = loadShowingProgress(path);
        if (load.module) {
            installModule(std::move(load.module), path);
            // An entry that is one song inside the module plays that song.
            chooseEntrySubsong(playlist_->entry(static_cast<size_t>(i)).subsong);
            showSkipped();
            if (start) startModule();
            refreshEditor();
            return true;
        }
        const std::string why = path.filename().string() + ": " + load.reason;
        if (firstFailure.empty()) firstFailure = why;
        skipped.push_back("Skipped " + why);
        ++tried;
        i = direction == WalkDirection::Forward ? playlist_->moveToNext() : playlist_->moveToPrevious();
        if (i < 0) break;
        if (tried >= count) {
            // A repeating list has gone round and every entry failed: back to its start.
            playlist_->currentIndex = -1;
            playlist_->nextIndex = static_cast<int32_t>(playlist_->firstToPlay());
            break;
        }
    }
    showSkipped();
    refreshEditor();
    // Only a list of which not one entry loads stops with a message.
    if (count > 0 && tried >= count) host_.showMessage(std::string(kNoEntryLoadsText) + "\n\n" + firstFailure, kErrorCaption);
    return false;
}

void Application::releaseButtons(bool penIsDown) {
    if (penIsDown || !screenReady_) return;
    for (int element : {kForwardElement, kRewindElement, kStopElement}) setElement(element, false);
    // Play stays pressed in while a song runs, unlike the three buttons above, which spring back.
    if (!isPlaying()) setElement(kPlayElement, false);
    if (state_.infoPage == kLoadingInfoPage) state_.infoPage = 0;
}

// Returns whether the song was loaded, not whether it started.
bool Application::openModuleFile(const std::filesystem::path& path, bool start) {
    // The song is loaded beside the one playing, which goes on if the new one fails.
    SongLoad load = loadShowingProgress(path);
    if (!load.module) {
        host_.showMessage(loadFailureText(load, path), kErrorCaption);
        return false;
    }
    installModule(std::move(load.module), path);
    if (start) startModule();
    return true;
}

SongLoad Application::loadShowingProgress(const std::filesystem::path& path) {
    const int infoPage = state_.infoPage;
    // The page is painted before loadSong(), which holds up this thread until it returns. The
    // earlier page is put back for a failed load as well, since failure arrives in the result.
    state_.infoPage = kLoadingInfoPage;
    repaint();
    SongLoad load = loadSong(path);
    state_.infoPage = infoPage;
    return load;
}

void Application::installModule(std::unique_ptr<Module> module, const std::filesystem::path& path) {
    if (isPlaying()) {
        setElement(kPlayElement, false);
        showError(player_->stop());
    }
    destroyModule();
    module_ = std::move(module);
    modulePath_ = path;
    clock_.setSong(module_.get(), 0, player_->getPlaybackRules());
    // The notices were about the songs before this one; what this one's file lacks is shown
    // in their place.
    clearNotices();
    for (const std::string& warning : module_->loadWarnings) addNotice(path.filename().string() + ": " + warning);
    subsongs_ = findSubsongs(*module_, player_->getPlaybackRules());
    subsong_ = 0;
}

bool Application::startModule() {
    // Auto amplification finds each song's own level, from x 4 down.
    if (state_.amplifyCommand == kCmdAmplifyAuto) player_->ampShift = kAutoAmplifyStartShift;
    // The song's times follow the rules it now starts with.
    if (clock_.rules() != player_->getPlaybackRules())
        clock_.setSong(module_.get(), clock_.startOrder(), player_->getPlaybackRules());
    const ErrorCode code = player_->start(module_.get(), state_.repeatSong, subsongStartOrder());
    showError(code);
    if (code != kOk) return false;
    clock_.started(player_->getElapsedSeconds());
    setElement(kPlayElement, true);
    return true;
}

void Application::chooseModuleFile() {
    if (state_.volumeWindowShown) host_.showVolumeWindow(false);
    // What is opened plays, as in any desktop player.
    if (auto path = host_.chooseModuleFile()) openModuleFile(*path, true);
    if (state_.volumeWindowShown) host_.showVolumeWindow(true);
}

bool Application::savePlaylist() {
    if (!playlist_) return false;
    if (playlistPath_.empty()) return savePlaylistAs();
    if (playlist_->write(playlistPath_)) return true;
    host_.showMessage(std::string(kCouldNotSavePlaylistText) + "\n\n" + playlistPath_.string(), kErrorCaption);
    return false;
}

bool Application::savePlaylistAs() {
    if (state_.volumeWindowShown) host_.showVolumeWindow(false);
    bool saved = false;
    std::filesystem::path start = playlistPath_;
    while (auto path = host_.choosePlaylistSaveFile(start)) {
        if (!playlist_) break;
        // A name without an extension gets the playlist's own; the question about replacing
        // a file is about that name, not the one typed.
        if (!path->has_extension()) *path += ".qvl";
        std::error_code error;
        if (std::filesystem::exists(*path, error) && !host_.confirmReplace(*path)) {
            start = *path;  // choose again
            continue;
        }
        saved = playlist_->write(*path);
        if (saved)
            playlistPath_ = *path;
        else
            host_.showMessage(std::string(kCouldNotSavePlaylistText) + "\n\n" + path->string(), kErrorCaption);
        break;
    }
    if (state_.volumeWindowShown) host_.showVolumeWindow(true);
    return saved;
}

void Application::choosePlaylistFile() {
    if (state_.volumeWindowShown) host_.showVolumeWindow(false);
    if (auto path = host_.choosePlaylistFile()) openPlaylistFile(*path);
    if (state_.volumeWindowShown) host_.showVolumeWindow(true);
}

bool Application::openPlaylistFile(const std::filesystem::path& path) { return openPlaylistFile(path, true); }

bool Application::openPlaylistFile(const std::filesystem::path& path, bool ask) {
    // The file is read first: one that cannot be read is reported and the current
    // playlist stays, so that a later Save cannot write over the file that was chosen.
    auto replacement = std::make_unique<Playlist>();
    if (!replacement->read(path)) {
        const std::string reason = unreadableReason(path);
        SongLoad failure;
        failure.code = reason.empty() ? kErrLoaderFailed : kErrFileNotFound;
        failure.reason = reason.empty() ? "not a Quorvia playlist, or a damaged one" : reason;
        host_.showMessage(loadFailureText(failure, path), kErrorCaption);
        return false;
    }
    if (playlist_ && ask && !askUnsavedChanges("Open playlist...")) return false;
    replacePlaylist(std::move(replacement), path);
    return true;
}

void Application::replacePlaylist(std::unique_ptr<Playlist> playlist, const std::filesystem::path& path) {
    // An open editor shows the playlist it was opened on: it is closed and opened again.
    const bool editorWasOpen = host_.editorOpen();
    if (editorWasOpen) host_.closeEditor();
    playlist_ = std::move(playlist);
    playlistPath_ = path;
    applyPlayOrder();
    if (editorWasOpen && playlist_) host_.openEditor();
}

bool Application::askUnsavedChanges(const std::string& caption) {
    return settleUnsavedChanges(caption) != AppHost::Answer::Cancel;
}

AppHost::Answer Application::settleUnsavedChanges(const std::string& caption) {
    if (!playlist_ || !playlist_->modified) return AppHost::Answer::Yes;
    switch (host_.askYesNoCancel(kUnsavedPlaylistText, caption)) {
    case AppHost::Answer::Yes:
        // Saved where it belongs (Save as only for a playlist without a file); a save that
        // is cancelled or fails cancels the command, so that nothing is lost.
        return savePlaylist() ? AppHost::Answer::Yes : AppHost::Answer::Cancel;
    case AppHost::Answer::No: return AppHost::Answer::No;
    case AppHost::Answer::Cancel: return AppHost::Answer::Cancel;
    }
    return AppHost::Answer::Cancel;
}

void Application::discardPlaylistEdits() {
    if (!playlist_ || !playlist_->modified) return;
    // Back to the playlist as its file holds it; one never saved goes altogether.
    auto saved = std::make_unique<Playlist>();
    if (playlistPath_.empty() || !saved->read(playlistPath_)) {
        host_.closeEditor();
        playlist_.reset();
        return;
    }
    // The song playing stays the current entry where the saved list still has it there.
    const long current = playlist_->currentIndex;
    if (current >= 0 && static_cast<size_t>(current) < saved->entryCount() &&
        static_cast<size_t>(current) < playlist_->entryCount() &&
        saved->entryPath(current) == playlist_->entryPath(current))
        saved->select(current);
    replacePlaylist(std::move(saved), playlistPath_);
}

void Application::showError(ErrorCode code) {
    // Callers hand over results unchecked; a code outside this range shows nothing.
    if (code < kErrFileNotFound || code > kErrNoFreeDevice) return;
    if (const char* message = errorMessage(code)) host_.showMessage(message, kErrorCaption);
}

void Application::setDisplayPower(bool on) {
    if (!host_.setDisplayPower(on)) host_.showMessage(kDisplayOffUnsupportedText, kDisplayOffCaption);
}

}  // namespace quorvia
