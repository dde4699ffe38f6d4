/*
 * Answers, for one menu command at a time, whether its item is marked and whether it can be
 * chosen. Both methods only compare the command with the fields of the state and change nothing,
 * so the answers are as current as the last filling of those fields.
 */
#include "app/menu_state.h"

#include "app/command_ids.h"

namespace quorvia {

bool MenuState::isChecked(int command) const {
    switch (command) {
    case kCmdRate48000:
    case kCmdRate44100:
    case kCmdRate22050:
    case kCmdRate11025: return command == outputRateCommand;
    case kCmdBufferLarge:
    case kCmdBufferMedium:
    case kCmdBufferSmall: return command == bufferSizeCommand;
    case kCmdAmplifyAuto:
    case kCmdAmplify4:
    case kCmdAmplify2:
    case kCmdAmplifyNone: return command == amplifyCommand;
    case kCmdVisualNone:
    case kCmdVisualStandard1:
    case kCmdVisualStandard2: return command == visualCommand;
    case kCmdRulesTracker:
    case kCmdRulesClassic: return command == rulesCommand;
    case kCmdVolumeWindow: return volumeWindowShown;
    case kCmdPositionSlider: return positionSliderShown;
    case kCmdSmallView: return smallView;
    case kCmdRepeat: return repeatSong;
    case kCmdShuffle: return shuffle;
    case kCmdPlaylistRepeat: return playlistRepeat;
    case kCmdKeepDeviceOn: return keepDeviceOn;
    // A check mark of its own, independent of which of the four interpolation items below is
    // chosen.
    case kCmdInterpolation: return interpolationOn;
    case kCmdInterpolationNone:
    case kCmdInterpolationLinear:
    case kCmdInterpolationCubic:
    case kCmdInterpolationSinc: return command == interpolationCommand;
    case kCmdVolumeRamping: return volumeRampingOn;
    case kCmdSubsongsAsTracks: return subsongsAsTracks;
    // The range test comes first: with currentSubsong at -1, the command just below
    // kCmdSubsongFirst would otherwise match. With currentSubsong at 2, only kCmdSubsongFirst + 2
    // is checked.
    default: return command >= kCmdSubsongFirst && command <= kCmdSubsongLast && command - kCmdSubsongFirst == currentSubsong;
    }
}

bool MenuState::isEnabled(int command) const {
    switch (command) {
    case kCmdSavePlaylist: return savePlaylistEnabled;
    case kCmdSavePlaylistAs: return savePlaylistAsEnabled;
    case kCmdClosePlaylist:
    case kCmdPlaylistEditor: return closePlaylistEnabled;  // there is a playlist
    default: return true;
    }
}

}  // namespace quorvia
