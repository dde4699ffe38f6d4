#include "cli/rules_option.h"

#include <string>

namespace quorvia::cli {

void addRulesOption(CLI::App& command, PlaybackRules& rules) {
    // Only the names: the rule sets' numbers inside the program are no part of the command
    // line, so "--rules 1" is refused like any other unknown word.
    command
        .add_option_function<std::string>(
            "--rules", [&rules](const std::string& name) { rules = *parsePlaybackRules(name); },
            "Playback rules: tracker (each format as its tracker plays it) or classic (one engine for "
            "every format; IT songs keep their tracker's rules)")
        ->transform(CLI::IsMember({playbackRulesName(PlaybackRules::Classic), playbackRulesName(PlaybackRules::Tracker)},
                                  CLI::ignore_case))
        ->type_name("RULES")
        ->default_str(playbackRulesName(kDefaultPlaybackRules));
}

}  // namespace quorvia::cli
