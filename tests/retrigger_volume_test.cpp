// The multi-retrigger's volume table, as both engines use it.
#include <gtest/gtest.h>

#include "engine/core/retrigger_volume.h"

namespace quorvia {
namespace {

TEST(RetriggerVolume, EveryChangeInBothEnginesUnits) {
    struct Case {
        int x;
        int32_t impulse;  // from 40 of 0..64, one unit a step
        int32_t classic;  // from 160 of 0..255, four units a step
    };
    const Case cases[] = {
        {0, 40, 160},  {1, 39, 156},  {2, 38, 152},  {3, 36, 144},  {4, 32, 128},  {5, 24, 96},
        {6, 26, 106},  {7, 20, 80},   {8, 40, 160},  {9, 41, 164},  {10, 42, 168}, {11, 44, 176},
        {12, 48, 192}, {13, 56, 224}, {14, 60, 240}, {15, 64, 255},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(retriggerVolume(40, c.x, 1, 64), c.impulse) << c.x;
        EXPECT_EQ(retriggerVolume(160, c.x, 4, 255), c.classic) << c.x;
    }
    EXPECT_EQ(retriggerVolume(2, 5, 1, 64), 0) << "not below silence";
    EXPECT_EQ(retriggerVolume(250, 13, 4, 255), 255);
}

}  // namespace
}  // namespace quorvia
