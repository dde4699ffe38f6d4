// What the window remembers of how it was left: kept beside the twelve settings, in a group
// of its own, so that those keep their names and meaning.
#pragma once

#include <optional>
#include <string>
#include <utility>

namespace quorvia {

struct ViewSettings {
    int zoom = 2;                  // the picture's scale, 1..8 (app/window_fit.h)
    int visualMode = 0;            // 0 song information, 1 visual 1, 2 visual 2
    bool positionSlider = false;
    bool smallView = false;
    std::optional<std::pair<int, int>> windowPosition;  // where the window was, if known
    std::string moduleFolder;      // the folder the Open File dialog showed last
    std::string playlistFolder;    // the folder of the playlist dialogs
    std::string editorFolder;      // the folder the playlist editor's browser showed last
    bool operator==(const ViewSettings&) const = default;
};

}  // namespace quorvia
