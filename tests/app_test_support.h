// Helpers for the application-logic tests: a stand-in for the windows that records what
// the logic asks of them and answers from a script, an Application playing through a
// silent output that the test advances buffer by buffer, and small songs and playlists
// written to a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_host.h"
#include "app/application.h"
#include "mixer/null_output.h"
#include "tests/mod_fixture.h"
#include "tests/test_support.h"

namespace quorvia::test {

class ScriptedHost : public AppHost {
public:
    using Path = std::filesystem::path;

    void repaint() override;
    Answer askYesNoCancel(const std::string& text, const std::string& caption) override;
    void showMessage(const std::string& text, const std::string& caption) override;
    void showNotices(const std::vector<std::string>& lines) override {
        noticeBar = lines;
        if (!lines.empty()) notices.push_back(lines.back());
    }
    std::optional<Path> chooseModuleFile() override;
    std::optional<Path> choosePlaylistFile() override;
    std::optional<Path> choosePlaylistSaveFile(const Path& initialPath) override;
    bool confirmReplace(const Path& path) override;
    void setKeepAwake(bool on) override;
    bool setDisplayPower(bool on) override;
    bool isDisplayOn() override { return displayOn; }
    void showVolumeWindow(bool shown) override;
    void openEditor() override;
    void refreshEditor(int entryCount) override;
    void closeEditor() override;
    bool editorOpen() override { return editor; }
    void showSongWindow() override { calls.push_back("songWindow"); }
    void runButtonLayoutDialog() override { calls.push_back("buttonLayout"); }
    void runAboutDialog() override { calls.push_back("about"); }
    void setSmallView(bool small) override { calls.push_back(small ? "smallView on" : "smallView off"); }
    void setDisplayTimerFast(bool fast) override { calls.push_back(fast ? "timer fast" : "timer slow"); }
    void quit() override { calls.push_back("quit"); }

    // Whether a call was made (by its log text).
    bool called(const std::string& call) const;
    // The message texts shown, in order.
    std::vector<std::string> messageTexts() const;

    // Script: the answers and file choices to give, in order (nullopt = cancelled). A
    // question or dialog beyond the script fails the test and is cancelled.
    std::deque<Answer> answers;
    std::deque<std::optional<Path>> moduleChoices;
    std::deque<std::optional<Path>> playlistChoices;
    std::deque<std::optional<Path>> saveChoices;
    bool displaySupported = true;
    // Called at every repaint (the logic has just painted its picture).
    std::function<void()> onRepaint;

    // Record.
    std::vector<std::string> calls;
    std::vector<std::pair<std::string, std::string>> messages;  // text, caption
    std::vector<std::string> notices;    // every notice line added, in order
    std::vector<std::string> noticeBar;  // the lines the window shows now
    std::vector<std::pair<std::string, std::string>> questions;
    std::vector<Path> saveDialogStarts;
    int repaints = 0;
    bool keepAwake = false;
    bool displayOn = true;
    bool volumeWindowShown = false;
    bool editor = false;
};

// A song of `orders` orders, each one pattern of 64 rows (about 7.7 s at the start speed),
// with a note sounding. With `endAfterOneRow`, every pattern breaks after its first row.
ModFixture testSong(unsigned orders = 1, bool endAfterOneRow = false);

// An Application over a ScriptedHost and a silent offline output, started without a file.
class AppTest : public testing::Test {
protected:
    using Path = std::filesystem::path;

    void SetUp() override;
    void TearDown() override;
    // The output the Application plays through: a silent offline one (kept in `output`)
    // unless a test chooses another.
    virtual std::unique_ptr<AudioOutput> makeOutput();

    // Writes a song (or any bytes) into the test's folder.
    Path writeFile(const std::string& name, const std::vector<uint8_t>& bytes);
    Path song(const std::string& name, unsigned orders = 1, bool endAfterOneRow = false);
    // Writes a playlist of the given files; `modified` as the file leaves it (false).
    Path playlistFile(const std::string& name, const std::vector<Path>& entries);

    // Lets the output play this long (or until the song ends).
    void play(double seconds);
    // Plays until the player reports the end of the song.
    void playToEnd();
    void ticks(int count);
    // A tap (pen down and up) on a skin element's centre; down/up alone.
    void tap(int element);
    void pressElement(int element);
    void releaseElement(int element);
    int elementState(int element) { return app->mainScreen().skin.elementState(element); }
    std::pair<int, int> elementCentre(int element);

    ScriptedHost host;
    NullOutput* output = nullptr;  // null when the test chose another output
    std::unique_ptr<Application> app;
    std::unique_ptr<TempDir> dir;
};

}  // namespace quorvia::test
