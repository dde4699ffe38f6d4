// The settings record kept in a key file, $XDG_CONFIG_HOME/quorvia/settings.ini:
//
//   [Quorvia]
//   QUORVIA_0=40019
//   ...
//   QUORVIA_b=-1
//
// read() gives the record only when all twelve values are there and are whole numbers, so a
// damaged, partial or unreadable file means the defaults. write() replaces the whole file
// atomically (a new file renamed over the old one), so a crash while saving leaves the old
// settings, and creates the directory first.
#pragma once

#include <filesystem>
#include <optional>

#include "app/settings.h"

namespace quorvia {

class SettingsFile : public SettingsStore {
public:
    explicit SettingsFile(std::filesystem::path path) : path_(std::move(path)) {}

    // settings.ini in the user's configuration directory ($XDG_CONFIG_HOME or ~/.config).
    static std::filesystem::path defaultPath();

    std::optional<SettingsRecord> read() override;
    bool write(const SettingsRecord& record) override;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace quorvia
