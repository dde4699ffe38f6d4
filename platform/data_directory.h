// Where the program's installed data lives (the demo song, the desktop entry, the file
// types and icons it registers). An installed program finds it next to itself, as
// ../share/quorvia seen from the executable, whatever the installation prefix; a program
// run from the build tree finds the source tree's data/ folder.
//
//   if (auto dir = findDataDirectory()) readFile(*dir / "demo.mod");
#pragma once

#include <filesystem>
#include <optional>

namespace quorvia {

// The data directory of a program whose executable is `executable`: the installed
// location (the executable's directory, then QV_DATA_RELATIVE, by default
// "../share/quorvia") when it holds the demo song, else the build tree's data folder when
// that does, else nullopt.
std::optional<std::filesystem::path> dataDirectoryFor(const std::filesystem::path& executable,
                                                      const std::filesystem::path& buildTreeData);

// The same for the running program (/proc/self/exe) and this build's source data folder.
std::optional<std::filesystem::path> findDataDirectory();

}  // namespace quorvia
