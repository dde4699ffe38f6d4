#include "app/settings.h"

#include <cstdio>

#include "app/command_ids.h"

namespace quorvia {

std::string settingsValueName(int index) {
    char name[32];
    std::snprintf(name, sizeof name, "QUORVIA_%x", static_cast<unsigned>(index));
    return name;
}

SettingsRecord defaultSettings() {
    return {kCmdRate22050, kCmdBufferMedium, kCmdAmplify2, 0, 256, 0, 0, -1, -1, -1, -1, -1};
}

}  // namespace quorvia
