// The editor's file browser on a real directory: what it lists, sizes, the walk up to
// "/", and where it starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/playlist_editor/file_browser.h"
#include "app/playlist_editor/playlist_editor.h"
#include "tests/test_support.h"

namespace quorvia {
namespace {

namespace fs = std::filesystem;

// Builds small directory trees and checks what FileBrowser lists for them, then how PlaylistEditor
// carries the same browser from one opening to the next. open(), enter() and goUp() change the
// current path and refill items, which the tests read directly. startDirectory only picks a path
// from its candidates, ending at "/" when none is usable.
void writeFile(const fs::path& path, size_t size) { std::ofstream(path, std::ios::binary) << std::string(size, 'x'); }

// Sorted here so the checks do not depend on listing order. The comparison is by character code,
// which puts upper case first: B.XM and Songs come before a.mod.
std::vector<std::string> sortedNames(const FileBrowser& b) {
    std::vector<std::string> out;
    for (const auto& item : b.items) out.push_back(item.name);
    std::sort(out.begin(), out.end());
    return out;
}

TEST(FileBrowser, ListsDirectoriesAndModuleFilesButNothingHidden) {
    test::TempDir dir;
    // Upper-case extensions count. The second group must stay out: .hidden.mod for its leading dot
    // despite the extension, "trailing." and "mod" because neither has a module extension.
    for (const char* name : {"a.mod", "B.XM", "c.S3m", "d.stm", "e.mtm", "f.ptm", "g.mdl", "h.amf", "i.dsm", "j.psm",
                             ".hidden.mod", "list.qvl", "notes.txt", "noext", "trailing.", "mod"})
        writeFile(dir.path() / name, 1);
    for (const char* name : {"Songs", ".cache", "dotted.dir"}) fs::create_directory(dir.path() / name);
    // A link to a directory is listed as a directory, so the browser has to look at the link's
    // target.
    fs::create_symlink(dir.path() / "Songs", dir.path() / "linked");

    FileBrowser b;
    EXPECT_TRUE(b.open(dir.path().string()));
    EXPECT_EQ(sortedNames(b), (std::vector<std::string>{"B.XM", "Songs", "a.mod", "c.S3m", "d.stm", "dotted.dir",
                                                        "e.mtm", "f.ptm", "g.mdl", "h.amf", "i.dsm", "j.psm",
                                                        "linked"}));
    for (const auto& item : b.items)
        EXPECT_EQ(item.isDirectory, item.name == "Songs" || item.name == "dotted.dir" || item.name == "linked")
            << item.name;
}

TEST(FileBrowser, SizesInWholeKilobytes) {
    test::TempDir dir;
    // Sizes round down: 5 * 1024 + 1023 is 6143 bytes, one short of 6K, and shows as 5K.
    const std::vector<std::pair<size_t, std::string>> cases = {
        {0, "0K"}, {1023, "0K"}, {1024, "1K"}, {5 * 1024 + 1023, "5K"}};
    // Each file is named after its size, so the loop below can find the expected text in whatever
    // order items are listed.
    for (const auto& [size, text] : cases) writeFile(dir.path() / (std::to_string(size) + ".mod"), size);
    fs::create_directory(dir.path() / "sub");
    FileBrowser b;
    b.open(dir.path().string());
    for (const auto& item : b.items) {
        if (item.isDirectory) {
            EXPECT_EQ(browserSizeText(item), "n/a");
            continue;
        }
        for (const auto& [size, text] : cases) {
            if (item.name == std::to_string(size) + ".mod") {
                EXPECT_EQ(browserSizeText(item), text) << size;
            }
        }
    }
}

TEST(FileBrowser, WalksUpToTheRootAndFallsBackToItWhenADirectoryFails) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "one" / "two");
    FileBrowser b;
    // The trailing slash must not survive into path().
    b.open((dir.path() / "one" / "two").string() + "/");
    EXPECT_EQ(b.path(), (dir.path() / "one" / "two").string());
    b.goUp();
    EXPECT_EQ(b.path(), (dir.path() / "one").string());
    EXPECT_EQ(sortedNames(b), std::vector<std::string>{"two"});
    // The bound ends the loop even if goUp() stops climbing, so the test fails at the next check
    // instead of hanging.
    for (int i = 0; i < 64 && b.path() != "/"; ++i) b.goUp();
    EXPECT_EQ(b.path(), "/");
    b.goUp();
    EXPECT_EQ(b.path(), "/");
    // Joining at the root must not double the slash.
    EXPECT_EQ(b.filePath("x.mod"), "/x.mod");

    EXPECT_FALSE(b.open((dir.path() / "missing").string()));
    EXPECT_EQ(b.path(), "/");
    // After a failed open the list is that of the root, not empty, so the user can still navigate.
    EXPECT_FALSE(b.items.empty());
    EXPECT_FALSE(b.enter("no such directory here"));
    EXPECT_EQ(b.path(), "/");
}

TEST(FileBrowser, StartsInTheMusicDirectoryElseHomeElseRoot) {
    test::TempDir dir;
    const std::string music = (dir.path() / "Music").string();
    const std::string home = dir.path().string();
    const std::string missing = (dir.path() / "missing").string();
    fs::create_directory(music);
    writeFile(dir.path() / "file", 1);
    const std::string file = (dir.path() / "file").string();
    EXPECT_EQ(startDirectory(music, home), music);
    EXPECT_EQ(startDirectory(missing, home), home);
    // The path exists but is a plain file, so existence alone is not enough: a candidate must be a
    // directory.
    EXPECT_EQ(startDirectory(file, home), home);
    EXPECT_EQ(startDirectory(std::nullopt, home), home);
    EXPECT_EQ(startDirectory(std::nullopt, missing), "/");
    EXPECT_EQ(startDirectory(std::nullopt, std::nullopt), "/");
}

TEST(FileBrowser, TheEditorKeepsDirectoryAndFilesChoiceAcrossOpenings) {
    test::TempDir dir;
    fs::create_directory(dir.path() / "sub");
    writeFile(dir.path() / "sub" / "x.mod", 1);
    PlaylistEditor editor(dir.path().string());
    Playlist p;
    editor.open(p);
    EXPECT_TRUE(editor.showFiles);
    // sub is the only item in the directory, hence index 0.
    editor.activateBrowserItem(0);
    editor.toggleFiles();
    editor.done();
    editor.open(p);
    EXPECT_EQ(editor.browser.path(), (dir.path() / "sub").string());
    EXPECT_FALSE(editor.showFiles);
    // x.mod remains in items although files are switched off, so the choice is kept as a flag and
    // does not filter the list itself.
    ASSERT_EQ(editor.browser.items.size(), 1u);
    editor.goUp();
    EXPECT_EQ(editor.browser.path(), dir.path().string());
    editor.done();

    // A later run starts in the folder the last one ended in; one that is gone, or a
    // relative path, leaves the browser where it is.
    PlaylistEditor next("/");
    // In turn: an absolute path that does not exist, a relative one and an empty one.
    for (const std::string& gone : {(dir.path() / "gone").string(), std::string("sub"), std::string()}) {
        next.startIn(gone);
        EXPECT_EQ(next.browser.path(), "/");
    }
    next.startIn((dir.path() / "sub").string());
    // Opening must keep the folder set by startIn() instead of returning to the "/" given at
    // construction.
    next.open(p);
    EXPECT_EQ(next.browser.path(), (dir.path() / "sub").string());
    ASSERT_EQ(next.browser.items.size(), 1u);
    EXPECT_EQ(next.browser.items[0].name, "x.mod");
}

}  // namespace
}  // namespace quorvia
