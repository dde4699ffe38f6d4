// What the playlist editor shows of its entries beyond their names: read on a thread of
// its own (the window never waits for it), titles and lengths shown as they come, missing
// files marked.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "app/playlist_editor/entry_info_reader.h"
#include "app/playlist_editor/playlist_editor.h"
#include "tests/app_test_support.h"

namespace quorvia {
namespace {

namespace fs = std::filesystem;

// Waits (a few seconds at most) until the reader has nothing left to do.
std::vector<EntryInfo> allResults(EntryInfoReader& reader) {
    std::vector<EntryInfo> all;
    for (int i = 0; i < 500 && reader.busy(); ++i) {
        for (EntryInfo& info : reader.takeResults()) all.push_back(std::move(info));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (EntryInfo& info : reader.takeResults()) all.push_back(std::move(info));
    return all;
}

void writeBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

TEST(AppEntryInfo, ASongGivesItsTitleAndLengthAndAMissingFileIsMarked) {
    test::TempDir dir;
    test::ModFixture song = test::testSong(2);
    song.title = "Two orders";
    writeBytes(dir.path() / "song.mod", test::buildMod(song));
    writeBytes(dir.path() / "junk.mod", std::vector<uint8_t>(300, 7));

    const EntryInfo read = readEntryInfo((dir.path() / "song.mod").string(), kDefaultPlaybackRules);
    EXPECT_FALSE(read.missing);
    EXPECT_EQ(read.title, "Two orders");
    EXPECT_EQ(read.lengthSeconds, 15) << "two patterns of 64 rows at the start speed";
    const EntryInfo junk = readEntryInfo((dir.path() / "junk.mod").string(), kDefaultPlaybackRules);
    EXPECT_FALSE(junk.missing);
    EXPECT_EQ(junk.title, "");
    EXPECT_EQ(junk.lengthSeconds, -1);
    const EntryInfo gone = readEntryInfo((dir.path() / "gone.mod").string(), kDefaultPlaybackRules);
    EXPECT_TRUE(gone.missing);
    EXPECT_TRUE(readEntryInfo(dir.path().string(), kDefaultPlaybackRules).missing) << "a folder is no song";
}

// A backward jump ends the song under the tracker rules (the row it lands on was played)
// and is passed over under the classic rules: the length shown is the one the song plays.
TEST(AppEntryInfo, TheLengthIsTheOneOfTheRulesGiven) {
    test::TempDir dir;
    test::ModFixture song = test::testSong(2);
    song.orders = {0, 1};
    song.patterns.push_back(std::vector<test::ModNote>(64 * 4));
    song.patterns[1][0] = {0, 0, 0x0B, 0x00};  // back to order 0
    writeBytes(dir.path() / "jump.mod", test::buildMod(song));
    const std::string path = (dir.path() / "jump.mod").string();
    EXPECT_EQ(readEntryInfo(path, PlaybackRules::Classic).lengthSeconds, 15) << "both patterns to their end";
    EXPECT_EQ(readEntryInfo(path, PlaybackRules::Tracker).lengthSeconds, 8) << "a pattern and the jump's row";
}

TEST(AppEntryInfo, RequestsNeverWaitForAFileBeingRead) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> reads{0};
    EntryInfoReader reader([&](const std::string& path) {
        ++reads;
        released.wait();  // a file on a slow disk
        return EntryInfo{path, false, "T " + path, 60};
    });
    reader.request({"a", "b", "c"});
    for (int i = 0; i < 200 && reads == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // While "a" is being read, taking results and asking anew return at once.
    EXPECT_TRUE(reader.takeResults().empty());
    reader.request({"c", "d"});  // replaces "b" and "c", not read yet
    EXPECT_TRUE(reader.busy());
    release.set_value();
    std::vector<std::string> paths;
    for (const EntryInfo& info : allResults(reader)) paths.push_back(info.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_FALSE(reader.busy());
}

TEST(AppEntryInfo, TheEditorShowsWhatWasReadOnEveryRowOfThatFile) {
    test::TempDir dir;
    Playlist playlist;
    playlist.addEntry("a.mod", "/songs");
    playlist.addEntry("gone.xm", "/songs");
    playlist.addEntry("a.mod", "/songs");  // the same file twice
    playlist.entry(1).title = "From the M3U";
    playlist.entry(1).lengthSeconds = 99;
    playlist.modified = false;
    PlaylistEditor editor(dir.path().string());
    editor.open(playlist);
    EXPECT_EQ(editor.pathsToRead(), (std::vector<std::string>{"/songs/a.mod", "/songs/gone.xm"}));
    EXPECT_EQ(editor.playlistText(1, 3), "From the M3U");
    EXPECT_EQ(editor.playlistText(1, 4), "1:39");

    EXPECT_TRUE(editor.applyInfo({"/songs/a.mod", false, "Song A", 125}));
    EXPECT_TRUE(editor.applyInfo({"/songs/gone.xm", true, "", -1}));
    EXPECT_FALSE(editor.applyInfo({"/songs/removed.mod", false, "x", 1}));
    for (size_t row : {0u, 2u}) {
        EXPECT_EQ(editor.playlistText(row, 0), "a.mod");
        EXPECT_EQ(editor.playlistText(row, 3), "Song A");
        EXPECT_EQ(editor.playlistText(row, 4), "2:05");
    }
    EXPECT_EQ(editor.playlistText(1, 0), "gone.xm (missing)");
    EXPECT_EQ(editor.playlistText(1, 3), "From the M3U") << "what the playlist said stays";
    EXPECT_TRUE(editor.pathsToRead().empty());
    EXPECT_FALSE(playlist.modified) << "what is shown is no edit";

    // Titles and times sort like the other columns.
    editor.sortPlaylist(4);  // descending
    EXPECT_EQ(editor.rows[0].entry->lengthSeconds, 125);
    EXPECT_EQ(editor.rows[2].entry->lengthSeconds, 99);
}

}  // namespace
}  // namespace quorvia
