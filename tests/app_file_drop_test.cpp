#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "app/desktop/file_drop.h"
#include "playlist/playlist.h"
#include "tests/mod_fixture.h"
#include "tests/test_support.h"

namespace quorvia {
namespace {

namespace fs = std::filesystem;

TEST(FileDrop, FileUriToPath) {
    using namespace std::string_view_literals;
    struct Case {
        std::string_view uri;
        const char* path;  // "" = rejected
    };
    const Case cases[] = {
        {"file:///home/u/song.mod", "/home/u/song.mod"},
        {"FILE:///home/u/song.mod", "/home/u/song.mod"},
        {"file://localhost/home/u/song.mod", "/home/u/song.mod"},
        {"file://LocalHost/x.xm", "/x.xm"},
        {"file:/x.xm", "/x.xm"},
        // Spaces, non-ASCII UTF-8 and an escaped "%" and "#" as Nautilus and Dolphin write them.
        {"file:///home/u/My%20Songs/Caf%C3%A9%20%E2%99%AB.s3m", "/home/u/My Songs/Café ♫.s3m"},
        {"file:///a/100%25%23b.mod", "/a/100%#b.mod"},
        {"file:///a/%c3%a9.mod", "/a/é.mod"},
        // Raw UTF-8 is taken as it stands.
        {"file:///a/é.mod", "/a/é.mod"},
        // A fragment or query is not part of the path.
        {"file:///a/b.mod#frag", "/a/b.mod"},
        {"file:///a/b.mod?x=1", "/a/b.mod"},
        // Other schemes and hosts name no local file.
        {"http://example.com/a.mod", ""},
        {"sftp://host/a.mod", ""},
        {"trash:///a.mod", ""},
        {"file://otherhost/a.mod", ""},
        {"file://localhostx/a.mod", ""},
        {"file://", ""},
        {"file:relative.mod", ""},
        {"/plain/path.mod", ""},
        // Malformed escapes, and an escaped NUL that would cut the path.
        {"file:///a/%zz.mod", ""},
        {"file:///a/%4", ""},
        {"file:///a/%", ""},
        {"file:///a/b%2", ""},
        {"file:///a/%00.mod", ""},
        // Raw control bytes belong in no URI: a NUL would cut the path short of its file.
        {"file:///music\0\0b.mod"sv, ""},
        {"file:///a/\x01.mod", ""},
        {"file:///a/b\x7f.mod", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(fileUriToPath(c.uri), fs::path(c.path)) << c.uri;
}

TEST(FileDrop, UriListLinesCommentsAndRejects) {
    UriList list = parseUriList(
        "# dropped by a file manager\r\n"
        "file:///m/one.mod\r\n"
        "\r\n"
        "http://example.com/two.mod\r\n"
        "file:///m/th%20ree.xm\n"
        "  file:///m/four.s3m  \r\n"
        "file:///m/bad%g0.mod");
    EXPECT_EQ(list.files, (std::vector<fs::path>{"/m/one.mod", "/m/th ree.xm", "/m/four.s3m"}));
    EXPECT_EQ(list.rejected, (std::vector<std::string>{"http://example.com/two.mod", "file:///m/bad%g0.mod"}));

    EXPECT_TRUE(parseUriList("").files.empty());
    EXPECT_TRUE(parseUriList("#only a comment\r\n\r\n").rejected.empty());
}

TEST(FileDrop, PlanByWhatTheFilesHold) {
    const std::map<fs::path, DroppedFileKind> kinds = {
        {"/m/a.mod", DroppedFileKind::Module},   {"/m/b.xm", DroppedFileKind::Module},
        {"/m/c.s3m", DroppedFileKind::Module},   {"/m/list.qvl", DroppedFileKind::Playlist},
        {"/m/other.qvl", DroppedFileKind::Playlist}, {"/m/notes.txt", DroppedFileKind::Other},
    };
    auto kindOf = [&](const fs::path& p) { return kinds.at(p); };
    struct Case {
        std::vector<fs::path> files;
        std::vector<std::string> rejected;
        DropAction action;
        std::vector<fs::path> used;
        std::vector<std::string> named;  // texts the message must hold; empty: no message
    };
    const std::vector<Case> cases = {
        {{"/m/a.mod"}, {}, DropAction::PlayModule, {"/m/a.mod"}, {}},
        {{"/m/list.qvl"}, {}, DropAction::OpenPlaylist, {"/m/list.qvl"}, {}},
        {{"/m/a.mod", "/m/b.xm", "/m/c.s3m"}, {}, DropAction::PlayAsNewPlaylist, {"/m/a.mod", "/m/b.xm", "/m/c.s3m"}, {}},
        {{"/m/notes.txt"}, {}, DropAction::Nothing, {}, {"notes.txt"}},
        {{}, {"http://example.com/x.mod"}, DropAction::Nothing, {}, {"http://example.com/x.mod"}},
        // Unusable files are named, the modules among them still play.
        {{"/m/notes.txt", "/m/b.xm"}, {}, DropAction::PlayModule, {"/m/b.xm"}, {"notes.txt"}},
        {{"/m/a.mod", "/m/notes.txt", "/m/c.s3m"}, {}, DropAction::PlayAsNewPlaylist, {"/m/a.mod", "/m/c.s3m"}, {"notes.txt"}},
        // Modules win over a playlist dropped with them; two playlists open neither.
        {{"/m/list.qvl", "/m/a.mod"}, {}, DropAction::PlayModule, {"/m/a.mod"}, {"list.qvl"}},
        {{"/m/list.qvl", "/m/other.qvl"}, {}, DropAction::Nothing, {}, {"list.qvl", "other.qvl"}},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        DropPlan plan = planDrop(UriList{c.files, c.rejected}, kindOf);
        EXPECT_EQ(plan.action, c.action) << "case " << i;
        EXPECT_EQ(plan.files, c.used) << "case " << i;
        EXPECT_EQ(plan.message.empty(), c.named.empty()) << "case " << i << ": " << plan.message;
        for (const auto& name : c.named) EXPECT_NE(plan.message.find(name), std::string::npos) << "case " << i;
    }
}

// Files are told apart by content: a playlist, modules whatever their extension, and
// files that are neither (text, an empty file, a folder, a file that is gone).
TEST(FileDrop, KindOfRealFiles) {
    test::TempDir dir;
    const fs::path module = dir.path() / "Song with spaces é.txt";
    std::ofstream(module, std::ios::binary).write(reinterpret_cast<const char*>(test::buildMod({}).data()),
                                                  static_cast<std::streamsize>(test::buildMod({}).size()));
    const fs::path list = dir.path() / "list.qvl";
    Playlist playlist;
    playlist.addEntry(module.filename().string(), dir.path().string());
    ASSERT_TRUE(playlist.write(list));
    const fs::path text = dir.path() / "readme.mod";
    std::ofstream(text) << "not a module";
    const fs::path empty = dir.path() / "empty.xm";
    std::ofstream{empty};

    EXPECT_EQ(droppedFileKind(module), DroppedFileKind::Module);
    EXPECT_EQ(droppedFileKind(list), DroppedFileKind::Playlist);
    EXPECT_EQ(droppedFileKind(text), DroppedFileKind::Other);
    EXPECT_EQ(droppedFileKind(empty), DroppedFileKind::Other);
    EXPECT_EQ(droppedFileKind(dir.path()), DroppedFileKind::Other);
    EXPECT_EQ(droppedFileKind(dir.path() / "gone.mod"), DroppedFileKind::Other);
}

QV_FUZZ_SEED("uri_list/files") {
    const std::string text = "# dropped\r\nfile:///music/a%20b.mod\r\nfile://localhost/x/y.it\r\nhttp://no/z.xm\r\n";
    return {text.begin(), text.end()};
}

}  // namespace
}  // namespace quorvia
