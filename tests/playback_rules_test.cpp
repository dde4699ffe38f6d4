// Which rules a song plays by: the rule set chosen, and its row for the song's format.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/playback_rules.h"
#include "module/format_detect.h"
#include "module/format_table.h"
#include "module/module.h"
#include "tests/it_fixture.h"
#include "tests/mod_fixture.h"

namespace quorvia {
namespace {

TEST(PlaybackRules, EachSetByNameAndItsRowForTheSongsFormat) {
    EXPECT_EQ(parsePlaybackRules("classic"), PlaybackRules::Classic);
    EXPECT_EQ(parsePlaybackRules("tracker"), PlaybackRules::Tracker);
    EXPECT_FALSE(parsePlaybackRules("Tracker"));
    EXPECT_STREQ(playbackRulesName(kDefaultPlaybackRules), "tracker");

    auto mod = std::make_unique<Module>();
    ASSERT_EQ(loadModule(*mod, test::buildMod({})).code, kOk);
    auto it = std::make_unique<Module>();
    ASSERT_EQ(loadModule(*it, test::buildIt({})).code, kOk);
    EXPECT_EQ(formatFamilyOf(*mod), FormatFamily::Protracker);
    EXPECT_EQ(formatFamilyOf(*it), FormatFamily::Impulse);

    const ReplayRules& modTracker = replayRulesFor(*mod, PlaybackRules::Tracker);
    EXPECT_TRUE(modTracker.exactClock && modTracker.followJumps);
    EXPECT_EQ(modTracker.engine, RowEngine::Classic);
    const ReplayRules& modClassic = replayRulesFor(*mod, PlaybackRules::Classic);
    EXPECT_FALSE(modClassic.exactClock || modClassic.followJumps);
    // IT has no classic rules: its own whichever set is chosen.
    for (PlaybackRules set : {PlaybackRules::Classic, PlaybackRules::Tracker}) {
        const ReplayRules& r = replayRulesFor(*it, set);
        EXPECT_EQ(r.engine, RowEngine::Impulse);
        EXPECT_EQ(r.rounding, TickRounding::Dropped);
    }
}

// Every format plays by the rules of the tracker nearest to it, and by the classic ones
// when those are chosen.
TEST(PlaybackRules, EachFormatByItsNearestTracker) {
    const struct {
        const char* format;
        const char* trackerRow;
    } cases[] = {
        {"MOD", "protracker"},          {"XM", "fasttracker"},         {"S3M", "screamtracker"},
        {"STM", "screamtracker"},       {"PTM", "screamtracker"},      {"PSM", "screamtracker"},
        {"MTM", "multitracker"},  {"DSM", "protracker-effects"}, {"AMF", "protracker-effects"},
        {"MDL", "tracker"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        auto song = std::make_unique<Module>();
        for (const FormatRow& row : formatTable())
            if (std::string_view(row.name) == c.format) song->format = &row;
        ASSERT_NE(song->format, nullptr);
        EXPECT_STREQ(replayRulesFor(*song, PlaybackRules::Tracker).name, c.trackerRow);
        EXPECT_STREQ(replayRulesFor(*song, PlaybackRules::Classic).name, "classic");
    }
}

}  // namespace
}  // namespace quorvia
