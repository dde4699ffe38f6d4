// The remembered settings: the named values the program works with, and the record of
// twelve numbers they become in the store.
//
//   index 0  output rate command (40018, 40019, 40020)
//         1  buffer size command (40021, 40022, 40023)
//         2  amplification command (40039, 40040, 40041)
//         3  mixing routine index 0..3 (bit 1 interpolation, bit 0 volume ramping)
//         4  master volume 0..256
//         5  repeat (0/1)
//         6  don't turn off device (0/1)
//         7..11  hot keys of Play, Stop, Forward, Rewind, Display (-1 = none)
//
// A store gives a whole record, with the default in place of any value it could not read;
// settingsFromRecord checks each value on its own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "app/command_ids.h"

namespace quorvia {

inline constexpr int kSettingsCount = 12;
using SettingsRecord = std::array<int32_t, kSettingsCount>;

// What a radio command of the Mixer menu stands for: one table per choice, used by the
// menu commands and by the stored settings alike.
struct CommandValue {
    int command;
    int value;
};
inline constexpr std::array<CommandValue, 3> kOutputRates = {
    {{kCmdRate44100, 44100}, {kCmdRate22050, 22050}, {kCmdRate11025, 11025}}};
inline constexpr std::array<CommandValue, 3> kBufferSizes = {  // sub-blocks per buffer
    {{kCmdBufferLarge, 90}, {kCmdBufferMedium, 60}, {kCmdBufferSmall, 30}}};
inline constexpr std::array<CommandValue, 3> kAmplifications = {  // amplification shift
    {{kCmdAmplify4, 0}, {kCmdAmplify2, 1}, {kCmdAmplifyNone, 2}}};
// The value `command` stands for in `table`; nullopt for a command that is not there.
std::optional<int> commandValue(std::span<const CommandValue> table, int command);

// The settings by name. The defaults are those of a first start: desktop-grade sound
// (44.1 kHz, interpolation and volume ramping on), as the command-line player plays.
struct Settings {
    int outputRateCommand = kCmdRate44100;
    int bufferSizeCommand = kCmdBufferMedium;
    int amplifyCommand = kCmdAmplify2;
    int mixRoutineIndex = 3;  // bit 1 interpolation, bit 0 volume ramping
    int masterVolume = 256;
    bool repeatSong = false;
    bool keepDeviceOn = false;
    std::array<int16_t, 5> hotKeys = {-1, -1, -1, -1, -1};  // Play, Stop, Forward, Rewind, Display
    bool operator==(const Settings&) const = default;
};

// The record a store keeps.
SettingsRecord toRecord(const Settings& settings);
// The settings of a stored record. Each value is checked on its own: one out of its range
// keeps its default and the others apply. A hot key keeps the low 16 bits of its value; one
// that is no key code, or a key already bound to an earlier slot, leaves its slot empty.
// `isIgnoredKey` tells the keys that can never be bound.
Settings settingsFromRecord(const SettingsRecord& record, bool (*isIgnoredKey)(int key));

// The name of value `index`: "QUORVIA_" and the index in lower-case hexadecimal without
// leading zeros ("QUORVIA_0" .. "QUORVIA_9", "QUORVIA_a", "QUORVIA_b").
std::string settingsValueName(int index);

// The record of a first start, before anything was stored.
SettingsRecord defaultSettings();

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored values, a value that could not be read replaced by its default; nullopt
    // when nothing is stored (a first start).
    virtual std::optional<SettingsRecord> read() = 0;
    // Replaces the stored values. False when they could not be stored.
    virtual bool write(const SettingsRecord& record) = 0;
};

}  // namespace quorvia
