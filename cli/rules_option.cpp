#include "cli/rules_option.h"

#include <map>
#include <string>

namespace quorvia::cli {

void addRulesOption(CLI::App& command, PlaybackRules& rules) {
    static const std::map<std::string, PlaybackRules> kNames = {
        {playbackRulesName(PlaybackRules::Classic), PlaybackRules::Classic},
        {playbackRulesName(PlaybackRules::Tracker), PlaybackRules::Tracker},
    };
    command.add_option("--rules", rules,
                       "Playback rules: tracker (each format as its tracker plays it) or classic (one engine for "
                       "every format; IT songs keep their tracker's rules)")
        ->transform(CLI::CheckedTransformer(kNames, CLI::ignore_case).description(""))
        ->type_name("RULES:{classic,tracker}")
        ->default_str(playbackRulesName(kDefaultPlaybackRules));
}

}  // namespace quorvia::cli
