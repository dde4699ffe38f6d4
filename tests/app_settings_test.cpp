// The remembered settings: the named values they are stored as, how stored values are
// applied value by value (those of earlier versions included), and what the program
// stores at its end.
#include <gtest/gtest.h>

#include <string>

#include "app/command_ids.h"
#include "app/memory_settings_store.h"
#include "tests/app_test_support.h"

namespace quorvia {
namespace {

using test::AppTest;

// The twelve numbered values of an earlier version's settings file.
SettingsValues numberedValues(const SettingsRecord& record) {
    SettingsValues values;
    // Only the name uses hexadecimal; the value itself is written in decimal. A record with 64 at
    // index 4 gives QUORVIA_4 = "64", and index 10 goes under QUORVIA_a.
    for (int i = 0; i < kSettingsCount; ++i) values[settingsValueName(i)] = std::to_string(record[static_cast<size_t>(i)]);
    return values;
}

TEST(AppSettings, OldValuesAreNamedByTheirHexadecimalIndex) {
    // Up to 9 decimal and hexadecimal names agree, so 10 and 11 are the cases that tell them
    // apart; 11 is the last index of a twelve-value record.
    const std::pair<int, const char*> names[] = {
        {0, "QUORVIA_0"}, {9, "QUORVIA_9"}, {10, "QUORVIA_a"}, {11, "QUORVIA_b"}};
    for (auto [index, name] : names) EXPECT_EQ(settingsValueName(index), name);
}

TEST(AppSettings, EveryValueIsStoredUnderItsNameAndComesBack) {
    // The values are chosen to differ from the defaults, such as a volume of 100 instead of 256
    // and cubic instead of sinc. A value lost on the way would otherwise come back as its default
    // and go unnoticed.
    Settings s;
    s.outputRateCommand = kCmdRate48000;
    s.bufferSizeCommand = kCmdBufferSmall;
    s.amplifyCommand = kCmdAmplifyAuto;
    s.interpolation = Interpolation::Cubic;
    s.volumeRamping = false;
    s.masterVolume = 100;
    s.repeatSong = true;
    s.playlistRepeat = true;
    s.shuffle = true;
    s.subsongsAsTracks = false;
    s.keepDeviceOn = true;
    s.playbackRules = PlaybackRules::Classic;
    // In slot order: Play, Stop, Forward, Rewind, Display, Seek Forward, Seek Back, Volume Up,
    // Volume Down. An entry of -1 is a slot without a key and is stored as "none", so that it
    // differs from a value that is missing.
    s.hotKeys = {0x20, -1, 0x27, 0x25, 0x56, 0x4C, 0x4A, 0x6B, -1};
    const SettingsValues values = toValues(s);
    // Commands are stored as words or plain rates, not as command numbers. A stored name need not
    // match its field: keepDeviceOn is written as KeepAwake and repeatSong as Repeat. These names
    // are what existing settings are read by, so renaming one would lose the user's value.
    const std::pair<const char*, const char*> expected[] = {
        {"OutputRate", "48000"}, {"BufferSize", "small"}, {"Amplify", "auto"},   {"Interpolation", "cubic"},
        {"VolumeRamping", "false"}, {"MasterVolume", "100"}, {"Repeat", "true"},  {"PlaylistRepeat", "true"},
        {"Shuffle", "true"},     {"KeepAwake", "true"},    {"PlayKey", "Space"}, {"StopKey", "none"},
        {"ForwardKey", "Right"}, {"RewindKey", "Left"},    {"DisplayKey", "V"},     {"SeekForwardKey", "L"},
        {"SeekBackKey", "J"},    {"VolumeUpKey", "Num +"}, {"VolumeDownKey", "none"},
        {"SubsongsAsTracks", "false"},
        {"PlaybackRules", "classic"},
    };
    for (auto [name, text] : expected) EXPECT_EQ(values.at(name), text) << name;
    // With every expected name found above, an equal count means that there is no further name.
    EXPECT_EQ(values.size(), std::size(expected)) << "no numbered value is written";
    EXPECT_EQ(settingsFromValues(values, isIgnoredKey), s);
}

TEST(AppSettings, InterpolationByNameAndAsAnEarlierVersionWroteIt) {
    // The earlier form knew only on and off, so "true" stands for linear and "false" for none, and
    // neither gives the present default.
    const std::pair<const char*, Interpolation> cases[] = {
        {"none", Interpolation::None},   {"linear", Interpolation::Linear}, {"cubic", Interpolation::Cubic},
        {"sinc", Interpolation::Sinc},   {"true", Interpolation::Linear},   {"false", Interpolation::None},
        {"Sinc", Settings{}.interpolation}};
    for (auto [text, kind] : cases) {
        SettingsValues values = toValues(Settings{});
        values["Interpolation"] = text;
        // Only the interpolation is compared, so no key filter is passed here; the tests that look
        // at keys pass isIgnoredKey.
        EXPECT_EQ(settingsFromValues(values, nullptr).interpolation, kind) << text;
    }
}

TEST(AppSettings, ANamedValueThatIsMissingOrDamagedKeepsItsDefaultAlone) {
    struct Case {
        const char* name;
        const char* text;
    };
    // Many of these are near misses: 44101 is one off a real rate, 257 is one above the highest
    // volume, and 12x starts with a valid number. 4294967296 is 2 to the power of 32, which would
    // wrap to a volume of 0 if it were cut to 32 bits.
    const Case cases[] = {
        {"OutputRate", "44101"}, {"OutputRate", ""},        {"BufferSize", "huge"}, {"Amplify", "x8"},
        {"Interpolation", "1"},  {"VolumeRamping", "yes"},  {"MasterVolume", "257"}, {"MasterVolume", "-1"},
        {"MasterVolume", "12x"}, {"MasterVolume", "4294967296"}, {"Repeat", "TRUE"}, {"Shuffle", "maybe"},
        {"PlayKey", "Hyper"},    {"PlayKey", "Return"},  // Return is never bound
        {"PlaybackRules", "amiga"}, {"PlaybackRules", "Classic"},
    };
    // These fields are moved off their defaults so that falling back is visible for the damaged
    // value, and so that a reader which reset everything would fail on the others.
    Settings changed;
    changed.outputRateCommand = kCmdRate11025;
    changed.masterVolume = 64;
    changed.shuffle = true;
    changed.playbackRules = PlaybackRules::Classic;
    const SettingsValues base = toValues(changed);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << "=" << c.text);
        SettingsValues values = base;
        values[c.name] = c.text;
        Settings expected = changed;
        Settings defaults;
        // Names without a line here, such as BufferSize or Repeat, still have their default in the
        // base, so the expected settings stay as they are. A new case for a field changed above
        // needs its own line.
        if (std::string(c.name) == "OutputRate") expected.outputRateCommand = defaults.outputRateCommand;
        if (std::string(c.name) == "MasterVolume") expected.masterVolume = defaults.masterVolume;
        if (std::string(c.name) == "Shuffle") expected.shuffle = defaults.shuffle;
        if (std::string(c.name) == "PlayKey") expected.hotKeys[0] = defaults.hotKeys[0];
        if (std::string(c.name) == "PlaybackRules") expected.playbackRules = defaults.playbackRules;
        // The whole Settings is compared, so a damaged value that disturbed any other field shows
        // as well.
        EXPECT_EQ(settingsFromValues(values, isIgnoredKey), expected);
        values.erase(c.name);
        EXPECT_EQ(settingsFromValues(values, isIgnoredKey), expected) << "missing";
    }
    // A key bound to two slots acts for the first only.
    SettingsValues twice = base;
    // Both slots ask for 0x41. Play comes first and keeps it; Forward ends with -1, not with its
    // default key.
    twice["PlayKey"] = "A";
    twice["ForwardKey"] = "A";
    const Settings s = settingsFromValues(twice, isIgnoredKey);
    EXPECT_EQ(s.hotKeys[kHotKeyPlay], 0x41);
    EXPECT_EQ(s.hotKeys[kHotKeyForward], -1);
}

TEST(AppSettings, AnOldNumberedFileMeansWhatItMeantAndAValueOutOfRangeKeepsItsDefault) {
    struct Case {
        int index;
        int32_t value;
        int32_t kept;  // what the record then holds at index
    };
    // A refused number gives the default and is not moved to the nearest limit: a volume of -5
    // becomes 256, not 0. The 48000 rate and automatic amplification are refused too, although the
    // named form accepts both. For keys the low 16 bits are taken first: 0x10041 becomes 0x41,
    // while 256 stays 0x100 and leaves the slot empty, as 13 (Return) does.
    const Case cases[] = {
        {0, 40017, kCmdRate44100},  {0, 40021, kCmdRate44100}, {0, kCmdRate48000, kCmdRate44100},
        {1, 40018, kCmdBufferMedium}, {1, 0, kCmdBufferMedium}, {2, 40042, kCmdAmplify2},
        {2, kCmdAmplifyAuto, kCmdAmplify2}, {3, 4, 3},          {3, -1, 3},
        {4, 257, 256},              {4, -5, 256},              {5, 5, 0},
        {5, -1, 0},                 {6, 2, 0},  // flags are 0 or 1
        {7, 256, -1},               {7, 13, -1},               {8, 0x11, -1},
        {9, 0x10041, 0x41},  // a key keeps the low 16 bits of its value
        {10, static_cast<int32_t>(0xFFFF0042u), 0x42},
    };
    // Each setting is in range and differs from the value kept when it is damaged, for example 64
    // against 256. The five keys are all different, as a key given twice would lose its second
    // slot and blur the result.
    const SettingsRecord record = {kCmdRate11025, kCmdBufferLarge, kCmdAmplify4, 2, 64, 1, 1, 0x30, 0x31, 0x32, 0x33, 0x34};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "value " << c.index << " = " << c.value);
        SettingsRecord damaged = record;
        SettingsRecord expected = record;
        damaged[static_cast<size_t>(c.index)] = c.value;
        expected[static_cast<size_t>(c.index)] = c.kept;
        // Going through Settings and back to a record compares all twelve positions, so the eleven
        // undamaged ones must survive the trip unchanged.
        EXPECT_EQ(toRecord(settingsFromValues(numberedValues(damaged), isIgnoredKey)), expected);
    }
    // Not a number, or missing: the default of that value alone.
    SettingsValues values = numberedValues(record);
    // Text at index 4 and nothing at index 0: volume and rate fall back, while the buffer size at
    // index 1 and the Display key at index 11 must still be read.
    values["QUORVIA_4"] = "loud";
    values.erase("QUORVIA_0");
    const Settings s = settingsFromValues(values, isIgnoredKey);
    EXPECT_EQ(s.masterVolume, 256);
    EXPECT_EQ(s.outputRateCommand, Settings{}.outputRateCommand);
    EXPECT_EQ(s.bufferSizeCommand, kCmdBufferLarge);
    EXPECT_EQ(s.hotKeys[kHotKeyDisplay], 0x34);
}

// Adds nothing to AppTest. The tests below need its application and host, and GoogleTest does not
// let TEST and TEST_F share one suite name, so they cannot go under AppSettings.
class AppSettingsTest : public AppTest {};

TEST_F(AppSettingsTest, AFreshStartSoundsLikeTheCommandLinePlayer) {
    EXPECT_EQ(app->settings(), Settings{});
    EXPECT_EQ(app->player().sampleRate, 44100);
    EXPECT_EQ(app->player().interpolation, Interpolation::Sinc);
    EXPECT_TRUE(app->player().volumeRamping);
    EXPECT_TRUE(app->menuState().isChecked(kCmdInterpolationSinc));
    EXPECT_TRUE(app->menuState().isChecked(kCmdVolumeRamping));
    // The default medium buffer gives 60 sub-blocks; the small one gives 30 in the next test.
    EXPECT_EQ(app->player().getBufferSubBlocks(), 60);
    // The shift gets smaller as amplification grows: 1 for the default kCmdAmplify2, and 2 for
    // kCmdAmplifyNone in the next test.
    EXPECT_EQ(app->player().ampShift, 1);
    EXPECT_FALSE(app->menuState().isChecked(kCmdShuffle));
    EXPECT_FALSE(app->menuState().isChecked(kCmdPlaylistRepeat));
}

TEST_F(AppSettingsTest, AnOldFileIsAppliedAndStoredBackInTheNamedForm) {
    // Index 3 carries two settings in one number: the 3 stored here reaches the player as linear
    // interpolation together with volume ramping. Indexes 7 to 11 are the keys for Play, Stop,
    // Forward, Rewind and Display.
    const SettingsRecord stored = {kCmdRate44100, kCmdBufferSmall, kCmdAmplifyNone, 3, 100, 1, 1,
                                   0x41, -1, 0xB0, -1, 0x27};
    MemorySettingsStore store;
    store.stored = numberedValues(stored);
    ASSERT_TRUE(app->startUp(store, std::nullopt));
    // An empty slot meant that a default key acted there: it has its default key now (Up
    // for Rewind; Stop has none); so do the slots the old file did not have, unless the
    // old file gave their key to another slot (Right, to Display here).
    SettingsRecord applied = stored;
    applied[10] = 0x26;
    // The record form covers only the twelve old values, so the seek slots, which it does not
    // have, are checked separately through the state.
    EXPECT_EQ(toRecord(app->settings()), applied);
    // Display took 0x27 (Right), so Seek Forward stays empty rather than sharing it. Nothing in
    // the old file uses 0x25 (Left), so Seek Back gets it.
    EXPECT_EQ(app->state().hotKeys[kHotKeySeekForward], -1);
    EXPECT_EQ(app->state().hotKeys[kHotKeySeekBack], 0x25);

    const Player& player = app->player();
    EXPECT_EQ(player.sampleRate, 44100);
    EXPECT_EQ(player.getBufferSubBlocks(), 30);
    EXPECT_EQ(player.ampShift, 2);
    // Linear, although the default is Sinc: an old file with interpolation on must go on sounding
    // as it did.
    EXPECT_EQ(player.interpolation, Interpolation::Linear);
    EXPECT_TRUE(player.volumeRamping);
    EXPECT_EQ(player.getMasterVolume(), 100);
    EXPECT_TRUE(app->state().repeatSong);
    EXPECT_TRUE(app->state().keepDeviceOn);
    const MenuState menu = app->menuState();
    EXPECT_TRUE(menu.isChecked(kCmdRate44100));
    EXPECT_FALSE(menu.isChecked(kCmdRate22050));
    EXPECT_TRUE(menu.isChecked(kCmdBufferSmall));
    EXPECT_TRUE(menu.isChecked(kCmdAmplifyNone));
    EXPECT_TRUE(menu.isChecked(kCmdRepeat));

    // Repeat reaches the player with the next start.
    app->openModuleFile(song("r.mod"), true);
    EXPECT_TRUE(app->player().isRepeating());

    // Written back by name, with the same meaning.
    const SettingsValues written = app->settingsValues();
    EXPECT_EQ(written.count("QUORVIA_0"), 0u);
    EXPECT_EQ(written.at("PlayKey"), "A");
    EXPECT_EQ(written.at("ForwardKey"), "Media Next");
    EXPECT_EQ(written.at("Amplify"), "none");
    // A second Application takes the written names directly, without a store or a start. Equal
    // settings show that the change from numbers to names loses nothing.
    Application next(host, [] { return std::make_unique<NullOutput>(); });
    next.applySettings(written);
    EXPECT_EQ(next.settings(), app->settings());
}

TEST_F(AppSettingsTest, WithoutStoredValuesEverythingKeepsItsDefault) {
    MemorySettingsStore store;  // holds nothing: reading gives nothing
    Application fresh(host, [] { return std::make_unique<NullOutput>(); });
    ASSERT_TRUE(fresh.startUp(store, std::nullopt));
    // Exactly one read, so the start did ask the store, and the defaults below are its answer to
    // an empty one.
    EXPECT_EQ(store.reads, 1);
    EXPECT_EQ(fresh.settings(), Settings{});
}

TEST_F(AppSettingsTest, EachInterpolationItemReachesThePlayerAndIsKept) {
    // Each table entry pairs a menu command with the number of an Interpolation, hence the cast
    // below.
    for (const CommandValue& item : kInterpolationCommands) {
        const auto kind = static_cast<Interpolation>(item.value);
        SCOPED_TRACE(interpolationName(kind));
        ASSERT_TRUE(app->command(item.command));
        EXPECT_EQ(app->player().interpolation, kind);
        // The items act as one group: choosing one must clear the check of the others.
        for (const CommandValue& other : kInterpolationCommands)
            EXPECT_EQ(app->menuState().isChecked(other.command), other.command == item.command);
        // The general item is a separate command that shows whether there is any interpolation at
        // all, so it is checked for every kind except None.
        EXPECT_EQ(app->menuState().isChecked(kCmdInterpolation), kind != Interpolation::None);
        // A new store in each round, so the next program can only read what this round wrote.
        MemorySettingsStore store;
        ASSERT_TRUE(store.write(app->settingsValues()));
        Application next(host, [] { return std::make_unique<NullOutput>(); });
        ASSERT_TRUE(next.startUp(store, std::nullopt));
        EXPECT_EQ(next.player().interpolation, kind);
    }
}

TEST_F(AppSettingsTest, ChangedSettingsAreInTheValuesStoredAtTheEnd) {
    app->command(kCmdRate48000);
    app->command(kCmdBufferLarge);
    app->command(kCmdAmplifyAuto);
    // A switch and not a choice of kind: from the default Sinc it turns interpolation off, which
    // is why None is expected below.
    app->command(kCmdInterpolation);
    app->command(kCmdKeepDeviceOn);
    app->command(kCmdShuffle);
    app->command(kCmdPlaylistRepeat);
    app->setMasterVolume(200);
    app->assignHotKey(kHotKeyDisplay, 0x44);
    // The settings are read only after the shutdown, as the program stores them at its end, so
    // shutDown() must leave them intact.
    app->shutDown();
    Settings expected = app->settings();
    // These checks come before the round trip because two programs that both kept their defaults
    // would also compare equal.
    EXPECT_EQ(expected.outputRateCommand, kCmdRate48000);
    EXPECT_EQ(expected.amplifyCommand, kCmdAmplifyAuto);
    EXPECT_EQ(expected.interpolation, Interpolation::None);
    EXPECT_TRUE(expected.volumeRamping);
    EXPECT_TRUE(expected.shuffle);
    EXPECT_TRUE(expected.playlistRepeat);
    EXPECT_EQ(expected.hotKeys[kHotKeyDisplay], 0x44);

    MemorySettingsStore store;
    ASSERT_TRUE(store.write(app->settingsValues()));
    Application next(host, [] { return std::make_unique<NullOutput>(); });
    ASSERT_TRUE(next.startUp(store, std::nullopt));
    EXPECT_EQ(next.settings(), expected);
    // Equal settings alone would not show that they took effect, so the player and the menu of the
    // new program are checked too.
    EXPECT_EQ(next.player().sampleRate, 48000);
    EXPECT_TRUE(next.menuState().isChecked(kCmdRate48000));
    EXPECT_TRUE(next.menuState().isChecked(kCmdAmplifyAuto));
    EXPECT_TRUE(next.menuState().isChecked(kCmdShuffle));
    EXPECT_TRUE(next.menuState().isChecked(kCmdPlaylistRepeat));
}

}  // namespace
}  // namespace quorvia
