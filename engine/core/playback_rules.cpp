#include "engine/core/playback_rules.h"

#include <span>

#include "module/module.h"

namespace quorvia {
namespace {

// One row per format family and rule set. A family that has no row of a set plays by the
// row of the other set (Impulse Tracker songs have no classic rules).
constexpr ReplayRules kRules[] = {
    // Impulse Tracker counts each tick's frames by an integer division (its song played
    // against a recording of the tracker stays in phase only so).
    {"impulse", FormatFamily::Impulse, PlaybackRules::Tracker, RowEngine::Impulse, true, TickRounding::Dropped, true},
    {"classic", FormatFamily::Other, PlaybackRules::Classic, RowEngine::Classic, false, TickRounding::Carried, false},
    {"tracker", FormatFamily::Other, PlaybackRules::Tracker, RowEngine::Classic, true, TickRounding::Carried, true},
};

}  // namespace

const char* playbackRulesName(PlaybackRules rules) {
    return rules == PlaybackRules::Classic ? "classic" : "tracker";
}

std::optional<PlaybackRules> parsePlaybackRules(std::string_view name) {
    if (name == "classic") return PlaybackRules::Classic;
    if (name == "tracker") return PlaybackRules::Tracker;
    return std::nullopt;
}

FormatFamily formatFamilyOf(const Module& module) {
    return (module.flags & kModuleImpulseRules) ? FormatFamily::Impulse : FormatFamily::Other;
}

const ReplayRules& replayRulesFor(const Module& module, PlaybackRules rules) {
    return replayRulesFor(formatFamilyOf(module), rules);
}

const ReplayRules& replayRulesFor(FormatFamily family, PlaybackRules rules) {
    const ReplayRules* fallback = nullptr;
    for (const ReplayRules& row : kRules) {
        if (row.family != family) continue;
        if (row.set == rules) return row;
        fallback = &row;
    }
    return fallback ? *fallback : kRules[1];
}

}  // namespace quorvia
