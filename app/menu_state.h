// What the main window's menus show when they open: the chosen radio items, the check
// marks and which playlist commands can be used. Application::menuState() fills it.
#pragma once

#include <string>
#include <vector>

namespace quorvia {

struct MenuState {
    // The command number of the chosen item of each radio group.
    int outputRateCommand = 0;  // 40018..40020, 40080
    int bufferSizeCommand = 0;  // 40021..40023
    int amplifyCommand = 0;     // 40039..40041, 40081
    int visualCommand = 0;      // 40032..40034
    int rulesCommand = 0;       // 40092, 40093
    int interpolationCommand = 0;  // 40400..40403

    // Check marks.
    bool volumeWindowShown = false;    // 40043
    bool positionSliderShown = false;  // 40042
    bool smallView = false;            // 40028
    bool repeatSong = false;           // 40047
    bool shuffle = false;              // 40082
    bool playlistRepeat = false;       // 40083
    bool keepDeviceOn = false;         // 40062
    bool interpolationOn = false;      // 40016
    bool volumeRampingOn = false;      // 40015
    bool subsongsAsTracks = false;     // 40090

    // Song > Subsong: one label for each song inside the module ("2  1:04"), shown when
    // there is more than one; the playing one is checked.
    std::vector<std::string> subsongLabels;
    int currentSubsong = -1;  // index into subsongLabels

    // Playlist commands; every other command is always enabled.
    bool savePlaylistEnabled = false;    // 40049: a playlist with unsaved changes
    bool savePlaylistAsEnabled = false;  // 40050: a playlist
    bool closePlaylistEnabled = false;   // 40057: a playlist

    // By command number: whether the item shows a check mark or a chosen radio bullet,
    // and whether it can be chosen. Commands the state does not cover are unchecked and
    // enabled.
    bool isChecked(int command) const;
    bool isEnabled(int command) const;
};

}  // namespace quorvia
