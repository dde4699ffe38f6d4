// Settings kept in memory: for tests, and for a run that must leave no files behind.
#pragma once

#include "app/settings.h"

namespace quorvia {

class MemorySettingsStore : public SettingsStore {
public:
    std::optional<SettingsRecord> read() override {
        ++reads;
        return stored;
    }
    bool write(const SettingsRecord& record) override {
        ++writes;
        if (failWrites) return false;
        stored = record;
        return true;
    }

    std::optional<SettingsRecord> stored;
    bool failWrites = false;
    int reads = 0;
    int writes = 0;
};

}  // namespace quorvia
