#include <gtest/gtest.h>

#include "engine/core/song_timeline.h"
#include "module/loaders/loaders.h"
#include "tests/mod_fixture.h"
#include "tests/test_support.h"
#include "tests/truncation_check.h"

namespace quorvia {
namespace {

// 64 rows at speed 6 and 125 BPM: 384 ticks of five sub-blocks of 176 frames at 44100 Hz.
constexpr double kPatternSeconds = 384 * 5 * 176 / 44100.0;

TEST(SongTimeline, OrdersStartWhereTheSongReachesThem) {
    test::ModFixture desc;
    desc.songLength = 3;
    desc.orders = {0, 1, 0};
    desc.patterns = {{}, {}};
    auto module = test::expectBytesLoad(loadMod, test::buildMod(desc));
    ASSERT_TRUE(module);

    SongTimeline t = measureSongTimeline(*module, 7200.0, 0, PlaybackRules::Classic);
    ASSERT_TRUE(t.duration.ends);
    ASSERT_EQ(t.orderStart.size(), 3u);
    // Order starts fall on sub-block boundaries (176 frames).
    const double tolerance = 176 / 44100.0;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(t.orderStart[static_cast<size_t>(i)], i * kPatternSeconds, tolerance) << i;
    EXPECT_EQ(t.duration.seconds, measureSongDuration(*module, 7200.0, PlaybackRules::Classic).seconds);

    struct Case {
        double seconds;
        int order;
    };
    const Case cases[] = {{-5, 0}, {0, 0}, {kPatternSeconds - 0.1, 0}, {kPatternSeconds + 0.1, 1},
                          {2.5 * kPatternSeconds, 2}, {1e9, 2}};
    for (const Case& c : cases) EXPECT_EQ(t.orderAt(c.seconds), c.order) << c.seconds;
}

// A jump from the end of order 0 to order 2 skips order 1: no time maps to it.
TEST(SongTimeline, OrdersJumpedOverAreNeverReached) {
    test::ModFixture desc;
    desc.songLength = 3;
    desc.orders = {0, 1, 1};
    desc.patterns = {std::vector<test::ModNote>(64 * 4), {}};
    desc.patterns[0][63 * 4] = {0, 0, 0xB, 2};  // position jump to order 2
    auto module = test::expectBytesLoad(loadMod, test::buildMod(desc));
    ASSERT_TRUE(module);

    SongTimeline t = measureSongTimeline(*module, 7200.0, 0, PlaybackRules::Classic);
    EXPECT_TRUE(t.duration.ends);
    EXPECT_LT(t.orderStart[1], 0.0);
    EXPECT_NEAR(t.orderStart[2], kPatternSeconds, 176 / 44100.0);
    for (double seconds : {0.0, kPatternSeconds - 0.1, kPatternSeconds + 0.1, 1e6}) EXPECT_NE(t.orderAt(seconds), 1);

    EXPECT_EQ(SongTimeline{}.orderAt(3.0), -1);
}

}  // namespace
}  // namespace quorvia
