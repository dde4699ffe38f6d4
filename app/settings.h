// The remembered settings: the named values the program works with, and the named keys
// they are stored under (settings.ini's [Quorvia] group):
//
//   OutputRate=44100          11025, 22050, 44100 or 48000
//   BufferSize=medium         large (90 sub-blocks per buffer), medium (60), small (30)
//   Amplify=x2                auto, x4, x2 or none
//   Interpolation=linear      none, linear, cubic or sinc (true and false of earlier
//                             versions read as linear and none)
//   VolumeRamping=true
//   MasterVolume=256          0..256
//   Repeat=false              the song loops
//   PlaylistRepeat=false      the playlist starts again after its last entry
//   Shuffle=false             the playlist plays in a random order
//   KeepAwake=false           the session does not idle while music plays
//   PlaybackRules=tracker     tracker or classic (engine/core/playback_rules.h)
//   PlayKey=Space             a key's name as the Button layout shows it, or none; one
//   StopKey=none ...          for every hot-key slot (kHotKeyValueNames)
//
// Each value is read on its own: one that is missing or damaged keeps its default, and the
// others apply. Files of earlier versions keep twelve numbers instead ("QUORVIA_0" ..
// "QUORVIA_b", the old record below); they are read as they meant and written back in
// the named form.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "app/command_ids.h"
#include "engine/core/playback_rules.h"
#include "mixer/interpolation.h"

namespace quorvia {

// Hot-key slots, in the order the settings and the Button layout keep them: Play, Stop,
// Forward, Rewind, Display, then Seek forward, Seek back, Volume up, Volume down.
inline constexpr int kHotKeySlots = 9;
using HotKeys = std::array<int16_t, kHotKeySlots>;
// The keys of a first start (virtual-key numbers; -1 none): Space plays and pauses, Down
// and Up go to the next and previous song, Right and Left seek, D changes the visual,
// + and - (the "=" and "-" keys) change the volume.
inline constexpr HotKeys kDefaultHotKeys = {0x20, -1, 0x28, 0x26, 0x44, 0x27, 0x25, 0xBB, 0xBD};

// What a radio command of the Mixer menu stands for: one table per choice, used by the
// menu commands and by the stored settings alike.
struct CommandValue {
    int command;
    int value;
};
inline constexpr std::array<CommandValue, 4> kOutputRates = {
    {{kCmdRate48000, 48000}, {kCmdRate44100, 44100}, {kCmdRate22050, 22050}, {kCmdRate11025, 11025}}};
inline constexpr std::array<CommandValue, 3> kBufferSizes = {  // sub-blocks per buffer
    {{kCmdBufferLarge, 90}, {kCmdBufferMedium, 60}, {kCmdBufferSmall, 30}}};
// The amplification shift of each choice; Auto starts every song at x 4 and steps down as
// far as the song needs not to clip.
inline constexpr int kAutoAmplifyStartShift = 0;
inline constexpr std::array<CommandValue, 4> kAmplifications = {
    {{kCmdAmplifyAuto, kAutoAmplifyStartShift}, {kCmdAmplify4, 0}, {kCmdAmplify2, 1}, {kCmdAmplifyNone, 2}}};
inline constexpr std::array<CommandValue, 2> kPlaybackRuleCommands = {
    {{kCmdRulesTracker, static_cast<int>(PlaybackRules::Tracker)}, {kCmdRulesClassic, static_cast<int>(PlaybackRules::Classic)}}};
inline constexpr std::array<CommandValue, 4> kInterpolationCommands = {
    {{kCmdInterpolationNone, static_cast<int>(Interpolation::None)},
     {kCmdInterpolationLinear, static_cast<int>(Interpolation::Linear)},
     {kCmdInterpolationCubic, static_cast<int>(Interpolation::Cubic)},
     {kCmdInterpolationSinc, static_cast<int>(Interpolation::Sinc)}}};
// The value `command` stands for in `table`; nullopt for a command that is not there.
std::optional<int> commandValue(std::span<const CommandValue> table, int command);

// The settings by name. The defaults are those of a first start: desktop-grade sound
// (44.1 kHz, interpolation and volume ramping on), as the command-line player plays.
struct Settings {
    int outputRateCommand = kCmdRate44100;
    int bufferSizeCommand = kCmdBufferMedium;
    int amplifyCommand = kCmdAmplify2;
    Interpolation interpolation = Interpolation::Sinc;
    bool volumeRamping = true;
    int masterVolume = 256;
    bool repeatSong = false;
    bool playlistRepeat = false;
    bool shuffle = false;
    bool subsongsAsTracks = true;  // Forward and Rewind move through the songs inside a module
    bool keepDeviceOn = false;
    PlaybackRules playbackRules = kDefaultPlaybackRules;
    HotKeys hotKeys = kDefaultHotKeys;
    bool operator==(const Settings&) const = default;
};

// The stored form: named keys and their texts.
using SettingsValues = std::map<std::string, std::string>;

// The named values of `settings`, every key written.
SettingsValues toValues(const Settings& settings);
// The settings of stored values, each checked on its own. Old numbered values are taken as
// the record they are (settingsFromRecord); a named value present beside them wins. A hot
// key that is no key, an ignored one (`isIgnoredKey`) or one already bound to an earlier
// slot leaves its slot empty; a slot without a stored value takes its default key unless
// that key is stored for another slot.
Settings settingsFromValues(const SettingsValues& values, bool (*isIgnoredKey)(int key));

// The name of each hot-key slot's value ("PlayKey" ...).
const char* hotKeyValueName(int slot);

// ---- The numbered record of earlier versions ----
//
//   index 0  output rate command (40018, 40019, 40020)
//         1  buffer size command (40021, 40022, 40023)
//         2  amplification command (40039, 40040, 40041)
//         3  mixing routine index 0..3 (bit 1 interpolation, bit 0 volume ramping)
//         4  master volume 0..256
//         5  repeat (0/1)
//         6  don't turn off device (0/1)
//         7..11  hot keys of Play, Stop, Forward, Rewind, Display (-1 = none)
inline constexpr int kSettingsCount = 12;
using SettingsRecord = std::array<int32_t, kSettingsCount>;
// The settings of an old record, each value checked on its own; a hot key keeps the low
// 16 bits of its value. An empty slot there meant "Space or the media key acts": it takes
// its default key now (unless another slot holds that key), as do the slots the record
// did not have.
Settings settingsFromRecord(const SettingsRecord& record, bool (*isIgnoredKey)(int key));
// The record of `settings` as an earlier version stored it (the first five hot keys).
SettingsRecord toRecord(const Settings& settings);
// The name of old value `index`: "QUORVIA_" and the index in lower-case hexadecimal
// without leading zeros ("QUORVIA_0" .. "QUORVIA_9", "QUORVIA_a", "QUORVIA_b").
std::string settingsValueName(int index);

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored values; nullopt when nothing is stored (a first start).
    virtual std::optional<SettingsValues> read() = 0;
    // Replaces the stored values. False when they could not be stored.
    virtual bool write(const SettingsValues& values) = 0;
};

}  // namespace quorvia
