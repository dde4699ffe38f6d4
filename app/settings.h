// The twelve remembered settings and where they are kept.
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
// A store gives all twelve values or nothing; Application::applySettings checks each value.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quorvia {

inline constexpr int kSettingsCount = 12;
using SettingsRecord = std::array<int32_t, kSettingsCount>;

// The name of value `index`: "QUORVIA_" and the index in lower-case hexadecimal without
// leading zeros ("QUORVIA_0" .. "QUORVIA_9", "QUORVIA_a", "QUORVIA_b").
std::string settingsValueName(int index);

// The values a program start has before any settings are applied.
SettingsRecord defaultSettings();

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // The stored values; nullopt unless all twelve were read.
    virtual std::optional<SettingsRecord> read() = 0;
    // Replaces the stored values. False when they could not be stored.
    virtual bool write(const SettingsRecord& record) = 0;
};

}  // namespace quorvia
