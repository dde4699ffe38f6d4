// Makes the desktop know the program: its desktop entry, the MIME types of the module
// and playlist files, and its icon, written under the user's data directory
// ($XDG_DATA_HOME, else ~/.local/share) at every start.
//
//   installDesktopFiles(*userDataHome(), programPath, [](const std::vector<std::string>& argv) {
//       runProgram(argv);      // no shell: each argument is passed as it stands
//   });
//
// A file is written only when its content differs from what is there; the desktop's
// databases are refreshed (update-mime-database, update-desktop-database) only after
// their files changed. Nothing here fails the program: a place that cannot be written
// is left as it is.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvia {

// A file the desktop integration consists of, relative to the data directory.
struct DesktopFile {
    std::filesystem::path relativePath;
    std::vector<uint8_t> bytes;
};

// The files for a program at `programPath`: the entry (applications/org.quorvia.Quorvia.desktop,
// named after the application id)
// with its Exec line for that path, the MIME package (mime/packages/quorvia.xml) and the
// icons (icons/hicolor/SIZE/apps/quorvia.png). Without the entry when the path cannot
// be put in one.
std::vector<DesktopFile> desktopFiles(const std::string& programPath);

// The user's data directory: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share; nullopt without either.
std::optional<std::filesystem::path> userDataHome();

using ToolRunner = std::function<void(const std::vector<std::string>& argv)>;

struct DesktopInstallResult {
    int written = 0;   // files that changed
    int failed = 0;    // files that could not be written
};

// Writes the changed files under `dataHome` and refreshes the databases whose files
// changed through `runTool` (argv[0] is the tool's name, to be looked up in PATH). An entry
// earlier versions wrote under the old name (applications/quorvia.desktop) is removed
// once the new one is there.
DesktopInstallResult installDesktopFiles(const std::filesystem::path& dataHome, const std::string& programPath,
                                         const ToolRunner& runTool);

}  // namespace quorvia
