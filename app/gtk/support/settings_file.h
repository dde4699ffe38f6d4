// The settings kept in a key file, $XDG_CONFIG_HOME/quorvia/settings.ini:
//
//   [Quorvia]
//   QUORVIA_0=40019
//   ...
//   QUORVIA_b=-1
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
//
// read() takes each value on its own: one that is missing or not a whole number of 32 bits
// gives its default, and the others are kept; only a file that is not there, or not a key
// file with the [Quorvia] group, gives nothing. The [View] group is read alike, value by
// value. write() replaces the whole file atomically (a new file renamed over the old one),
// so a crash while saving leaves the old settings, and creates the directory first.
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

    std::optional<SettingsRecord> read() override;
    // Writes the record and `view`. On failure, `lastError` says why.
    bool write(const SettingsRecord& record) override;

    const std::filesystem::path& path() const { return path_; }

    // The view read by the last read() (defaults where nothing was read), written with the
    // record by write().
    ViewSettings view;
    std::string lastError;

private:
    std::filesystem::path path_;
};

}  // namespace quorvia
