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

// Gives each test a temporary directory of its own. The settings path lies in a subdirectory that
// does not exist at first, so a test starts without a file and can see whether write() creates the
// directory.
class SettingsFileTest : public ::testing::Test {
protected:
    fs::path file() const { return directory_ / "quorvia" / "settings.ini"; }
    // The stream is a temporary that closes at the end of the statement, so the text is on file
    // before the caller reads it.
    void writeText(const std::string& text) {
        fs::create_directories(file().parent_path());
        std::ofstream(file(), std::ios::binary) << text;
    }
    std::string fileText() const {
        std::ifstream in(file());
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // A settings file as an earlier version wrote it: twelve numbered values.
    static std::string oldFile(int firstValue) {
        std::string text = "[Quorvia]\n";
        // Value 0 is the caller's, each other value is its own index. The names count in
        // hexadecimal, so index 10 gives QUORVIA_a=10.
        for (int i = 0; i < kSettingsCount; ++i)
            text += settingsValueName(i) + "=" + std::to_string(i == 0 ? firstValue : i) + "\n";
        return text;
    }

    // Must stay above directory_, which is initialised from it: members are initialised in the
    // order of their declaration.
    test::TempDir temp_;
    const fs::path directory_ = temp_.path();
};

TEST_F(SettingsFileTest, WritesNamedValuesAndReadsThemBack) {
    SettingsFile store(file());
    EXPECT_FALSE(store.read().has_value());  // no file yet: the defaults
    // The last value holds characters that have a meaning in a key file, and a line break. It
    // comes back unchanged only if writing and reading agree on the escapes.
    const SettingsValues values = {{"OutputRate", "48000"}, {"PlayKey", "Space"}, {"Odd", "a=b; [c]\nd"}};
    ASSERT_TRUE(store.write(values));  // creates the directory
    // A new object does the reading, so the values must come from the file and not from what store
    // remembers.
    EXPECT_EQ(SettingsFile(file()).read(), values);
    EXPECT_NE(fileText().find("OutputRate=48000"), std::string::npos) << fileText();

    // Writing again replaces the whole file, keys of older versions included.
    writeText(oldFile(40020) + "Old=1\n");
    ASSERT_TRUE(store.write(values));
    EXPECT_EQ(fileText().find("Old"), std::string::npos);
    EXPECT_EQ(fileText().find("QUORVIA_"), std::string::npos);
    EXPECT_EQ(store.read(), values);
}

TEST_F(SettingsFileTest, AnOldFileIsReadAsItMeantAndRewrittenByName) {
    // 40018 is 44100 Hz, 40023 the small buffer, 40041 no amplification; value 4 the
    // master volume, 7 .. 11 the hot keys (-1 none).
    writeText("[Quorvia]\nQUORVIA_0=40018\nQUORVIA_1=40023\nQUORVIA_2=40041\nQUORVIA_3=1\nQUORVIA_4=200\n"
              "QUORVIA_5=1\nQUORVIA_6=0\nQUORVIA_7=32\nQUORVIA_8=-1\nQUORVIA_9=176\nQUORVIA_a=-1\nQUORVIA_b=twelve\n"
              "[View]\nZoom=3\n");
    SettingsFile store(file());
    const auto stored = store.read();
    ASSERT_TRUE(stored.has_value());
    const Settings s = settingsFromValues(*stored, [](int key) { return key == 0x0D; });
    EXPECT_EQ(s.outputRateCommand, 40018);
    EXPECT_EQ(s.bufferSizeCommand, 40023);
    EXPECT_EQ(s.amplifyCommand, 40041);
    EXPECT_EQ(s.interpolation, Interpolation::None);
    EXPECT_TRUE(s.volumeRamping);
    EXPECT_EQ(s.masterVolume, 200);
    EXPECT_TRUE(s.repeatSong);
    // Hot key i comes from value 7 + i: QUORVIA_7=32 is hotKeys[0], QUORVIA_9=176 is hotKeys[2],
    // and the unreadable QUORVIA_b is hotKeys[4].
    EXPECT_EQ(s.hotKeys[0], 0x20);
    EXPECT_EQ(s.hotKeys[2], 0xB0);
    EXPECT_EQ(s.hotKeys[4], Settings{}.hotKeys[4]) << "a damaged value keeps its default alone";
    EXPECT_EQ(store.view.zoom, 3);

    // toValues() carries no view. The Zoom=3 expected below comes from store.view, which read()
    // filled from the [View] group.
    ASSERT_TRUE(store.write(toValues(s)));
    const std::string text = fileText();
    EXPECT_EQ(text.find("QUORVIA_"), std::string::npos) << text;
    EXPECT_NE(text.find("OutputRate=44100"), std::string::npos) << text;
    EXPECT_NE(text.find("BufferSize=small"), std::string::npos) << text;
    EXPECT_NE(text.find("PlayKey=Space"), std::string::npos) << text;
    EXPECT_NE(text.find("Zoom=3"), std::string::npos) << text;
    const auto again = SettingsFile(file()).read();
    ASSERT_TRUE(again.has_value());
    // The same settings must result from the named file as from the numbered one.
    EXPECT_EQ(settingsFromValues(*again, [](int key) { return key == 0x0D; }), s);
}

TEST_F(SettingsFileTest, OnlyAKeyFileWithTheGroupGivesValues) {
    const std::string full = oldFile(40018);
    struct Case {
        const char* what;
        std::string text;
    };
    // The binary text starts with a zero byte, so its length of 7 is given; taken as a C string it
    // would be empty. The other text keeps all the values and changes only the group line.
    const Case nothing[] = {
        {"binary", std::string("\x00\xFF\x01[Q\x80\n", 7)},
        {"another group", "[Other]\n" + full.substr(full.find('\n') + 1)},
    };
    SettingsFile store(file());
    for (const Case& c : nothing) {
        SCOPED_TRACE(c.what);
        writeText(c.text);
        EXPECT_FALSE(store.read().has_value());
    }
    // A truncated last line still gives the values before it (and its own, empty).
    writeText(full.substr(0, full.size() - 3));
    // The old file ends in "QUORVIA_b=11" and a newline. Without its last three characters the
    // line is "QUORVIA_b=", a key with an empty value.
    const auto values = store.read();
    ASSERT_TRUE(values.has_value());
    EXPECT_EQ(values->at("QUORVIA_0"), "40018");
    EXPECT_EQ(values->at("QUORVIA_a"), "10");
    EXPECT_EQ(values->at("QUORVIA_b"), "");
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
    store.view.editorFolder = "/home/user/songs/chip";
    const SettingsValues values = toValues(Settings{});
    ASSERT_TRUE(store.write(values));
    SettingsFile again(file());
    // read() also fills the view, so it must run before the views are compared.
    EXPECT_EQ(again.read(), values);
    EXPECT_EQ(again.view, store.view);

    // Damaged view values keep their defaults alone.
    writeText(oldFile(40018) +
              "[View]\nZoom=9\nVisual=1\nPositionSlider=maybe\nWindowX=5\nModuleFolder=relative/path\n");
    // The object still holds the view read above. Zoom must therefore go back to its default 2,
    // not stay at 3, and the slider, position and folder must be reset too.
    ASSERT_TRUE(again.read().has_value());
    EXPECT_EQ(again.view.zoom, 2);
    EXPECT_EQ(again.view.visualMode, 1);
    EXPECT_FALSE(again.view.positionSlider);
    EXPECT_FALSE(again.view.windowPosition.has_value()) << "a position needs both coordinates";
    EXPECT_TRUE(again.view.moduleFolder.empty());
}

TEST_F(SettingsFileTest, UnwritablePlaceIsAFailureAndKeepsNothingHalfWritten) {
    // A regular file where the directory should be (root may write anywhere else).
    fs::create_directories(directory_);
    // With a file of that name in the way the directory cannot be created, whatever rights the
    // user has.
    std::ofstream(directory_ / "quorvia") << "not a directory";
    SettingsFile store(file());
    EXPECT_FALSE(store.write(toValues(Settings{})));
    EXPECT_FALSE(store.lastError.empty());
    EXPECT_FALSE(store.read().has_value());
}

TEST(FilePatterns, LettersMatchEitherCase) {
    // Each letter becomes a set of both cases; the star, the dot and digits stay as they are.
    EXPECT_EQ(anyCasePattern("*.mod"), "*.[mM][oO][dD]");
    EXPECT_EQ(anyCasePattern("*.s3m"), "*.[sS]3[mM]");
    EXPECT_EQ(anyCasePattern("*.[ab]"), "*.[ab]");  // a bracket set is left as it is
    EXPECT_EQ(anyCasePattern(""), "");
}

}  // namespace
}  // namespace quorvia
#endif
