// The numbers of the main window's menu commands. The radio choices of the output rate,
// buffer size and amplification are also what the settings store.
#pragma once

namespace quorvia {

// File menu.
inline constexpr int kCmdExit = 40002;
inline constexpr int kCmdAbout = 40003;
inline constexpr int kCmdOpenPlaylist = 40011;
inline constexpr int kCmdNewPlaylist = 40048;
inline constexpr int kCmdSavePlaylist = 40049;
inline constexpr int kCmdSavePlaylistAs = 40050;
inline constexpr int kCmdClosePlaylist = 40057;

// Song menu.
inline constexpr int kCmdRepeat = 40047;
// Song > Song Info...: shows the song window (message, instruments, samples, patterns).
inline constexpr int kCmdSongInfo = 40090;
// "Forward/Rewind through subsongs": the skip buttons first move through the songs inside
// the module, then to the next or previous playlist entry.
inline constexpr int kCmdSubsongsAsTracks = 40091;
// Song > Subsong: the song inside the module with index i (0-based) is kCmdSubsongFirst + i.
inline constexpr int kCmdSubsongFirst = 40100;
inline constexpr int kCmdSubsongLast = kCmdSubsongFirst + 255;

// Playlist > Edit Playlist...: shows the playlist editor.
inline constexpr int kCmdPlaylistEditor = 40055;
// Playlist: the order of play and what follows the last entry.
inline constexpr int kCmdShuffle = 40082;
inline constexpr int kCmdPlaylistRepeat = 40083;

// Settings, Mixer.
inline constexpr int kCmdVolumeRamping = 40015;
inline constexpr int kCmdInterpolation = 40016;  // on (linear) or off, as earlier versions had it
inline constexpr int kCmdInterpolationNone = 40400;
inline constexpr int kCmdInterpolationLinear = 40401;
inline constexpr int kCmdInterpolationCubic = 40402;
inline constexpr int kCmdInterpolationSinc = 40403;
inline constexpr int kCmdRate48000 = 40080;
inline constexpr int kCmdRate44100 = 40018;
inline constexpr int kCmdRate22050 = 40019;
inline constexpr int kCmdRate11025 = 40020;
inline constexpr int kCmdBufferLarge = 40021;   // 90 sub-blocks per buffer
inline constexpr int kCmdBufferMedium = 40022;  // 60
inline constexpr int kCmdBufferSmall = 40023;   // 30
inline constexpr int kCmdAmplifyAuto = 40081;   // the loudest that does not clip
inline constexpr int kCmdAmplify4 = 40039;      // "x 4": amplification shift 0
inline constexpr int kCmdAmplify2 = 40040;      // "x 2": shift 1
inline constexpr int kCmdAmplifyNone = 40041;   // "none": shift 2

// Settings.
inline constexpr int kCmdVolumeWindow = 40043;
inline constexpr int kCmdButtonLayout = 40064;
inline constexpr int kCmdKeepDeviceOn = 40062;  // "Don't turn off device"
// Settings > Playback rules: the rule set the next song start plays by.
inline constexpr int kCmdRulesTracker = 40092;
inline constexpr int kCmdRulesClassic = 40093;

// View.
inline constexpr int kCmdSmallView = 40028;
inline constexpr int kCmdVisualNone = 40032;
inline constexpr int kCmdVisualStandard1 = 40033;
inline constexpr int kCmdVisualStandard2 = 40034;
inline constexpr int kCmdPositionSlider = 40042;

// The menu bar's own items (drop-down menus; they send no command of their own).
inline constexpr int kMenuFile = 40009;
inline constexpr int kMenuSong = 40044;
inline constexpr int kMenuSettings = 40059;
inline constexpr int kMenuView = 40024;

}  // namespace quorvia
