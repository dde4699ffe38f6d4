// The volume window: pen positions to master volume, and where the knob is drawn.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "app/display/knob_picture.h"
#include "app/volume_screen.h"
#include "app/volume_slider.h"
#include "tests/app_test_support.h"

namespace quorvia {
namespace {

// One pen event and the volume it must yield; an empty volume means the slider reports no change,
// which differs from reporting 0.
struct PenStep {
    enum Kind { Down, Move, Up } kind;
    int x;
    int y;
    std::optional<int> volume;  // what the step sets, if anything
};

TEST(VolumeSlider, TapsAndDrags) {
    struct Case {
        const char* name;
        std::vector<PenStep> steps;
    };
    // Taps count from x 33 to 154 and y 17 to 29. The volume is (x - 33) * 256 / 121 with the
    // fraction dropped: x 93 gives 60 * 256 / 121 = 126.9, so 126. A drag is followed 8 pixels
    // past either end, from x 25 to 162.
    const std::vector<Case> cases = {
        {"tap at the left end", {{PenStep::Down, 33, 20, 0}}},
        {"tap at the right end", {{PenStep::Down, 154, 20, 256}}},
        {"tap in between truncates", {{PenStep::Down, 93, 20, 126}}},
        {"tap on the track's top and bottom lines", {{PenStep::Down, 60, 17, 57}, {PenStep::Down, 60, 29, 57}}},
        {"tap just above, below or beside the track",
         {{PenStep::Down, 93, 16, std::nullopt}, {PenStep::Down, 93, 30, std::nullopt},
          {PenStep::Down, 32, 20, std::nullopt}, {PenStep::Down, 155, 20, std::nullopt}}},
        {"dragging past the ends keeps 0 and 256 within the margin",
         {{PenStep::Down, 40, 20, 14}, {PenStep::Move, 25, 0, 0}, {PenStep::Move, 162, 39, 256}}},
        {"beyond the margin nothing changes but the drag goes on",
         {{PenStep::Down, 40, 20, 14}, {PenStep::Move, 24, 20, std::nullopt}, {PenStep::Move, 163, 20, std::nullopt},
          {PenStep::Move, 93, 20, 126}}},
        {"no drag after the pen is lifted or after a tap beside the track",
         {{PenStep::Down, 40, 20, 14}, {PenStep::Up, 40, 20, std::nullopt}, {PenStep::Move, 93, 20, std::nullopt},
          {PenStep::Down, 40, 5, std::nullopt}, {PenStep::Move, 93, 20, std::nullopt}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The slider remembers whether a drag is under way, so each case needs a new one, shared
        // by its steps.
        VolumeSlider slider;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const PenStep& s = c.steps[i];
            std::optional<int> got;
            if (s.kind == PenStep::Down) got = slider.penDown(s.x, s.y);
            if (s.kind == PenStep::Move) got = slider.penMove(s.x, s.y);
            if (s.kind == PenStep::Up) slider.penUp();
            EXPECT_EQ(got, s.volume) << "step " << i;
        }
    }
}

TEST(VolumeSlider, KnobPlace) {
    // The left edge is 33 + volume * 122 / 256 - 8, where 8 is half the knob's width: 256 gives 33
    // + 122 - 8 = 147.
    EXPECT_EQ(volumeKnobColumn(0), 25);
    EXPECT_EQ(volumeKnobColumn(256), 147);
    EXPECT_EQ(volumeKnobColumn(128), 33 + 61 - 8);
    EXPECT_EQ(volumeKnobColumn(-5), 25);      // stored settings out of range stay on the track
    EXPECT_EQ(volumeKnobColumn(100000), 147);
    EXPECT_EQ(volumeKnobRow(40), 8);          // window lines 16 to 31
}

// Only the knob's 16 x 16 square differs from the bare skin, and it is where the volume says.
TEST(VolumeScreen, DrawsTheKnobAtItsPlace) {
    VolumeScreen screen;
    ASSERT_TRUE(screen.create());
    ASSERT_EQ(screen.skin.width, 192);
    ASSERT_EQ(screen.skin.height, 40);
    std::vector<uint8_t> bare(192 * 40);
    screen.skin.compose(bare.data());
    for (int volume : {0, 126, 256, 999}) {
        SCOPED_TRACE(volume);
        // Painting again must also remove the previous knob: one left at column 25 by volume 0
        // would fail the check for 126, whose knob starts at column 85.
        paintVolumeScreen(screen, volume);
        int left = volumeKnobColumn(volume);
        int changed = 0;
        for (int row = 0; row < 40; ++row)
            for (int x = 0; x < 192; ++x) {
                size_t i = static_cast<size_t>(row * 192 + x);
                if (screen.screen.pixels[i] == bare[i]) continue;
                ++changed;
                EXPECT_TRUE(x >= left && x < left + kKnobSize && row >= 8 && row < 8 + kKnobSize)
                    << "x " << x << " row " << row;
            }
        // Without this, a paint that draws no knob would pass, since the loop skips equal pixels.
        EXPECT_GT(changed, 0);
    }
}

}  // namespace
}  // namespace quorvia

namespace quorvia {
namespace {

class AppVolumeSteps : public test::AppTest {};

TEST_F(AppVolumeSteps, WheelAndKeysStepTheVolumeWithinItsRange) {
    app->setMasterVolume(250);
    // A step is 16: 250 + 16 = 266 is held at 256, and the next two steps start from there, giving
    // 224 and not 234.
    app->changeVolume(1);
    EXPECT_EQ(app->masterVolume(), 256) << "held at the top";
    app->changeVolume(-2);
    EXPECT_EQ(app->masterVolume(), 224);
    app->setMasterVolume(5);
    app->changeVolume(-1);
    EXPECT_EQ(app->masterVolume(), 0) << "held at the bottom";
}

}  // namespace
}  // namespace quorvia
