// The playlist editor without a window: moving, deleting, renumbering, Cancel, sorting and
// activation on the rows and the playlist behind them.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "app/playlist_editor/playlist_editor.h"
#include "tests/mod_fixture.h"
#include "tests/test_support.h"

namespace quorvia {
namespace {

// Drives a PlaylistEditor directly against a Playlist owned by the test and compares the two after
// each action. Rows are what the editor shows, each pointing at a playlist entry, so the helpers
// read names from both sides and expectRenumbered ties them together. open() comes first because
// it fills the rows; row flags are then set by hand before a move or delete. Moves, deletes and
// additions reach the playlist at once, whereas sorting stays in the rows until apply(). cancel()
// undoes what was done since open(), and done() keeps it.
std::vector<std::string> rowNames(const PlaylistEditor& e) {
    std::vector<std::string> out;
    for (const auto& r : e.rows) out.push_back(r.entry->name);
    return out;
}

std::vector<std::string> playlistNames(const Playlist& p) {
    std::vector<std::string> out;
    for (size_t i = 0; i < p.entryCount(); ++i) out.push_back(p.entry(i).name);
    return out;
}

std::vector<int> selectedRows(const PlaylistEditor& e) {
    std::vector<int> out;
    for (size_t i = 0; i < e.rows.size(); ++i)
        if (e.rows[i].selected) out.push_back(static_cast<int>(i));
    return out;
}

// The old flags are cleared first, so exactly the given rows end up selected. The numbers are row
// positions counted from 0, not entry numbers, and must be in range because the indexing is
// unchecked.
void selectRows(PlaylistEditor& e, const std::vector<int>& rows) {
    for (auto& r : e.rows) r.selected = false;
    for (int i : rows) e.rows[static_cast<size_t>(i)].selected = true;
}

// The playlist order is the row order and every number is its position + 1.
void expectRenumbered(const PlaylistEditor& e, const Playlist& p) {
    // Whole lists are compared, so a lost or extra row fails here too. This holds only once the
    // row order has been written back; after a bare sortPlaylist() the two lists may differ.
    EXPECT_EQ(playlistNames(p), rowNames(e));
    for (size_t i = 0; i < p.entryCount(); ++i) EXPECT_EQ(p.entry(i).number, static_cast<int>(i + 1));
}

// The stream is a temporary, closed at the end of the statement, so the file has its full size
// before the next line lists the directory. The content is no module: it serves tests that go by
// name and size.
void writeFile(const std::filesystem::path& path, size_t size) {
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// GoogleTest builds a new fixture for each test, so edits do not carry over. dir must stay
// declared before editor, whose initialiser reads its path.
class EditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        // All five share one directory, which is why the tests can expect a single directory
        // record counting its entries.
        for (const char* name : {"a.mod", "b.xm", "c.s3m", "d.mod", "e.stm"}) playlist.addEntry(name, "/music");
        // Cleared so that a later true can only come from what the editor did.
        playlist.modified = false;
    }
    test::TempDir dir;
    Playlist playlist;
    PlaylistEditor editor{dir.path().string()};
};

TEST_F(EditorTest, UpAndDownMoveTheSelectedBlockAndStopAtTheEdges) {
    struct Case {
        const char* name;
        bool up;
        std::vector<int> selection;
        std::vector<std::string> order;
        std::vector<int> selectionAfter;
        // The expected return value: -1 when nothing moved. In the cases below, up gives the new
        // row of the last selected entry (rows 1 and 3 move to 0 and 2, giving 2), and down gives
        // the old row of the first one (rows 0 and 2 give 0).
        int shown;
    };
    // The two directions treat gaps differently. Up swaps each selected row with the one above it,
    // so b and d turn a b c d e into b a d c e. Down takes the row below the last selected one and
    // puts it above the first, so a and c give d a b c e and the unselected b shifts along. A
    // selection touching the edge is refused whole, even where some of its rows had room.
    const std::vector<Case> cases = {
        {"up a block", true, {1, 2}, {"b.xm", "c.s3m", "a.mod", "d.mod", "e.stm"}, {0, 1}, 1},
        {"up two apart", true, {1, 3}, {"b.xm", "a.mod", "d.mod", "c.s3m", "e.stm"}, {0, 2}, 2},
        {"up with the first row selected", true, {0, 2}, {"a.mod", "b.xm", "c.s3m", "d.mod", "e.stm"}, {0, 2}, -1},
        {"up with nothing selected", true, {}, {"a.mod", "b.xm", "c.s3m", "d.mod", "e.stm"}, {}, -1},
        {"down a block", false, {1, 2}, {"a.mod", "d.mod", "b.xm", "c.s3m", "e.stm"}, {2, 3}, 1},
        {"down two apart moves the row below above the first", false, {0, 2},
         {"d.mod", "a.mod", "b.xm", "c.s3m", "e.stm"}, {1, 3}, 0},
        {"down with the last row selected", false, {3, 4}, {"a.mod", "b.xm", "c.s3m", "d.mod", "e.stm"}, {3, 4}, -1},
        {"down with nothing selected", false, {}, {"a.mod", "b.xm", "c.s3m", "d.mod", "e.stm"}, {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs the starting order and a clear modified flag, so it builds its own
        // playlist and editor and leaves the fixture's alone.
        Playlist p;
        for (const char* name : {"a.mod", "b.xm", "c.s3m", "d.mod", "e.stm"}) p.addEntry(name, "/music");
        p.modified = false;
        PlaylistEditor e(dir.path().string());
        e.open(p);
        selectRows(e, c.selection);
        EXPECT_EQ(c.up ? e.moveUp() : e.moveDown(), c.shown);
        EXPECT_EQ(rowNames(e), c.order);
        EXPECT_EQ(selectedRows(e), c.selectionAfter);
        expectRenumbered(e, p);
        // A refused move must not mark the playlist as changed, so the flag has to agree with the
        // return value.
        EXPECT_EQ(p.modified, c.shown >= 0);
    }
}

TEST_F(EditorTest, DeleteRemovesTheSelectedBlockAndRenumbers) {
    editor.open(playlist);
    selectRows(editor, {1, 2, 4});
    editor.deleteSelected();
    EXPECT_EQ(rowNames(editor), (std::vector<std::string>{"a.mod", "d.mod"}));
    expectRenumbered(editor, playlist);
    EXPECT_TRUE(playlist.modified);
    // Stops the test here if the count is wrong, because the next line indexes the record. Five
    // entries less three deleted leave a reference count of 2.
    ASSERT_EQ(playlist.directoryCount(), 1u);
    EXPECT_EQ(playlist.directory(0).refCount, 2);
}

TEST_F(EditorTest, TheCurrentEntryStaysCurrentAndCarriesItsMark) {
    playlist.select(2);  // c.s3m
    editor.open(playlist);
    // Looks for the mark in the displayed text instead of reading currentIndex, so the two can be
    // checked against each other. -1 means no row is marked.
    auto markRow = [&] {
        for (size_t i = 0; i < editor.rows.size(); ++i)
            if (editor.playlistText(i, 0).starts_with("=>")) return static_cast<int>(i);
        return -1;
    };
    EXPECT_EQ(editor.playlistText(2, 0), "=>c.s3m<=");
    EXPECT_EQ(editor.playlistText(1, 0), "b.xm");

    selectRows(editor, {2});
    editor.moveUp();
    // The current index follows c.s3m from 2 to 1, and next is the entry after its new place, now
    // b.xm.
    EXPECT_EQ(playlist.currentIndex, 1);
    EXPECT_EQ(playlist.nextIndex, 2);
    EXPECT_EQ(markRow(), 1);
    EXPECT_EQ(editor.currentRow(), 1);

    selectRows(editor, {1});
    // The selection travels with the row, so three calls in a row carry c.s3m from 1 to 4 without
    // selecting it again. The order is then a, b, d, e, c.
    editor.moveDown();
    editor.moveDown();
    editor.moveDown();
    EXPECT_EQ(playlist.currentIndex, 4);
    EXPECT_EQ(playlist.nextIndex, -1);  // now the last entry
    EXPECT_EQ(markRow(), 4);

    // Deleting rows above it keeps the same song current, not the one now at its old number.
    selectRows(editor, {0, 1});
    editor.deleteSelected();
    EXPECT_EQ(playlist.entry(static_cast<size_t>(playlist.currentIndex)).name, "c.s3m");
    // Two rows above it are gone, so index 4 becomes 2 in the remaining d.mod, e.stm, c.s3m.
    EXPECT_EQ(playlist.currentIndex, 2);
    EXPECT_EQ(markRow(), 2);

    // Sorting moves only the rows; Apply makes it the playlist order, current included.
    editor.sortPlaylist(0);  // by name, descending
    EXPECT_EQ(rowNames(editor), (std::vector<std::string>{"e.stm", "d.mod", "c.s3m"}));
    EXPECT_EQ(playlistNames(playlist), (std::vector<std::string>{"d.mod", "e.stm", "c.s3m"}));
    EXPECT_EQ(markRow(), 2);
    editor.sortPlaylist(0);  // ascending
    // The rows now read c, d, e while the playlist still holds d, e, c. Writing the rows back
    // makes c.s3m entry 0, so the current index has to go from 2 to 0.
    editor.apply();
    expectRenumbered(editor, playlist);
    EXPECT_EQ(playlist.currentIndex, 0);
    EXPECT_EQ(playlist.nextIndex, 1);

    // Deleting the current entry leaves none.
    selectRows(editor, {0});
    editor.deleteSelected();
    // The role does not pass to d.mod, although that entry moves up into row 0.
    EXPECT_EQ(playlist.currentIndex, -1);
    EXPECT_EQ(markRow(), -1);
}

TEST_F(EditorTest, CancelBringsBackThePlaylistAsItWasAndDoneKeepsTheChanges) {
    // new2.XM must be added despite its upper-case extension, and other.txt must be left out. The
    // files hold only filler, so adding goes by name and not by content.
    for (const char* name : {"new1.mod", "new2.XM", "other.txt"}) writeFile(dir.path() / name, 100);
    std::filesystem::create_directory(dir.path() / "sub.mod");
    playlist.select(3);  // d.mod, e.stm next
    const std::vector<std::string> before = playlistNames(playlist);

    // Cancel has to run first: it restores the five entries and the clear flag that the second
    // pass starts from. After done() the edited list would remain.
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel ? "cancel" : "done");
        editor.open(playlist);
        editor.addAll();  // files only, not the folder named like a song
        selectRows(editor, {0, 1});
        editor.moveDown();
        selectRows(editor, {4});
        editor.deleteSelected();
        // Seven entries after adding: a b c d e new1 new2. Moving rows 0 and 1 down lifts c above
        // them, giving c a b d e new1 new2, and deleting row 4 then takes out e.stm. d.mod stays
        // at index 3 throughout.
        const std::vector<std::string> edited = {"c.s3m", "a.mod", "b.xm", "d.mod", "new1.mod", "new2.XM"};
        EXPECT_EQ(playlistNames(playlist), edited);
        EXPECT_EQ(playlist.entryPath(4), (dir.path() / "new1.mod").string());
        EXPECT_EQ(playlist.currentIndex, 3);
        EXPECT_TRUE(playlist.modified);
        if (cancel) {
            editor.cancel();
            EXPECT_EQ(playlistNames(playlist), before);
            EXPECT_EQ(playlist.currentIndex, 3);
            EXPECT_EQ(playlist.nextIndex, 4);
            EXPECT_FALSE(playlist.modified);
            // new1.mod came from a directory other than /music, so a count of 1 shows that its
            // record was removed along with the entries.
            EXPECT_EQ(playlist.directoryCount(), 1u);
            EXPECT_EQ(playlist.entry(3).number, 4);
        } else {
            editor.done();
            EXPECT_EQ(playlistNames(playlist), edited);
            // The same index as after Cancel but another song: with e.stm deleted, entry 4 is
            // new1.mod.
            EXPECT_EQ(playlist.nextIndex, 4);
        }
        EXPECT_FALSE(editor.isOpen());
        EXPECT_TRUE(editor.rows.empty());
    }
}

TEST_F(EditorTest, ActivationPlaysABrowserFileUnchangedOrMakesARowCurrent) {
    writeFile(dir.path() / "song.mod", 10);
    std::filesystem::create_directory(dir.path() / "deeper");
    writeFile(dir.path() / "deeper" / "inner.xm", 10);
    editor.open(playlist);
    ASSERT_EQ(editor.browser.items.size(), 2u);
    EXPECT_EQ(editor.browserText(0, 1), "DIR");  // directories first

    // Activating a file hands back its path to play and leaves the playlist at five entries.
    // Activating a directory enters it and returns no path, as the next check shows.
    EXPECT_EQ(editor.activateBrowserItem(1), (dir.path() / "song.mod").string());
    EXPECT_EQ(playlist.entryCount(), 5u);
    EXPECT_EQ(editor.activateBrowserItem(0), std::nullopt);
    EXPECT_EQ(editor.browser.path(), (dir.path() / "deeper").string());
    ASSERT_EQ(editor.browser.items.size(), 1u);
    EXPECT_EQ(editor.browserText(0, 0), "inner.xm");

    editor.sortPlaylist(1);  // by number, descending: e.stm is row 0
    EXPECT_EQ(editor.activatePlaylistRow(0), "/music/e.stm");
    // The index is the playlist position, not the row clicked: row 0 shows entry 4 because only
    // the rows were sorted. The number column likewise still reads 5.
    EXPECT_EQ(playlist.currentIndex, 4);
    EXPECT_EQ(playlist.nextIndex, -1);
    EXPECT_EQ(editor.playlistText(0, 0), "=>e.stm<=");
    EXPECT_EQ(editor.playlistText(0, 1), "5");
    EXPECT_EQ(editor.playlistText(0, 2), "stm");
    // A row past the end gives no path.
    EXPECT_EQ(editor.activatePlaylistRow(9), std::nullopt);
}

// Each column sorted by a first click (descending) and a second (ascending).
TEST_F(EditorTest, SubsongsAddsOneEntryForEachSongInsideAModule) {
    // Orders 0, 1, 0, 0 with a jump from order 1 to order 3: order 2 starts a second song.
    test::ModFixture two;
    two.songLength = 4;
    two.orders = {0, 1, 0, 0};
    two.patterns.assign(2, std::vector<test::ModNote>(64 * 4));
    for (auto& p : two.patterns) p[0] = {test::modPeriodOfNote(49), 1, 0, 0};
    // Cells are stored row by row with four channels each, so 63 * 4 + 1 is the last row, second
    // channel. Effect 0x0B is the MOD position jump and 3 its target order. Playback from the
    // start therefore covers orders 0, 1 and 3 and never reaches order 2.
    two.patterns[1][63 * 4 + 1] = {0, 0, 0x0B, 3};
    two.samples = {{"s", 16, 0, 64, 0, 16, std::vector<int8_t>(32, 40)}};
    const auto bytes = test::buildMod(two);
    std::ofstream(dir.path() / "two.mod", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                                  static_cast<std::streamsize>(bytes.size()));
    writeFile(dir.path() / "junk.mod", 10);  // does not load: one entry, as Add gives
    editor.open(playlist);
    for (auto& item : editor.browser.items) item.selected = item.name == "two.mod" || item.name == "junk.mod";
    editor.addSubsongs();
    ASSERT_EQ(playlist.entryCount(), 8u);
    std::vector<std::pair<std::string, int>> added;
    for (size_t i = 5; i < playlist.entryCount(); ++i) added.emplace_back(playlist.entry(i).name, playlist.entry(i).subsong);
    // Subsong 0 stands for a file added as a plain entry; songs inside a module count from 1. Only
    // numbered entries get the " #2" style of suffix in the name column.
    EXPECT_EQ(added, (std::vector<std::pair<std::string, int>>{{"junk.mod", 0}, {"two.mod", 1}, {"two.mod", 2}}));
    EXPECT_EQ(editor.playlistText(7, 0), "two.mod #2");
    EXPECT_EQ(editor.playlistText(5, 0), "junk.mod");
}

TEST_F(EditorTest, DraggedRowsBecomeThePlaylistOrderAndTheCurrentEntryStays) {
    playlist.select(1);  // b.xm
    editor.open(playlist);
    // b.xm dragged to the end, e.stm to the top.
    ASSERT_TRUE(editor.reorder({4, 0, 2, 3, 1}));
    expectRenumbered(editor, playlist);
    EXPECT_EQ(playlistNames(playlist), (std::vector<std::string>{"e.stm", "a.mod", "c.s3m", "d.mod", "b.xm"}));
    // Each element of the list names the old row that goes to that position, so old row 1, given
    // last, lands at 4 and the current index follows it.
    EXPECT_EQ(playlist.currentIndex, 4);
    EXPECT_EQ(playlist.nextIndex, -1);
    EXPECT_TRUE(playlist.modified);
    // Anything but a permutation of the rows changes nothing.
    for (const std::vector<int>& bad : std::vector<std::vector<int>>{{0, 1, 2, 3}, {0, 0, 1, 2, 3}, {0, 1, 2, 3, 5},
                                                                     {-1, 0, 1, 2, 3}}) {
        // The lists break the rule in different ways: one row short, row 0 twice, 5 past the last
        // row, and -1 before the first. The order checked is the one left by the valid call above.
        EXPECT_FALSE(editor.reorder(bad));
        EXPECT_EQ(playlistNames(playlist), (std::vector<std::string>{"e.stm", "a.mod", "c.s3m", "d.mod", "b.xm"}));
    }
}

TEST(EditorSort, OnlyModuleExtensionsCountAsExtensions) {
    // The part after the last dot counts first, then the part before the first dot, as in
    // "mod.title". That is how "MOD.Title.v2" and "xm." still give a result. A name without a dot
    // gives none, even when it spells an extension, and letter case is returned as written.
    const std::pair<const char*, const char*> cases[] = {
        {"song.MOD", "MOD"}, {"a.b.xm", "xm"},  {"mod.title", "mod"}, {"MOD.Title.v2", "MOD"},
        {"notes.txt", ""},   {"song.v2", ""},   {"noext", ""},        {".xm", "xm"},
        {"xm.", "xm"},       {"list.qvl", ""},  {"it", ""},
    };
    for (auto [name, extension] : cases) EXPECT_EQ(fileExtension(name), extension) << name;
}

TEST(EditorSort, EveryColumnOfBothListsInBothDirections) {
    struct Case {
        const char* name;
        bool browser;
        int column;
        std::vector<std::string> descending;
        std::vector<std::string> ascending;
    };
    // Names compare without regard to case. Equal types and extensions fall back to the name, in
    // the same direction as the column, but equal sizes keep their listed order both ways: Zdir,
    // adir, x.dir. "x.dir" counts as having no module extension.
    const std::vector<Case> cases = {
        {"browser name", true, 0, {"Zdir", "x.dir", "C.s3m", "b.MOD", "adir", "a.xm"},
         {"a.xm", "adir", "b.MOD", "C.s3m", "x.dir", "Zdir"}},
        {"browser type", true, 1, {"C.s3m", "b.MOD", "a.xm", "Zdir", "x.dir", "adir"},
         {"adir", "x.dir", "Zdir", "a.xm", "b.MOD", "C.s3m"}},
        {"browser ext, no module extension greatest", true, 2, {"Zdir", "x.dir", "adir", "a.xm", "C.s3m", "b.MOD"},
         {"b.MOD", "C.s3m", "a.xm", "adir", "x.dir", "Zdir"}},
        {"browser size, directories 0 keep their order", true, 3, {"b.MOD", "C.s3m", "a.xm", "Zdir", "adir", "x.dir"},
         {"Zdir", "adir", "x.dir", "a.xm", "C.s3m", "b.MOD"}},
        {"playlist name", false, 0, {"noext", "C.s3m", "b.MOD", "a.xm"}, {"a.xm", "b.MOD", "C.s3m", "noext"}},
        {"playlist number", false, 1, {"C.s3m", "noext", "a.xm", "b.MOD"}, {"b.MOD", "a.xm", "noext", "C.s3m"}},
        {"playlist ext", false, 2, {"noext", "a.xm", "C.s3m", "b.MOD"}, {"b.MOD", "C.s3m", "a.xm", "noext"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir dir;
        Playlist p;
        for (const char* name : {"b.MOD", "a.xm", "noext", "C.s3m"}) p.addEntry(name, "/x");
        PlaylistEditor e(dir.path().string());
        e.open(p);
        // Must follow open(), which lists the real directory and would replace these made-up
        // items.
        e.browser.items = {{"Zdir", true, 0}, {"b.MOD", false, 3000}, {"adir", true, 0},
                           {"a.xm", false, 10}, {"x.dir", true, 0}, {"C.s3m", false, 2048}};
        auto shown = [&] {
            std::vector<std::string> out;
            if (c.browser)
                for (const auto& item : e.browser.items) out.push_back(item.name);
            else
                out = rowNames(e);
            return out;
        };
        auto click = [&] { c.browser ? e.sortBrowser(c.column) : e.sortPlaylist(c.column); };
        // The direction depends on earlier clicks, so each case uses a new editor: its first click
        // on a column sorts descending, the second ascending.
        click();
        EXPECT_EQ(shown(), c.descending);
        click();
        EXPECT_EQ(shown(), c.ascending);
        // Neither list's sorting touches the playlist, which keeps the order in which entries were
        // added.
        EXPECT_EQ(playlistNames(p), (std::vector<std::string>{"b.MOD", "a.xm", "noext", "C.s3m"}));
    }
}

}  // namespace
}  // namespace quorvia
