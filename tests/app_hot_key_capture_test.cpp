// The Button layout dialog's key capture.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "app/hot_key_capture.h"

namespace quorvia {
namespace {

// Plays scripted clicks and key presses into a HotKeyCapture and checks, after each step, the
// capturing slot and the button texts, and for a key also the slot it was bound to. Steps within a
// case build on each other, while each case starts with a new capture. The keys in this list are
// passed to every keyPressed() call and must never be bound.
constexpr std::array<int16_t, 4> kIgnored = {13, 17, 91, 132};

TEST(HotKeyCapture, SetButtonsKeysAndIgnoredKeys) {
    struct Step {
        enum Kind { Set, Key } kind;
        int value;                     // slot for Set, key for Key
        // Empty means the key was bound to nothing. Slot 0 is a real result, so it cannot stand
        // for "none".
        std::optional<int> boundSlot;  // for Key
        int capturingSlot;             // afterwards, -1 none
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // In the cancel case, the second click on slot 4 leaves -1, key 65 then binds nothing, and a
    // third click starts the capture afresh.
    const std::vector<Case> cases = {
        {"a key is bound to the capturing slot and ends the capture",
         {{Step::Set, 2, {}, 2}, {Step::Key, 65, 2, -1}, {Step::Key, 66, std::nullopt, -1}}},
        {"ignored keys and keys without a number keep the capture going",
         {{Step::Set, 0, {}, 0}, {Step::Key, 13, std::nullopt, 0}, {Step::Key, 17, std::nullopt, 0},
          {Step::Key, 91, std::nullopt, 0}, {Step::Key, 132, std::nullopt, 0}, {Step::Key, -1, std::nullopt, 0},
          {Step::Key, 0x70, 0, -1}}},
        {"the capturing Set button again cancels",
         {{Step::Set, 4, {}, 4}, {Step::Set, 4, {}, -1}, {Step::Key, 65, std::nullopt, -1}, {Step::Set, 4, {}, 4}}},
        {"another Set button moves the capture",
         {{Step::Set, 1, {}, 1}, {Step::Set, 3, {}, 3}, {Step::Key, 65, 3, -1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HotKeyCapture capture;
        for (size_t i = 0; i < c.steps.size(); ++i) {
            const Step& s = c.steps[i];
            if (s.kind == Step::Set) {
                capture.setClicked(s.value);
            } else {
                EXPECT_EQ(capture.keyPressed(s.value, kIgnored), s.boundSlot) << "step " << i;
            }
            EXPECT_EQ(capture.slot(), s.capturingSlot) << "step " << i;
            // With no capture the expected slot is -1, which matches none of the five, so every
            // button must read "Set".
            for (int slot = 0; slot < 5; ++slot)
                EXPECT_EQ(capture.buttonText(slot), slot == s.capturingSlot ? "Press button" : "Set");
        }
    }
}

TEST(HotKeyCapture, ClosingTheDialogEndsTheCaptureAndKeysShowAsNumbers) {
    HotKeyCapture capture;
    capture.setClicked(1);
    // Without the reset, key 65 would be bound to slot 1.
    capture.reset();
    EXPECT_FALSE(capture.capturing());
    EXPECT_EQ(capture.keyPressed(65, kIgnored), std::nullopt);
    EXPECT_EQ(hotKeyText(-1), "none");
    EXPECT_EQ(hotKeyText(0xB3), "Media Play");
}

}  // namespace
}  // namespace quorvia
