// The settings kept in a key file, $XDG_CONFIG_HOME/quorvia/settings.ini:
//
//   [Quorvia]
//   OutputRate=44100
//   Amplify=x2
//   PlayKey=Space
//   ...                (the named values of app/settings.h)
//
//   [View]
//   Zoom=2
//   Visual=1
//   PositionSlider=false
//   SmallView=false
//   WindowX=100
//   WindowY=80
//   ModuleFolder=/home/user/songs
//   PlaylistFolder=/home/user/lists
//   EditorFolder=/home/user/songs/chip
//
// read() gives every value of the [Quorvia] group as text (a file of an earlier version
// holds QUORVIA_0 .. QUORVIA_b there), for settingsFromValues to judge each on its own;
// only a file that is not there, or not a key file with that group, gives nothing. The
// [View] group is read value by value. write() replaces the whole file atomically (a new
// file renamed over the old one), so a crash while saving leaves the old settings, and
// creates the directory first.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app/settings.h"
#include "app/view_settings.h"

namespace quorvia {

class SettingsFile : public SettingsStore {
public:
    explicit SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}

    // settings.ini in the user's configuration directory ($XDG_CONFIG_HOME or ~/.config).
    static std::filesystem::path defaultPath();

    std::optional<SettingsValues> read() override;
    // Writes the values and `view`. On failure, `lastError` says why.
    bool write(const SettingsValues& values) override;

    const std::filesystem::path& path() const { return path_; }

    // The view read by the last read() (defaults where nothing was read), written with the
    // values by write().
    ViewSettings view;
    std::string lastError;

private:
    std::filesystem::path path_;
};

}  // namespace quorvia
