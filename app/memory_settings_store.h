// Settings kept in memory: for tests, and for a run that must leave no files behind.
#pragma once

#include "app/settings.h"

namespace quorvia {

class MemorySettingsStore : public SettingsStore {
public:
    std::optional<SettingsValues> read() override {
        ++reads;
        return stored;
    }
    bool write(const SettingsValues& values) override {
        ++writes;
        if (failWrites) return false;
        stored = values;
        return true;
    }

    std::optional<SettingsValues> stored;
    bool failWrites = false;
    int reads = 0;
    int writes = 0;
};

}  // namespace quorvia
