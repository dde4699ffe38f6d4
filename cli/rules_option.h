// --rules classic|tracker: the rule set a command plays songs by (engine/core/playback_rules.h).
#pragma once

#include <CLI/CLI.hpp>

#include "engine/core/playback_rules.h"

namespace quorvia::cli {

void addRulesOption(CLI::App& command, PlaybackRules& rules);

}  // namespace quorvia::cli
