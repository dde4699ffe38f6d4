/*
 * Turns the named settings into a flat record and back, so both directions must use the same slot
 * numbers. Reading starts from a default Settings and overwrites a field only when its stored
 * value passes its check, so one damaged number costs one setting. The default record is made
 * through the same conversion.
 */
#include "app/settings.h"

#include <algorithm>
#include <cstdio>

namespace quorvia {

std::optional<int> commandValue(std::span<const CommandValue> table, int command) {
    for (const CommandValue& entry : table)
        if (entry.command == command) return entry.value;
    return std::nullopt;
}

SettingsRecord toRecord(const Settings& s) {
    SettingsRecord record{};
    record[0] = s.outputRateCommand;
    record[1] = s.bufferSizeCommand;
    record[2] = s.amplifyCommand;
    record[3] = s.mixRoutineIndex;
    record[4] = s.masterVolume;
    record[5] = s.repeatSong ? 1 : 0;
    record[6] = s.keepDeviceOn ? 1 : 0;
    for (size_t slot = 0; slot < s.hotKeys.size(); ++slot) record[7 + slot] = s.hotKeys[slot];
    return record;
}

Settings settingsFromRecord(const SettingsRecord& record, bool (*isIgnoredKey)(int key)) {
    Settings s;
    if (commandValue(kOutputRates, record[0])) s.outputRateCommand = record[0];
    if (commandValue(kBufferSizes, record[1])) s.bufferSizeCommand = record[1];
    if (commandValue(kAmplifications, record[2])) s.amplifyCommand = record[2];
    if (record[3] >= 0 && record[3] <= 3) s.mixRoutineIndex = record[3];
    if (record[4] >= 0 && record[4] <= 256) s.masterVolume = record[4];
    // Flags are 0 or 1; anything else is damage and keeps the default.
    if (record[5] == 0 || record[5] == 1) s.repeatSong = record[5] == 1;
    if (record[6] == 0 || record[6] == 1) s.keepDeviceOn = record[6] == 1;
    for (size_t slot = 0; slot < s.hotKeys.size(); ++slot) {
        // The upper half is dropped before the range check: 0x00010041 becomes 65 and can be
        // bound, while 0xFFFF becomes -1 and leaves the slot empty.
        const auto key = static_cast<int16_t>(static_cast<uint32_t>(record[7 + slot]) & 0xFFFFu);
        if (key < 0 || key > 255 || (isIgnoredKey && isIgnoredKey(key))) continue;
        // Only accepted keys and -1 are in the array so far, and -1 was skipped above, so a match
        // is a key that an earlier slot holds.
        if (std::find(s.hotKeys.begin(), s.hotKeys.end(), key) != s.hotKeys.end()) continue;
        s.hotKeys[slot] = key;
    }
    return s;
}

std::string settingsValueName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "QUORVIA_%x", static_cast<unsigned>(index));
    return name;
}

SettingsRecord defaultSettings() { return toRecord(Settings{}); }

}  // namespace quorvia
