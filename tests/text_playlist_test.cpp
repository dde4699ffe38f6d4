// The text playlists of other players: M3U/M3U8 and PLS, read (relative and absolute
// paths, file URIs, #EXTINF and TitleN titles, damaged input) and written back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "playlist/playlist.h"
#include "playlist/playlist_path.h"
#include "playlist/text_playlist.h"
#include "tests/test_support.h"

namespace quorvia {
namespace {

namespace fs = std::filesystem;

// The span points into `text` without copying it, so the string must outlive every use of the
// result. Passing a temporary is fine as long as the call that consumes the span sits in the same
// full expression, as in the tests below.
std::span<const uint8_t> bytesOf(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Decodes with the playlist placed in /music/lists, which is why relative entries in the expected
// tables start there. EXPECT_TRUE does not stop the test, so a refused text is reported here and
// the caller goes on with an empty list.
std::vector<TextPlaylistEntry> decoded(TextPlaylistKind kind, const std::string& text) {
    auto entries = decodeTextPlaylist(kind, bytesOf(text), "/music/lists");
    EXPECT_TRUE(entries.has_value()) << text;
    return entries.value_or(std::vector<TextPlaylistEntry>{});
}

TEST(TextPlaylist, EntryLinesNameLocalFilesRelativeToThePlaylist) {
    struct Case {
        const char* line;
        const char* directory;  // nullptr: no file
        const char* name;
    };
    // The directory and name are what is left after resolving and splitting at the last separator:
    // "../songs/a b.xm" against /music/lists gives /music/songs and "a b.xm". A file directly
    // under the root gets an empty directory, not "/". Percent escapes are decoded in file URIs,
    // where %20 is a space and %C3%A9 two UTF-8 bytes. Bad hex digits, a cut-off escape or an
    // escaped zero byte reject the whole line.
    const Case cases[] = {
        {"song.mod", "/music/lists", "song.mod"},
        {"../songs/a b.xm", "/music/songs", "a b.xm"},
        {"./sub/./c.it", "/music/lists/sub", "c.it"},
        {"/abs/d.s3m", "/abs", "d.s3m"},
        {"/e.mod", "", "e.mod"},
        {"file:///abs/with%20space%C3%A9.mod", "/abs", "with space\xC3\xA9.mod"},
        {"file://localhost/abs/f.mod", "/abs", "f.mod"},
        {"songs\\win\\g.mod", "/music/lists/songs/win", "g.mod"},  // another system's separators
        {"odd\\name/h.mod", "/music/lists/odd\\name", "h.mod"},     // with "/" a backslash is a letter
        {"http://example.com/x.mod", nullptr, nullptr},
        {"smb://server/share/x.mod", nullptr, nullptr},
        {"file://server/x.mod", nullptr, nullptr},
        {"file:///abs/%zz.mod", nullptr, nullptr},
        {"file:///abs/%00.mod", nullptr, nullptr},
        {"file:///abs/%4", nullptr, nullptr},
        {"dir/", nullptr, nullptr},
        {"..", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const auto location = entryLocation(c.line, "/music/lists");
        // A rejected line ends here, before the optional is dereferenced and before `name`, also
        // null in these rows, is compared.
        if (c.directory == nullptr) {
            EXPECT_FALSE(location.has_value());
            continue;
        }
        // Must be an ASSERT, because the next lines dereference the optional. A failure ends the
        // whole test, not just this row.
        ASSERT_TRUE(location.has_value());
        EXPECT_EQ(location->first, c.directory);
        EXPECT_EQ(location->second, c.name);
    }
    // The explicit length 7 keeps the zero byte inside the view. Built from the pointer alone, it
    // would end after "a", which is an acceptable name.
    EXPECT_FALSE(entryLocation(std::string_view("a\0b.mod", 7), "/music").has_value());
}

TEST(TextPlaylist, M3uTakesPathsAndTheTitlesOfExtinf) {
    const std::string text =
        "\xEF\xBB\xBF#EXTM3U\r\n"
        "#EXTINF:123,Artist - First\r\n"
        "first.mod\r\n"
        "# a comment\n"
        "\n"
        "   \n"
        "/abs/second.xm\n"
        "#EXTINF:-1,Streamed\n"
        "http://example.com/radio\n"
        "#EXTINF:7.5,Third, with a comma\n"
        "../third.it";
    // The stream yields no entry, so five path or title groups shrink to three results. The title
    // is everything after the first comma, so later commas stay in it, and the length 7.5 is cut
    // to 7. The last line counts although no line break ends it.
    const std::vector<TextPlaylistEntry> expected = {
        {"/music/lists", "first.mod", "Artist - First", 123},
        {"/abs", "second.xm", "", -1},  // no #EXTINF: nothing known
        {"/music", "third.it", "Third, with a comma", 7},
    };
    EXPECT_EQ(decoded(TextPlaylistKind::M3u, text), expected);
    // A title line that no path follows does not pass to the next path.
    EXPECT_EQ(decoded(TextPlaylistKind::M3u, "#EXTINF:5,Lost\nhttp://x/y\nz.mod\n")[0].title, "");
    // One zero byte refuses the whole text, even though a good entry comes before it. The length 9
    // carries the zero byte into the string, which would otherwise stop after the first line.
    EXPECT_FALSE(decodeTextPlaylist(TextPlaylistKind::M3u, bytesOf(std::string("a.mod\n\0b", 9)), "/").has_value());
}

TEST(TextPlaylist, PlsTakesTheNumberedFieldsInTheirOrder) {
    const std::string text =
        "; made elsewhere\n"
        "[other]\nFile1=/not/this.mod\n"
        "[playlist]\n"
        "NumberOfEntries=99\n"
        "File2 = second.xm\n"
        "Title2=\x01Second\t\n"  // control bytes at the ends go with the blanks
        "file1=/abs/first.mod\n"
        "Length1=61\n"
        "Length2=garbage\n"
        "File3=http://example.com/stream\n"
        "File0=/zero.mod\n"
        "File99999999999999999999=/huge.mod\n"
        "Title4=no file\n"
        "Version=2\n";
    // Entries follow their numbers, not their lines, so File2 comes second although it is written
    // first. Keys match in any letter case and with blanks around "=". The unreadable Length2
    // becomes -1, the value for an unknown length. The stated count of 99, the other section, the
    // stream, numbers 0 and the oversized one, and a title without a file add nothing.
    const std::vector<TextPlaylistEntry> expected = {
        {"/abs", "first.mod", "", 61},
        {"/music/lists", "second.xm", "Second", -1},
    };
    EXPECT_EQ(decoded(TextPlaylistKind::Pls, text), expected);
    EXPECT_FALSE(decodeTextPlaylist(TextPlaylistKind::Pls, bytesOf("File1=a.mod\n"), "/").has_value())
        << "no [playlist] section";
}

TEST(TextPlaylist, WrittenAndReadBackGivesTheSameEntries) {
    // Row order matters: the checks below change the title at index 2 and expect the first two
    // rows at the start of the written text.
    const std::vector<TextPlaylistEntry> entries = {
        {"/music/lists", "here.mod", "Here", 10},
        {"/music/lists/sub", "below.xm", "", -1},
        {"/elsewhere", "far.it", "A title\nwith a break", 300},
        {"/music/lists", "#hash.mod", "", -1},      // would read as a comment
        {"/music/lists/http:", "y.mod", "", -1},    // a folder named like a scheme
        {"/music/lists", "back\\slash.mod", "", -1},  // would read as separators
        {"/music/lists", "line\nbreak.mod", "", -1},  // would end the line
        {"/elsewhere/100%", "carriage\rreturn.it", "", -1},
        {"/music/lists", "blank at the end.xm ", "", -1},  // PLS trims the ends of a value
    };
    for (TextPlaylistKind kind : {TextPlaylistKind::M3u, TextPlaylistKind::Pls}) {
        SCOPED_TRACE(kind == TextPlaylistKind::M3u ? "M3U" : "PLS");
        const std::string text = encodeTextPlaylist(kind, entries, "/music/lists");
        std::vector<TextPlaylistEntry> expected = entries;
        // A line break inside a title would split its line in both formats, so it comes back as a
        // space. This is the only difference the round trip may make.
        expected[2].title = "A title with a break";
        EXPECT_EQ(decoded(kind, text), expected) << text;
        EXPECT_NE(text.find("here.mod\n"), std::string::npos) << "relative within the folder";
        EXPECT_NE(text.find("sub/below.xm\n"), std::string::npos);
        EXPECT_NE(text.find("/elsewhere/far.it\n"), std::string::npos) << "absolute outside it";
        // This file lies in the playlist's own folder and is still written with its absolute path,
        // so that the line starts with "/" and not with "#".
        EXPECT_NE(text.find("/music/lists/#hash.mod\n"), std::string::npos);
    }
    const std::string m3u = encodeM3u(entries, "/music/lists");
    // The 38 characters are 8 for the header, 16 for the #EXTINF line, 9 for "here.mod" with its
    // break and 5 for "sub/b". That the second path follows at once shows that an entry without
    // title and length gets no #EXTINF line.
    EXPECT_EQ(m3u.substr(0, 38), "#EXTM3U\n#EXTINF:10,Here\nhere.mod\nsub/b");
    const std::string pls = encodePls(entries, "/music/lists");
    EXPECT_NE(pls.find("[playlist]\nFile1=here.mod\nTitle1=Here\nLength1=10\n"), std::string::npos) << pls;
    EXPECT_NE(pls.find("NumberOfEntries=" + std::to_string(entries.size()) + "\nVersion=2\n"), std::string::npos)
        << pls;
}

TEST(TextPlaylist, APlaylistFileOfEachKindIsReadAndWrittenByItsName) {
    test::TempDir dir;
    const fs::path folder = dir.path();
    {
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before they are read. The songs they name are not created: reading a playlist
        // does not need them to exist.
        std::ofstream(folder / "list.M3U8") << "#EXTM3U\n#EXTINF:42,Answer\nsongs/a.mod\n" << (folder / "b.xm").string()
                                            << "\n";
        std::ofstream(folder / "list.pls") << "[playlist]\nFile1=c.it\nTitle1=See\n";
        std::ofstream(folder / "noext") << "#EXTM3U\nd.mod\n";
        std::ofstream(folder / "text.txt") << "d.mod\n";
    }
    // The extension matches in upper case too. Without a known extension the #EXTM3U line decides,
    // so text.txt, which holds a bare path, is not taken for a playlist.
    EXPECT_TRUE(Playlist::isPlaylistFile(folder / "list.M3U8"));
    EXPECT_TRUE(Playlist::isPlaylistFile(folder / "list.pls"));
    EXPECT_TRUE(Playlist::isPlaylistFile(folder / "noext")) << "by its first line";
    EXPECT_FALSE(Playlist::isPlaylistFile(folder / "text.txt"));

    Playlist p;
    ASSERT_TRUE(p.read(folder / "list.M3U8"));
    ASSERT_EQ(p.entryCount(), 2u);
    EXPECT_EQ(p.entryPath(0), (folder / "songs" / "a.mod").string());
    EXPECT_EQ(p.entry(0).title, "Answer");
    EXPECT_EQ(p.entry(0).lengthSeconds, 42);
    EXPECT_EQ(p.entryPath(1), (folder / "b.xm").string());
    // Reading fills the list without marking it modified, and leaves no entry current with the
    // first one next.
    EXPECT_FALSE(p.modified);
    EXPECT_EQ(p.currentIndex, -1);
    EXPECT_EQ(p.nextIndex, 0);

    // Saved as PLS beside it, then as M3U in another folder: the paths follow the file.
    ASSERT_TRUE(p.write(folder / "copy.pls"));
    Playlist q;
    ASSERT_TRUE(q.read(folder / "copy.pls"));
    EXPECT_EQ(q.entryPath(0), p.entryPath(0));
    EXPECT_EQ(q.entry(0).title, "Answer");
    fs::create_directories(folder / "other");
    ASSERT_TRUE(q.write(folder / "other" / "moved.m3u"));
    std::ifstream in(folder / "other" / "moved.m3u");
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // From the folder "other", songs/a.mod lies outside the playlist's own folder, so its absolute
    // path must appear in the text.
    EXPECT_NE(text.find((folder / "songs" / "a.mod").string()), std::string::npos) << text;
    Playlist r;
    ASSERT_TRUE(r.read(folder / "other" / "moved.m3u"));
    EXPECT_EQ(r.entryPath(1), p.entryPath(1));

    // A .qvl name still gets the program's own format.
    ASSERT_TRUE(r.write(folder / "own.qvl"));
    std::ifstream own(folder / "own.qvl", std::ios::binary);
    char magic[4] = {};
    own.read(magic, 4);
    // `magic` has no terminating zero, so the string is built with its length.
    EXPECT_EQ(std::string(magic, 4), "QVPL");

    // A file name with a line break cannot be written as text: the write fails, nothing
    // is left half written and the playlist stays modified.
    r.addEntry("line\nbreak.mod", folder.string());
    EXPECT_FALSE(r.write(folder / "broken.m3u"));
    EXPECT_FALSE(fs::exists(folder / "broken.m3u"));
    EXPECT_TRUE(r.modified);

    // Damage: a text playlist with a zero byte is refused and changes nothing.
    {
        // The block closes the stream, and so flushes it, before the read below. The explicit
        // length of 8 writes both zero bytes.
        std::ofstream bad(folder / "bad.m3u", std::ios::binary);
        bad.write("a.mod\n\0\0", 8);
    }
    EXPECT_FALSE(r.read(folder / "bad.m3u"));
    // Two entries came from moved.m3u and one was added above; the refused read must leave all
    // three.
    EXPECT_EQ(r.entryCount(), 3u);
}

TEST(TextPlaylist, AHostileFileGivesAtMostTheEntryLimit) {
    std::string text;
    // The lines go 50 past the limit and repeat only seven different paths, d0/s.mod to d6/s.mod.
    // Reaching the limit therefore also shows that duplicates are kept.
    for (size_t i = 0; i < kMaxTextPlaylistEntries + 50; ++i) text += "d" + std::to_string(i % 7) + "/s.mod\n";
    EXPECT_EQ(decoded(TextPlaylistKind::M3u, text).size(), kMaxTextPlaylistEntries);
    const std::string longName(400, 'x');
    Playlist p;
    // An overlong name, here 404 characters with its extension, drops only its own entry. Decoding
    // still succeeds, and ok.mod moves up to index 0.
    ASSERT_TRUE(p.decodeText(TextPlaylistKind::M3u, bytesOf(longName + ".mod\nok.mod\n"), "/m"));
    ASSERT_EQ(p.entryCount(), 1u) << "a name longer than a playlist holds is passed over";
    EXPECT_EQ(p.entryPath(0), "/m/ok.mod");
}

// Seeds for the playlist readers' fuzz targets: each kind as this program writes it, and as
// other players write it (file URIs, escapes, CR LF, titles and lengths).
std::vector<uint8_t> textBytes(const std::string& text) { return {text.begin(), text.end()}; }
// The list is a function-local static, built on the first call, so it is ready even if a seed is
// made during static initialization.
const std::vector<TextPlaylistEntry>& seedEntries() {
    static const std::vector<TextPlaylistEntry> entries = {
        {"/music/lists", "here.mod", "Here", 10},
        {"/music/lists/sub", "below.xm", "", -1},
        {"/elsewhere", "far.it", "Far away", 300},
    };
    return entries;
}
// The braces are the body of a function that the macro declares, registers and then opens. Its
// name contains the line number, so two seeds cannot share a line. The part before the slash picks
// the fuzz target.
QV_FUZZ_SEED("m3u_read/written") { return textBytes(encodeM3u(seedEntries(), "/music/lists")); }
QV_FUZZ_SEED("m3u_read/foreign") {
    return textBytes("#EXTM3U\r\n#EXTINF:-1,Radio\r\nfile:///music/a%20b.mod\r\n# note\r\n../up/c.s3m\r\n");
}
QV_FUZZ_SEED("pls_read/written") { return textBytes(encodePls(seedEntries(), "/music/lists")); }
// File2 stands before File1 to exercise the sorting by number, and %25 is an escaped percent sign.
QV_FUZZ_SEED("pls_read/foreign") {
    return textBytes("[playlist]\r\nFile2=file:///x/y%25.it\r\nTitle2=Two\r\nLength2=-1\r\nFile1=a.mod\r\n"
                     "NumberOfEntries=2\r\nVersion=2\r\n");
}

}  // namespace
}  // namespace quorvia
