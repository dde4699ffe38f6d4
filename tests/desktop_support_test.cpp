// The desktop program's GLib-side helpers behind plain headers: the settings key file and
// the case-blind file patterns of its choosers. Built with the programs (QV_APPS).
#ifdef QV_HAVE_PLATFORM
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/gtk/support/file_patterns.h"
#include "app/gtk/support/settings_file.h"
#include "test_support.h"

namespace quorvia {
namespace {

namespace fs = std::filesystem;

// Gives each test its own temporary directory. The settings path lies one folder deeper, and that
// folder does not exist until writeText() or a successful SettingsFile::write() makes it.
class SettingsFileTest : public ::testing::Test {
protected:
    fs::path file() const { return directory_ / "quorvia" / "settings.ini"; }
    void writeText(const std::string& text) {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }
    // Builds a complete group in which each value equals its index, except the first:
    // fullFile(40018) holds 40018, 1, 2 and so on up to 11. A value that is lost or lands under
    // the wrong key therefore shows.
    static std::string fullFile(int firstValue) {
        std::string text = "[Quorvia]\n";
        for (int i = 0; i < kSettingsCount; ++i)
            text += settingsValueName(i) + "=" + std::to_string(i == 0 ? firstValue : i) + "\n";
        return text;
    }

    // Must stay above directory_: members are initialised in declaration order, and directory_
    // takes its path from this one.
    test::TempDir temp_;
    const fs::path directory_ = temp_.path();
};

TEST_F(SettingsFileTest, WritesAllTwelveValuesAndReadsThemBack) {
    SettingsFile store(file());
    EXPECT_FALSE(store.read().has_value());  // no file yet: the defaults
    const SettingsRecord record = {40018, 40023, 40041, 3, 200, 1, 0, -1, 0x20, 0xB0, -1, 255};
    ASSERT_TRUE(store.write(record));  // creates the directory
    // A second SettingsFile does the reading, so the values have to come from the disk and not
    // from the object that wrote them.
    EXPECT_EQ(SettingsFile(file()).read(), record);

    std::ifstream in(file());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The key ends in the value's index as a hexadecimal digit, so b is index 11, the last entry
    // of the record.
    EXPECT_NE(text.find("QUORVIA_b=255"), std::string::npos) << text;
    EXPECT_NE(text.find("QUORVIA_7=-1"), std::string::npos) << text;

    // Writing again replaces the whole file, keys of older versions included.
    writeText(fullFile(40020) + "Old=1\n");
    ASSERT_TRUE(store.write(record));
    std::ifstream again(file());
    const std::string replaced((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
    EXPECT_EQ(replaced.find("Old"), std::string::npos);
    EXPECT_EQ(store.read(), record);
}

TEST_F(SettingsFileTest, AValueThatCannotBeReadFallsBackToItsDefaultAlone) {
    const std::string full = fullFile(40018);
    // Cuts the text just before the last key, leaving indices 0 to 10 intact for the cases below
    // to add a bad last line to.
    std::string eleven = full.substr(0, full.rfind("QUORVIA_b"));
    struct Case {
        const char* what;
        std::string text;
    };
    // Each case spoils only index 11. 4294967296 is 2^32, which would wrap to 0 if cut to 32 bits.
    // The truncated text loses "11" and its newline, so the key remains with nothing after the
    // equals sign.
    const Case damagedLast[] = {
        {"eleven values", eleven},
        {"not a number", eleven + "QUORVIA_b=twelve\n"},
        {"trailing letters", eleven + "QUORVIA_b=12x\n"},
        {"beyond 32 bits", eleven + "QUORVIA_b=4294967296\n"},
        {"truncated line", full.substr(0, full.size() - 3)},
    };
    SettingsFile store(file());
    for (const Case& c : damagedLast) {
        SCOPED_TRACE(c.what);
        writeText(c.text);
        const auto record = store.read();
        ASSERT_TRUE(record.has_value());
        EXPECT_EQ((*record)[0], 40018) << "the others are kept";
        EXPECT_EQ((*record)[10], 10);
        EXPECT_EQ((*record)[11], defaultSettings()[11]);
    }
    // Here nothing usable is left, so read() returns no record at all instead of one filled with
    // defaults. The explicit length 7 is needed because the bytes begin with a NUL, which would
    // otherwise end the string at once.
    const Case nothing[] = {
        {"binary", std::string("\x00\xFF\x01[Q\x80\n", 7)},
        {"another group", "[Other]\n" + full.substr(full.find('\n') + 1)},
    };
    for (const Case& c : nothing) {
        SCOPED_TRACE(c.what);
        writeText(c.text);
        EXPECT_FALSE(store.read().has_value());
    }
}

TEST_F(SettingsFileTest, TheViewIsKeptInAGroupOfItsOwnValueByValue) {
    SettingsFile store(file());
    store.view.zoom = 3;
    store.view.visualMode = 2;
    store.view.positionSlider = true;
    store.view.smallView = true;
    store.view.windowPosition = std::make_pair(120, -30);
    store.view.moduleFolder = "/home/user/songs";
    store.view.playlistFolder = "/home/user/lists";
    const SettingsRecord record = defaultSettings();
    ASSERT_TRUE(store.write(record));
    SettingsFile again(file());
    // read() returns only the twelve values and fills the view member on the way, so it has to run
    // before the views are compared.
    EXPECT_EQ(again.read(), record);
    EXPECT_EQ(again.view, store.view);

    // The twelve values are as before; damaged view values keep their defaults alone.
    writeText(fullFile(40018) +
              "[View]\nZoom=9\nVisual=1\nPositionSlider=maybe\nWindowX=5\nModuleFolder=relative/path\n");
    ASSERT_TRUE(again.read().has_value());
    // The earlier read left zoom 3, the slider on and a window position in this object, so these
    // checks also show that read() resets the view instead of keeping stale values.
    EXPECT_EQ(again.view.zoom, 2);
    EXPECT_EQ(again.view.visualMode, 1);
    EXPECT_FALSE(again.view.positionSlider);
    EXPECT_FALSE(again.view.windowPosition.has_value()) << "a position needs both coordinates";
    EXPECT_TRUE(again.view.moduleFolder.empty());
}

TEST_F(SettingsFileTest, UnwritablePlaceIsAFailureAndKeepsNothingHalfWritten) {
    // A regular file where the directory should be (root may write anywhere else).
    fs::create_directories(directory_);
    // The file takes the name of the folder that settings.ini needs, so that folder cannot be
    // created, whatever the user's rights.
    std::ofstream(directory_ / "quorvia") << "not a directory";
    SettingsFile store(file());
    EXPECT_FALSE(store.write(SettingsRecord{}));
    EXPECT_FALSE(store.lastError.empty());
    EXPECT_FALSE(store.read().has_value());
}

TEST(FilePatterns, LettersMatchEitherCase) {
    EXPECT_EQ(anyCasePattern("*.mod"), "*.[mM][oO][dD]");
    EXPECT_EQ(anyCasePattern("*.s3m"), "*.[sS]3[mM]");
    // Expanding the letters inside the set would nest brackets and change what the pattern
    // matches.
    EXPECT_EQ(anyCasePattern("*.[ab]"), "*.[ab]");  // a bracket set is left as it is
    EXPECT_EQ(anyCasePattern(""), "");
}

}  // namespace
}  // namespace quorvia
#endif
