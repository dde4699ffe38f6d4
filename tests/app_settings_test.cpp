// The twelve remembered settings: their names, how a stored record is applied value by
// value, and the record the program stores at its end.
#include <gtest/gtest.h>

#include <string>

#include "app/command_ids.h"
#include "app/memory_settings_store.h"
#include "tests/app_test_support.h"

namespace quorvia {
namespace {

using test::AppTest;

// The index is written in lower-case hexadecimal without padding: 9 is the last plain digit, 10
// becomes a and 11, the last of the twelve, becomes b.
TEST(AppSettings, ValuesAreNamedByTheirHexadecimalIndex) {
    const std::pair<int, const char*> names[] = {
        {0, "QUORVIA_0"}, {9, "QUORVIA_9"}, {10, "QUORVIA_a"}, {11, "QUORVIA_b"}};
    for (auto [index, name] : names) EXPECT_EQ(settingsValueName(index), name);
}

class AppSettingsTest : public AppTest {};

// The fixture has already started the Application without a settings store, so the record read
// here holds nothing but defaults.
TEST_F(AppSettingsTest, AFreshStartSoundsLikeTheCommandLinePlayerAndStoresEmptyHotKeysAsMinusOne) {
    EXPECT_EQ(app->settingsRecord(), defaultSettings());
    EXPECT_EQ(app->player().sampleRate, 44100);
    EXPECT_EQ(app->player().mixRoutineIndex, 3) << "interpolation and volume ramping on";
    EXPECT_TRUE(app->menuState().isChecked(kCmdInterpolation));
    EXPECT_TRUE(app->menuState().isChecked(kCmdVolumeRamping));
    EXPECT_EQ(app->player().getBufferSubBlocks(), 60);
    EXPECT_EQ(app->player().ampShift, 1);
    EXPECT_EQ(app->settingsRecord()[11], -1);
    EXPECT_EQ(static_cast<uint32_t>(app->settingsRecord()[7]), 0xFFFFFFFFu);
}

TEST_F(AppSettingsTest, AStoredRecordIsAppliedAndComesBackUnchanged) {
    // Slots in order: rate, buffer size, amplification, mix routine, master volume, repeat, keep
    // device on, then five keys. The empty keys lie between set ones, so a record that closed the
    // gaps would not compare equal.
    const SettingsRecord stored = {kCmdRate44100, kCmdBufferSmall, kCmdAmplifyNone, 3, 100, 1, 1,
                                   0x41, -1, 0xB0, -1, 0x44};
    MemorySettingsStore store;
    store.stored = stored;
    ASSERT_TRUE(app->startUp(store, std::nullopt));
    EXPECT_EQ(app->settingsRecord(), stored);

    const Player& player = app->player();
    EXPECT_EQ(player.sampleRate, 44100);
    EXPECT_EQ(player.getBufferSubBlocks(), 30);
    EXPECT_EQ(player.ampShift, 2);
    EXPECT_EQ(player.mixRoutineIndex, 3);
    EXPECT_EQ(player.getMasterVolume(), 100);
    EXPECT_TRUE(app->state().repeatSong);
    EXPECT_TRUE(app->state().keepDeviceOn);
    const MenuState menu = app->menuState();
    EXPECT_TRUE(menu.isChecked(kCmdRate44100));
    EXPECT_FALSE(menu.isChecked(kCmdRate22050));
    EXPECT_TRUE(menu.isChecked(kCmdBufferSmall));
    EXPECT_TRUE(menu.isChecked(kCmdAmplifyNone));
    EXPECT_TRUE(menu.isChecked(kCmdInterpolation));
    EXPECT_TRUE(menu.isChecked(kCmdVolumeRamping));

    // Repeat reaches the player with the next start.
    app->openModuleFile(song("r.mod"), true);
    EXPECT_TRUE(app->player().isRepeating());
}

TEST_F(AppSettingsTest, AValueOutOfRangeKeepsItsDefaultAndTheOthersApply) {
    struct Case {
        int index;
        int32_t value;
        int32_t kept;  // what the record then holds at index
    };
    // A refused volume goes back to the default 256 and is not clamped: -5 gives 256, not 0. Keys
    // are cut to 16 bits and still checked: 0x10041 becomes 0x41 and is taken, while 256 survives
    // the cut and is refused.
    const Case cases[] = {
        {0, 40017, kCmdRate44100},  {0, 40021, kCmdRate44100}, {1, 40018, kCmdBufferMedium},
        {1, 0, kCmdBufferMedium},   {2, 40042, kCmdAmplify2},  {3, 4, 3},
        {3, -1, 3},                 {4, 257, 256},             {4, -5, 256},
        {5, 5, 0},                  {5, -1, 0},                {6, 2, 0},  // flags are 0 or 1
        {7, 256, -1},               {7, 13, -1},               {8, 0x11, -1},
        {9, 0x10041, 0x41},  // a key keeps the low 16 bits of its value
        {10, static_cast<int32_t>(0xFFFF0042u), 0x42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.index << " = " << c.value);
        Application fresh(host, [] { return std::make_unique<NullOutput>(); });
        // Each slot differs from its default, so a kept default can't be mistaken for a value that
        // was applied. The five keys differ from one another because a repeated key would be
        // dropped from the later slot.
        SettingsRecord record = {kCmdRate11025, kCmdBufferLarge, kCmdAmplify4, 2, 64, 1, 1,
                                 0x30, 0x31, 0x32, 0x33, 0x34};
        SettingsRecord expected = record;
        record[static_cast<size_t>(c.index)] = c.value;
        // Only the tested slot may change, so the comparison also proves that its eleven
        // neighbours were applied.
        expected[static_cast<size_t>(c.index)] = c.kept;
        fresh.applySettings(record);
        EXPECT_EQ(fresh.settingsRecord(), expected);
    }
}

// Slots 7 to 11 hold the keys, slot 7 for Play and slot 9 for Forward; the lower slot keeps the
// key and the other comes back empty.
TEST_F(AppSettingsTest, AKeyStoredInTwoSlotsActsForTheFirstOnly) {
    SettingsRecord record = defaultSettings();
    record[7] = 0x41;
    record[9] = 0x41;
    app->applySettings(record);
    EXPECT_EQ(app->state().hotKeys[kHotKeyPlay], 0x41);
    EXPECT_EQ(app->state().hotKeys[kHotKeyForward], -1);
}

TEST_F(AppSettingsTest, WithoutAStoredRecordEverythingKeepsItsDefault) {
    MemorySettingsStore store;  // holds nothing: reading gives no record
    Application fresh(host, [] { return std::make_unique<NullOutput>(); });
    ASSERT_TRUE(fresh.startUp(store, std::nullopt));
    // The read count shows that the store was asked; without it, a start that ignored the store
    // would pass too.
    EXPECT_EQ(store.reads, 1);
    EXPECT_EQ(fresh.settingsRecord(), defaultSettings());
}

TEST_F(AppSettingsTest, ChangedSettingsAreInTheRecordStoredAtTheEnd) {
    app->command(kCmdRate11025);
    app->command(kCmdBufferLarge);
    app->command(kCmdAmplify4);
    // The command toggles: interpolation counts 2 in the mix routine and volume ramping 1, so the
    // default 3 falls to 1.
    app->command(kCmdInterpolation);
    app->command(kCmdKeepDeviceOn);
    app->setMasterVolume(200);
    app->assignHotKey(kHotKeyDisplay, 0x44);
    app->shutDown();
    const SettingsRecord expected = {kCmdRate11025, kCmdBufferLarge, kCmdAmplify4, 1, 200, 0, 1,
                                     -1, -1, -1, -1, 0x44};
    // The record must still be readable after shutDown, with the changed values in it.
    EXPECT_EQ(app->settingsRecord(), expected);

    MemorySettingsStore store;
    ASSERT_TRUE(store.write(app->settingsRecord()));
    Application next(host, [] { return std::make_unique<NullOutput>(); });
    ASSERT_TRUE(next.startUp(store, std::nullopt));
    EXPECT_EQ(next.settingsRecord(), expected);
    EXPECT_EQ(next.player().sampleRate, 11025);
}

}  // namespace
}  // namespace quorvia
