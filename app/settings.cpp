#include "app/settings.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <string_view>

#include "app/virtual_keys.h"

namespace quorvia {
namespace {

constexpr const char* kHotKeyNames[kHotKeySlots] = {"PlayKey",        "StopKey",     "ForwardKey",
                                                    "RewindKey",      "DisplayKey",  "SeekForwardKey",
                                                    "SeekBackKey",    "VolumeUpKey", "VolumeDownKey"};
constexpr int kOldHotKeySlots = 5;
constexpr const char* kNoKeyName = "none";

// The words of a radio choice in the stored form.
struct CommandName {
    int command;
    const char* name;
};
constexpr CommandName kOutputRateNames[] = {
    {kCmdRate48000, "48000"}, {kCmdRate44100, "44100"}, {kCmdRate22050, "22050"}, {kCmdRate11025, "11025"}};
constexpr CommandName kBufferSizeNames[] = {
    {kCmdBufferLarge, "large"}, {kCmdBufferMedium, "medium"}, {kCmdBufferSmall, "small"}};
constexpr CommandName kAmplifyNames[] = {
    {kCmdAmplifyAuto, "auto"}, {kCmdAmplify4, "x4"}, {kCmdAmplify2, "x2"}, {kCmdAmplifyNone, "none"}};

const char* nameOf(std::span<const CommandName> names, int command) {
    for (const CommandName& n : names)
        if (n.command == command) return n.name;
    return names.front().name;
}

std::optional<int> commandOf(std::span<const CommandName> names, std::string_view text) {
    for (const CommandName& n : names)
        if (text == n.name) return n.command;
    return std::nullopt;
}

// A whole decimal number of 32 bits, nothing before or after it.
std::optional<int32_t> parseInteger(std::string_view text) {
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::optional<bool> parseBoolean(std::string_view text) {
    if (text == "true") return true;
    if (text == "false") return false;
    return std::nullopt;
}

// A key by the name virtualKeyName gives it; "none" is no key.
std::optional<int> parseKey(std::string_view text) {
    if (text == kNoKeyName) return -1;
    for (int key = 0; key < 256; ++key)
        if (virtualKeyName(key) == text) return key;
    return std::nullopt;
}

const std::string* find(const SettingsValues& values, const char* name) {
    const auto it = values.find(name);
    return it == values.end() ? nullptr : &it->second;
}

// The stored key of each slot: nullopt where nothing is stored, -1 for a slot stored empty.
using StoredKeys = std::array<std::optional<int>, kHotKeySlots>;

// Binds the stored keys slot by slot (a key at most once, the first slot winning), then
// gives each slot without a stored key its default key where no slot holds that key.
HotKeys checkedHotKeys(const StoredKeys& keys, bool (*isIgnoredKey)(int key)) {
    HotKeys result;
    result.fill(-1);
    auto bind = [&](size_t slot, int key) {
        if (key < 0 || key > 255 || (isIgnoredKey && isIgnoredKey(key))) return;
        if (std::find(result.begin(), result.end(), key) != result.end()) return;
        result[slot] = static_cast<int16_t>(key);
    };
    for (size_t slot = 0; slot < result.size(); ++slot)
        if (keys[slot]) bind(slot, *keys[slot]);
    for (size_t slot = 0; slot < result.size(); ++slot) {
        if (keys[slot]) continue;
        const int key = kDefaultHotKeys[slot];
        const bool storedElsewhere =
            std::any_of(keys.begin(), keys.end(), [key](const std::optional<int>& k) { return k && *k == key; });
        if (!storedElsewhere) bind(slot, key);
    }
    return result;
}

// The keys of an old record: each keeps the low 16 bits of its value; -1 is an empty slot,
// where the default key acts.
StoredKeys oldStoredKeys(const SettingsRecord& record) {
    StoredKeys keys;
    for (size_t slot = 0; slot < kOldHotKeySlots; ++slot) {
        const auto key = static_cast<int16_t>(static_cast<uint32_t>(record[7 + slot]) & 0xFFFFu);
        if (key != -1) keys[slot] = key;
    }
    return keys;
}

}  // namespace

std::optional<int> commandValue(std::span<const CommandValue> table, int command) {
    for (const CommandValue& entry : table)
        if (entry.command == command) return entry.value;
    return std::nullopt;
}

const char* hotKeyValueName(int slot) { return slot >= 0 && slot < kHotKeySlots ? kHotKeyNames[slot] : ""; }

SettingsValues toValues(const Settings& s) {
    auto flag = [](bool on) { return std::string(on ? "true" : "false"); };
    SettingsValues values;
    values["OutputRate"] = nameOf(kOutputRateNames, s.outputRateCommand);
    values["BufferSize"] = nameOf(kBufferSizeNames, s.bufferSizeCommand);
    values["Amplify"] = nameOf(kAmplifyNames, s.amplifyCommand);
    values["Interpolation"] = interpolationName(s.interpolation);
    values["VolumeRamping"] = flag(s.volumeRamping);
    values["MasterVolume"] = std::to_string(s.masterVolume);
    values["Repeat"] = flag(s.repeatSong);
    values["PlaylistRepeat"] = flag(s.playlistRepeat);
    values["Shuffle"] = flag(s.shuffle);
    values["SubsongsAsTracks"] = flag(s.subsongsAsTracks);
    values["KeepAwake"] = flag(s.keepDeviceOn);
    values["PlaybackRules"] = playbackRulesName(s.playbackRules);
    for (int slot = 0; slot < kHotKeySlots; ++slot) {
        const int key = s.hotKeys[static_cast<size_t>(slot)];
        values[kHotKeyNames[slot]] = key < 0 ? std::string(kNoKeyName) : virtualKeyName(key);
    }
    return values;
}

Settings settingsFromValues(const SettingsValues& values, bool (*isIgnoredKey)(int key)) {
    // The numbered values of an earlier version first, each as it meant there.
    Settings s;
    bool numbered = false;
    SettingsRecord record = toRecord(s);
    for (int i = 0; i < kSettingsCount; ++i) {
        if (const std::string* text = find(values, settingsValueName(i).c_str())) {
            numbered = true;
            if (auto value = parseInteger(*text)) record[static_cast<size_t>(i)] = *value;
        }
    }
    if (numbered) s = settingsFromRecord(record, isIgnoredKey);

    auto command = [&](const char* name, std::span<const CommandName> names, int& target) {
        if (const std::string* text = find(values, name))
            if (auto c = commandOf(names, *text)) target = *c;
    };
    auto boolean = [&](const char* name, bool& target) {
        if (const std::string* text = find(values, name))
            if (auto b = parseBoolean(*text)) target = *b;
    };
    command("OutputRate", kOutputRateNames, s.outputRateCommand);
    command("BufferSize", kBufferSizeNames, s.bufferSizeCommand);
    command("Amplify", kAmplifyNames, s.amplifyCommand);
    // The kind by its name; true and false as an earlier version wrote them.
    if (const std::string* text = find(values, "Interpolation")) {
        if (auto kind = interpolationFromName(*text))
            s.interpolation = *kind;
        else if (auto on = parseBoolean(*text))
            s.interpolation = *on ? Interpolation::Linear : Interpolation::None;
    }
    boolean("VolumeRamping", s.volumeRamping);
    if (const std::string* text = find(values, "MasterVolume"))
        if (auto volume = parseInteger(*text); volume && *volume >= 0 && *volume <= 256) s.masterVolume = *volume;
    boolean("Repeat", s.repeatSong);
    boolean("PlaylistRepeat", s.playlistRepeat);
    boolean("Shuffle", s.shuffle);
    boolean("SubsongsAsTracks", s.subsongsAsTracks);
    boolean("KeepAwake", s.keepDeviceOn);
    if (const std::string* text = find(values, "PlaybackRules"))
        if (auto rules = parsePlaybackRules(*text)) s.playbackRules = *rules;

    // The keys: those of the numbered record where it held one, then the named ones.
    StoredKeys keys = numbered ? oldStoredKeys(record) : StoredKeys{};
    for (int slot = 0; slot < kHotKeySlots; ++slot) {
        const auto i = static_cast<size_t>(slot);
        // A key that can never be bound counts as damage: the slot keeps its default.
        if (const std::string* text = find(values, kHotKeyNames[slot]))
            if (auto key = parseKey(*text); key && !(isIgnoredKey && isIgnoredKey(*key))) keys[i] = *key;
    }
    s.hotKeys = checkedHotKeys(keys, isIgnoredKey);
    return s;
}

// ---- The numbered record of earlier versions ----

SettingsRecord toRecord(const Settings& s) {
    SettingsRecord record{};
    record[0] = s.outputRateCommand;
    record[1] = s.bufferSizeCommand;
    record[2] = s.amplifyCommand;
    // Value 3 packs the two as bits: 2 for interpolating, 1 for volume ramping.
    record[3] = (s.interpolation != Interpolation::None ? 2 : 0) | (s.volumeRamping ? 1 : 0);
    record[4] = s.masterVolume;
    record[5] = s.repeatSong ? 1 : 0;
    record[6] = s.keepDeviceOn ? 1 : 0;
    for (size_t slot = 0; slot < kOldHotKeySlots; ++slot) record[7 + slot] = s.hotKeys[slot];
    return record;
}

Settings settingsFromRecord(const SettingsRecord& record, bool (*isIgnoredKey)(int key)) {
    // The old record knew three rates and three amplifications.
    constexpr int kOldRates[] = {kCmdRate44100, kCmdRate22050, kCmdRate11025};
    constexpr int kOldAmplifications[] = {kCmdAmplify4, kCmdAmplify2, kCmdAmplifyNone};
    auto oneOf = [](std::span<const int> choices, int value) {
        return std::find(choices.begin(), choices.end(), value) != choices.end();
    };
    Settings s;
    if (oneOf(kOldRates, record[0])) s.outputRateCommand = record[0];
    if (commandValue(kBufferSizes, record[1])) s.bufferSizeCommand = record[1];
    if (oneOf(kOldAmplifications, record[2])) s.amplifyCommand = record[2];
    if (record[3] >= 0 && record[3] <= 3) {
        s.interpolation = (record[3] & 2) ? Interpolation::Linear : Interpolation::None;
        s.volumeRamping = (record[3] & 1) != 0;
    }
    if (record[4] >= 0 && record[4] <= 256) s.masterVolume = record[4];
    // Flags are 0 or 1; anything else is damage and keeps the default.
    if (record[5] == 0 || record[5] == 1) s.repeatSong = record[5] == 1;
    if (record[6] == 0 || record[6] == 1) s.keepDeviceOn = record[6] == 1;
    s.hotKeys = checkedHotKeys(oldStoredKeys(record), isIgnoredKey);
    return s;
}

std::string settingsValueName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "QUORVIA_%x", static_cast<unsigned>(index));
    return name;
}

}  // namespace quorvia
