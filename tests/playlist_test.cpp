// The playlist model, its ".qvl" file format and quorvia-cli's playlist commands.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "playlist/playlist.h"
#include "playlist/utf16_text.h"
#include "tests/test_support.h"

namespace quorvia {
namespace {
namespace fs = std::filesystem;
using test::Bytes;
using test::TempDir;
using test::TempFile;

// A stored text: its length in UTF-16 units, then the units.
Bytes& text16(Bytes& b, const std::u16string& text) {
    // There is no terminator: u"/d" becomes the length 2 and two little-endian units, 8 bytes in
    // total. Returning `b` lets a caller go on with the fields that follow the text.
    b.le32(static_cast<uint32_t>(text.size()));
    for (char16_t u : text) b.le16(u);
    return b;
}

// Two directories, three entries; entry 2 lies in the second directory.
std::vector<uint8_t> basicImage() {
    Bytes b;
    // The layout is the magic, the directory count, the directories (use count, path), the entry
    // count, the entries (number, directory index, name) and last the current and next indices.
    // Fields before a text are written inside the call's first argument, so they land ahead of it.
    b.str("QVPL").le32(2);
    text16(b.le32(2), u"/music/mods");
    text16(b.le32(1), u"/music/xm");
    b.le32(3);
    text16(b.le32(1).le32(0), u"axel.mod");
    text16(b.le32(2).le32(1), u"space.xm");
    text16(b.le32(3).le32(0), u"tune.mod");
    // Current is -1 and next is 0, the state of a list whose first song is still to come.
    b.le32(0xFFFFFFFF).le32(0);
    return b.vec();
}

// Made on the handheld: "\"-separated paths, the root as "", stale counts and indices.
std::vector<uint8_t> handheldImage() {
    Bytes b;
    b.str("QVPL").le32(2);
    // The use count says 5 although one entry refers to this directory. A reader has to count for
    // itself, or removing that entry would leave an unused record behind.
    text16(b.le32(5), u"\\Storage Card\\My Music");
    text16(b.le32(1), u"");
    b.le32(2);
    text16(b.le32(7).le32(0), u"Intro.MOD");
    text16(b.le32(3).le32(1), u"root.xm");
    // Both indices name entry 1, which a reader must not take over: it starts at current -1 and
    // next 0.
    b.le32(1).le32(1);
    return b.vec();
}

QV_FUZZ_SEED("playlist/empty") { return Bytes().str("QVPL").le32(0).le32(0).le32(0xFFFFFFFF).le32(0xFFFFFFFF).vec(); }
QV_FUZZ_SEED("playlist/basic") { return basicImage(); }
QV_FUZZ_SEED("playlist/handheld") { return handheldImage(); }
QV_FUZZ_SEED("playlist/subsongs") {
    Playlist p;
    p.addEntry("a.it", "/music")->subsong = 3;
    p.addEntry("b.mod", "/music");
    std::vector<uint8_t> bytes;
    p.encode(bytes);
    return bytes;
}

// Position of an entry's directory among the playlist's own records, or -1.
long directoryIndexOf(const Playlist& p, const PlaylistEntry& e) {
    // Addresses are compared, not paths, so an entry that still points into another playlist's
    // records gives -1 even when the path is the same.
    for (size_t k = 0; k < p.directoryCount(); ++k)
        if (&p.directory(k) == e.directory) return static_cast<long>(k);
    return -1;
}

// Every record counts exactly the entries that use it.
void expectConsistent(const Playlist& p) {
    for (size_t k = 0; k < p.directoryCount(); ++k) {
        int32_t users = 0;
        for (size_t i = 0; i < p.entryCount(); ++i) users += p.entry(i).directory == &p.directory(k);
        EXPECT_EQ(p.directory(k).refCount, users) << "directory " << k;
    }
    // The counting above cannot notice an entry whose directory lies outside this playlist, since
    // it adds to no record's count. This loop catches it.
    for (size_t i = 0; i < p.entryCount(); ++i) EXPECT_GE(directoryIndexOf(p, p.entry(i)), 0) << "entry " << i;
}

// Same directory records and entries, linked alike.
void expectSameLists(const Playlist& a, const Playlist& b) {
    // A failed ASSERT leaves this helper alone, not the calling test, and keeps the loop from
    // indexing past the shorter list.
    ASSERT_EQ(a.directoryCount(), b.directoryCount());
    for (size_t k = 0; k < a.directoryCount(); ++k) {
        EXPECT_EQ(a.directory(k).path, b.directory(k).path) << "directory " << k;
        EXPECT_EQ(a.directory(k).refCount, b.directory(k).refCount) << "directory " << k;
    }
    ASSERT_EQ(a.entryCount(), b.entryCount());
    for (size_t i = 0; i < a.entryCount(); ++i) {
        EXPECT_EQ(a.entry(i).number, b.entry(i).number) << "entry " << i;
        EXPECT_EQ(a.entry(i).name, b.entry(i).name) << "entry " << i;
        // The two playlists own separate records, so their pointers differ by nature. The position
        // of the record is what can be compared.
        EXPECT_EQ(directoryIndexOf(a, a.entry(i)), directoryIndexOf(b, b.entry(i))) << "entry " << i;
    }
}

void expectSamePlaylist(const Playlist& a, const Playlist& b) {
    expectSameLists(a, b);
    // Whether a backup exists is not compared here, so tests that care check hasBackup()
    // themselves.
    EXPECT_EQ(a.currentIndex, b.currentIndex);
    EXPECT_EQ(a.nextIndex, b.nextIndex);
    EXPECT_EQ(a.modified, b.modified);
}

std::vector<std::string> entryNames(const Playlist& p) {
    std::vector<std::string> names;
    for (size_t i = 0; i < p.entryCount(); ++i) names.push_back(p.entry(i).name);
    return names;
}

// Entries "0".."count-1", all in one directory.
Playlist numberedPlaylist(int count) {
    Playlist p;
    // Names count from 0 but addEntry() numbers from 1, so entry "0" has number 1. The adding also
    // leaves `modified` set, and tests that watch the flag clear it first.
    for (int i = 0; i < count; ++i) p.addEntry(std::to_string(i), "/songs");
    return p;
}

// ---------------------------------------------------------------------------------------
// The model

TEST(PlaylistModel, EntriesShareDirectoryRecordsOfIdenticalPaths) {
    Playlist p;
    EXPECT_TRUE(p.modified);  // a new playlist counts as modified
    EXPECT_EQ(p.currentIndex, -1);
    EXPECT_EQ(p.nextIndex, -1);

    PlaylistEntry* a = p.addEntry("a.mod", "/music");
    p.addEntry("b.xm", "/music/");  // a trailing "/" names the same directory
    p.addEntry("c.s3m", "/Music");  // another directory on a case-sensitive file system
    p.addEntry("d.mod", "/music");
    p.addEntry("e.mod", "/");       // the root
    ASSERT_NE(a, nullptr);
    // The address returned by the first add still holds after four more, so callers may keep entry
    // pointers while the list grows.
    EXPECT_EQ(&p.entry(0), a);

    ASSERT_EQ(p.directoryCount(), 3u);
    EXPECT_EQ(p.directory(0).path, "/music");
    EXPECT_EQ(p.directory(0).refCount, 3);
    EXPECT_EQ(p.directory(1).path, "/Music");
    EXPECT_EQ(p.directory(1).refCount, 1);
    // The root is stored as an empty path because a "/" is put between directory and name: "" and
    // "e.mod" give "/e.mod", where a stored "/" would give two slashes.
    EXPECT_EQ(p.directory(2).path, "");
    ASSERT_EQ(p.entryCount(), 5u);
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(p.entry(i).number, static_cast<int32_t>(i + 1));
    EXPECT_EQ(p.entryPath(1), "/music/b.xm");
    EXPECT_EQ(p.entryPath(2), "/Music/c.s3m");
    EXPECT_EQ(p.entryPath(4), "/e.mod");
    // Index 5 is one past the end; it and -1 give an empty path instead of reading outside the
    // list.
    EXPECT_EQ(p.entryPath(5), "");
    EXPECT_EQ(p.entryPath(-1), "");
    expectConsistent(p);
}

TEST(PlaylistModel, AddRefusesTextsLongerThanTheFileHolds) {
    const std::string longest(kPlaylistTextMax, 'x');
    std::string emojis;  // each takes two UTF-16 units
    // Halving rounds down, so with an odd limit this text is one unit short of it: "a" fills it
    // exactly and "ab" goes one over. The expectations below rely on the limit being odd. In UTF-8
    // the text takes about twice as many bytes, so a check on bytes would refuse the accepted one
    // too.
    for (size_t i = 0; i < kPlaylistTextMax / 2; ++i) emojis += "\xF0\x9F\x8E\xB5";
    Playlist p;
    p.modified = false;
    EXPECT_EQ(p.addEntry(longest + "y", "/d"), nullptr);
    // The leading "/" counts as well, which makes this path one unit too long. The accepted path
    // below drops one "x" to make room for it.
    EXPECT_EQ(p.addEntry("n.mod", "/" + longest), nullptr);
    EXPECT_EQ(p.addEntry(emojis + "ab", "/d"), nullptr);
    EXPECT_EQ(p.entryCount(), 0u);
    // The directory "/d" was fine in two of the refused adds, but no record for it may stay behind
    // without an entry.
    EXPECT_EQ(p.directoryCount(), 0u);
    EXPECT_FALSE(p.modified);
    EXPECT_NE(p.addEntry(longest, "/" + longest.substr(1)), nullptr);
    EXPECT_NE(p.addEntry(emojis + "a", "/d"), nullptr);
}

TEST(PlaylistModel, RemoveEntryMovesCurrentAndNext) {
    struct Case {
        int count, current, next, remove, wantCurrent, wantNext;
    };
    // An index past the removed entry drops by one, and one before it stays. In {8, 5, 6, 5} the
    // current song is gone, so current becomes -1, while next falls from 6 to 5 and still names
    // song "6". In {3, 7, 9, 0} two entries remain, so current ends at 1, the last of them, and
    // next at -1.
    const Case cases[] = {
        {8, 5, 6, 1, 4, 5},    // an entry before both
        {8, 5, 6, 5, -1, 5},   // the current entry; next still names the same song
        {8, 4, 5, 5, 4, 5},    // the next entry: the one after it becomes next
        {8, 1, 2, 5, 1, 2},    // an entry after both
        {3, 1, 2, 2, 1, -1},   // the next entry, which was the last
        {3, 2, -1, 2, -1, -1}, // the current, last entry
        {1, 0, -1, 0, -1, -1}, // the only entry
        {3, 7, 9, 0, 1, -1},   // stale indices beyond the end are pulled in
        {3, -1, 0, 0, -1, 0},  // before the start: the new first entry is next
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "count " << c.count << " current " << c.current
                                          << " next " << c.next << " remove " << c.remove);
        Playlist p = numberedPlaylist(c.count);
        p.currentIndex = c.current;
        p.nextIndex = c.next;
        // Building the list has set the flag, so without this the check after the removal would
        // prove nothing.
        p.modified = false;
        ASSERT_TRUE(p.removeEntry(&p.entry(static_cast<size_t>(c.remove))));
        EXPECT_TRUE(p.modified);
        EXPECT_EQ(p.currentIndex, c.wantCurrent);
        EXPECT_EQ(p.nextIndex, c.wantNext);
        EXPECT_EQ(p.entryCount(), static_cast<size_t>(c.count - 1));
    }
}

TEST(PlaylistModel, RemovingTheLastEntryOfADirectoryRemovesItsRecord) {
    Playlist p;
    p.addEntry("a.mod", "/one");
    p.addEntry("b.mod", "/two");
    p.addEntry("c.mod", "/three");
    p.addEntry("d.mod", "/two");
    std::vector<uint8_t> before, after;
    ASSERT_TRUE(p.encode(before));

    ASSERT_TRUE(p.removeEntry(&p.entry(1)));
    EXPECT_EQ(p.directoryCount(), 3u);  // "/two" still holds d.mod
    EXPECT_EQ(p.directory(1).refCount, 1);
    // After b.mod has gone the entries are a, c and d, so index 2 is now d.mod, the last user of
    // "/two".
    ASSERT_TRUE(p.removeEntry(&p.entry(2)));
    ASSERT_EQ(p.directoryCount(), 2u);
    EXPECT_EQ(p.directory(0).path, "/one");
    EXPECT_EQ(p.directory(1).path, "/three");
    EXPECT_EQ(entryNames(p), (std::vector<std::string>{"a.mod", "c.mod"}));
    // The record of "/three" has moved from index 2 to 1, and c.mod must still be linked to it.
    EXPECT_EQ(p.entryPath(1), "/three/c.mod");
    expectConsistent(p);

    ASSERT_TRUE(p.encode(after));
    // Byte 4 follows the four letters of the magic and is the low byte of the little-endian
    // directory count.
    EXPECT_EQ(after[4], 2);  // the file holds one directory less
    EXPECT_EQ(before[4], 3);

    // An entry of another playlist, or one already removed, changes nothing.
    Playlist other = numberedPlaylist(1);
    // The entry is looked for by address: this one is a valid entry, but of another list, so
    // nothing is removed.
    EXPECT_FALSE(p.removeEntry(&other.entry(0)));
    EXPECT_FALSE(p.removeEntry(nullptr));
    EXPECT_EQ(p.entryCount(), 2u);
}

TEST(PlaylistModel, ReplaceEntryBringsEntriesIntoTheEditorsOrder) {
    Playlist p = numberedPlaylist(5);
    p.modified = false;
    // The editor's list after moving entries: 3 0 4 2 1; renumbering walks it from the top.
    std::vector<PlaylistEntry*> shown;
    // The pointers are collected before the first replacement, because from then on an index no
    // longer tells which entry was meant.
    for (size_t i : {3, 0, 4, 2, 1}) shown.push_back(&p.entry(i));
    for (size_t a = 0; a < shown.size(); ++a) {
        shown[a]->number = static_cast<int32_t>(a + 1);
        // After step `a` the slots 0 to `a` are final, so bringing a later entry into place must
        // not disturb them, and the entry it displaces must stay in the list for its own turn.
        ASSERT_TRUE(p.replaceEntry(a, shown[a]));
    }
    EXPECT_TRUE(p.modified);
    EXPECT_EQ(entryNames(p), (std::vector<std::string>{"3", "0", "4", "2", "1"}));
    for (size_t a = 0; a < shown.size(); ++a) {
        EXPECT_EQ(&p.entry(a), shown[a]);  // the same records, not copies
        EXPECT_EQ(p.entry(a).number, static_cast<int32_t>(a + 1));
    }
    expectConsistent(p);

    Playlist other = numberedPlaylist(1);
    EXPECT_FALSE(p.replaceEntry(0, &other.entry(0)));
    // Slot 5 is one past the end. The list has five slots, and replacing does not append.
    EXPECT_FALSE(p.replaceEntry(5, &p.entry(0)));
    EXPECT_EQ(entryNames(p), (std::vector<std::string>{"3", "0", "4", "2", "1"}));
}

TEST(PlaylistModel, RestoreBringsBackThePlaylistAsItWasAtTheSnapshot) {
    Playlist p;
    p.addEntry("a.mod", "/one");
    p.addEntry("b.mod", "/two");
    p.addEntry("c.mod", "/one");
    p.currentIndex = 1;
    p.nextIndex = 2;
    // The flag is part of what the snapshot keeps: the changes below set it, and restore() has to
    // bring back false for the comparison with `original` to hold.
    p.modified = false;
    auto original = p.copy();
    EXPECT_FALSE(p.restore());  // no backup yet

    p.snapshot();
    ASSERT_TRUE(p.hasBackup());
    // The edits touch what a backup could wrongly share with the list: this removes b.mod with the
    // record of "/two", the next adds a record, and the number is changed inside an existing
    // entry.
    p.removeEntry(&p.entry(1));
    p.addEntry("d.mod", "/three");
    p.entry(0).number = 9;
    p.select(2);

    ASSERT_TRUE(p.restore());
    EXPECT_FALSE(p.hasBackup());
    // Restoring uses the backup up, so a second attempt fails and must leave the restored list
    // alone.
    EXPECT_FALSE(p.restore());
    expectSamePlaylist(p, *original);
    expectConsistent(p);
    // The restored entries use the restored records: removing them keeps the counts right.
    p.removeEntry(&p.entry(0));
    // With a.mod gone the list is b, c, so index 1 is c.mod. Both removed entries used "/one",
    // whose record goes with the second.
    p.removeEntry(&p.entry(1));
    ASSERT_EQ(p.directoryCount(), 1u);
    EXPECT_EQ(p.directory(0).path, "/two");

    // A copy is independent of its source.
    auto copy = p.copy();
    copy->addEntry("e.mod", "/two");
    EXPECT_EQ(p.entryCount(), 1u);
    // The copy has its own record of "/two": its count rises to 2 while the source stays at 1.
    EXPECT_EQ(p.directory(0).refCount, 1);
    EXPECT_EQ(copy->directory(0).refCount, 2);

    p.snapshot();
    // A reset list equals a new one: no entries, no backup, and marked as modified.
    p.reset();
    EXPECT_FALSE(p.hasBackup());
    EXPECT_EQ(p.entryCount(), 0u);
    EXPECT_TRUE(p.modified);
}

TEST(PlaylistModel, MovesThroughTheEntriesAsPlaybackDoes) {
    // Songs ending one after the other, from the state a read file starts in.
    Playlist p = numberedPlaylist(3);
    p.currentIndex = -1;
    p.nextIndex = 0;
    p.modified = false;
    std::vector<long> opened;
    // The pair (current, next) runs from (-1, 0) through (0, 1) and (1, 2) to (2, -1). The fourth
    // call finds no next entry, returns -1 and clears current, which ends the loop.
    for (long n; (n = p.moveToNext()) >= 0;) {
        opened.push_back(n);
        EXPECT_EQ(p.currentIndex, n);
        EXPECT_EQ(p.nextIndex, n + 1 < 3 ? n + 1 : -1);
        // Stops the test if moveToNext() should keep returning entries, which would make the loop
        // endless.
        ASSERT_LE(opened.size(), 3u);
    }
    EXPECT_EQ(opened, (std::vector<long>{0, 1, 2}));
    EXPECT_EQ(p.currentIndex, -1);
    EXPECT_EQ(p.nextIndex, -1);
    // Moving along the list is playback, not editing, so it must not mark the playlist as changed.
    EXPECT_FALSE(p.modified);

    struct Case {
        int count, current, next;
        long want;  // entry to open
        int wantCurrent, wantNext;
    };
    // Going back makes the old current entry the next one: from current 2 the move opens 1 and
    // leaves next at 2. A current index that names no entry, such as -1 or 7 of 3, gives -1 and
    // changes neither index.
    const Case previous[] = {
        {3, 2, -1, 1, 1, 2},
        {3, 1, 2, 0, 0, 1},
        {3, 0, 1, -1, -1, 0},   // before the first entry: back to the start
        {0, 0, -1, -1, -1, -1}, // an empty playlist has no next entry
        {3, -1, 0, -1, -1, 0},  // nothing current: nothing changes
        {3, 7, -1, -1, 7, -1},
    };
    for (const auto& c : previous) {
        SCOPED_TRACE(::testing::Message() << "previous from " << c.current << " of " << c.count);
        Playlist q = numberedPlaylist(c.count);
        q.currentIndex = c.current;
        q.nextIndex = c.next;
        EXPECT_EQ(q.moveToPrevious(), c.want);
        EXPECT_EQ(q.currentIndex, c.wantCurrent);
        EXPECT_EQ(q.nextIndex, c.wantNext);
    }

    Playlist s = numberedPlaylist(2);
    EXPECT_TRUE(s.select(1));
    EXPECT_EQ(s.currentIndex, 1);
    // Entry 1 is the last of two, so nothing follows it.
    EXPECT_EQ(s.nextIndex, -1);
    EXPECT_FALSE(s.select(2));
    EXPECT_FALSE(s.select(-1));
    // The refused selections, one past each end, have left the earlier choice in place.
    EXPECT_EQ(s.currentIndex, 1);
    s.nextIndex = 5;  // a next index beyond the end stops playback
    EXPECT_EQ(s.moveToNext(), -1);
    EXPECT_EQ(s.currentIndex, -1);
}

// The entries opened by songs ending one after the other, from a playlist's start, at most
// `limit` of them.
std::vector<long> playedOrder(Playlist& p, size_t limit) {
    std::vector<long> opened;
    for (long n; opened.size() < limit && (n = p.moveToNext()) >= 0;) opened.push_back(n);
    return opened;
}

TEST(PlaylistModel, ShufflePlaysEveryEntryOnceStartingWithTheCurrentOne) {
    Playlist p = numberedPlaylist(8);
    p.seedShuffle(11);
    ASSERT_TRUE(p.select(3));
    p.setShuffle(true);
    EXPECT_TRUE(p.shuffled());
    std::vector<long> order = {3};
    const std::vector<long> rest = playedOrder(p, 20);
    order.insert(order.end(), rest.begin(), rest.end());
    ASSERT_EQ(order.size(), 8u) << "every entry once, then the end";
    EXPECT_EQ(p.currentIndex, -1);
    EXPECT_EQ(p.nextIndex, -1);
    std::vector<long> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_NE(order, sorted) << "not the list's own order";

    // Rewind walks the same order back; before its first entry the list starts again.
    ASSERT_TRUE(p.select(order[2]));
    EXPECT_EQ(p.moveToPrevious(), order[1]);
    EXPECT_EQ(p.moveToPrevious(), order[0]);
    EXPECT_EQ(p.moveToPrevious(), -1);
    EXPECT_EQ(p.currentIndex, -1);
    EXPECT_EQ(p.nextIndex, order[0]);
    EXPECT_EQ(p.firstToPlay(), order[0]);
    EXPECT_EQ(p.lastToPlay(), order[7]);

    // Adding or removing entries shuffles anew; every entry still plays once.
    p.addEntry("new.mod", "/songs");
    ASSERT_TRUE(p.select(p.firstToPlay()));
    EXPECT_EQ(playedOrder(p, 20).size() + 1, 9u);

    // Off: the list's own order from the entry playing now.
    ASSERT_TRUE(p.select(5));
    p.setShuffle(false);
    EXPECT_EQ(p.nextIndex, 6);
    EXPECT_EQ(p.firstToPlay(), 0);
}

TEST(PlaylistModel, RepeatFollowsTheLastEntryWithTheFirst) {
    Playlist p = numberedPlaylist(3);
    p.setRepeat(true);
    ASSERT_TRUE(p.select(2));
    EXPECT_EQ(p.nextIndex, 0);
    EXPECT_EQ(playedOrder(p, 5), (std::vector<long>{0, 1, 2, 0, 1}));
    ASSERT_TRUE(p.select(0));
    EXPECT_EQ(p.moveToPrevious(), 2) << "Rewind on the first entry goes to the last";

    // Shuffled and repeating: the shuffled order again and again.
    p.seedShuffle(5);
    p.setShuffle(true);
    const long first = p.currentIndex;
    const std::vector<long> twice = playedOrder(p, 6);
    EXPECT_EQ(twice[2], first);
    EXPECT_EQ(std::vector<long>(twice.begin(), twice.begin() + 3), std::vector<long>(twice.begin() + 3, twice.end()));

    // A single entry follows itself; an empty list has nothing to play.
    Playlist one = numberedPlaylist(1);
    one.setRepeat(true);
    ASSERT_TRUE(one.select(0));
    EXPECT_EQ(one.nextIndex, 0);
    Playlist none;
    none.setRepeat(true);
    none.setShuffle(true);
    EXPECT_EQ(none.moveToNext(), -1);
    EXPECT_EQ(none.firstToPlay(), -1);

    // Off again: the end of the list ends playback.
    p.setShuffle(false);
    ASSERT_TRUE(p.select(2));
    p.setRepeat(false);
    EXPECT_EQ(p.nextIndex, -1);
}

TEST(PlaylistModel, ThePlayOrderIsNotThePlaylistsAndStaysWhenAnotherIsRead) {
    TempDir dir;
    Playlist saved = numberedPlaylist(4);
    ASSERT_TRUE(saved.write(dir.path() / "a.qvl"));
    Playlist p;
    p.setRepeat(true);
    p.setShuffle(true);
    ASSERT_TRUE(p.read(dir.path() / "a.qvl"));
    EXPECT_TRUE(p.shuffled());
    EXPECT_TRUE(p.repeating());
    EXPECT_EQ(p.currentIndex, -1);
    EXPECT_EQ(p.nextIndex, p.firstToPlay());
    // The file holds the entries in the list's order, whatever the play order.
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(saved.encode(a));
    p.currentIndex = saved.currentIndex;
    p.nextIndex = saved.nextIndex;
    ASSERT_TRUE(p.encode(b));
    EXPECT_EQ(a, b);
}

// ---------------------------------------------------------------------------------------
// Texts

TEST(PlaylistText, ConvertsBetweenUtf8AndUtf16) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // A byte NN that is not part of valid UTF-8 becomes the unit DCNN, so 0xE9 turns into DCE9 and
    // can be turned back exactly. Some literals are split in two because a hex escape swallows
    // following hex digits: "\xFF" and "b" joined would read as one escape.
    const Case cases[] = {
        {"", u""},
        {"Axel F.mod", u"Axel F.mod"},
        {"caf\xC3\xA9 \xE2\x82\xAC", u"caf\u00E9 \u20AC"},
        {"\xF0\x9F\x8E\xB5.xm", u"\U0001F3B5.xm"},                 // surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
        // Bytes that are not UTF-8 are kept as escapes, one per byte.
        {"a\xFF" "b", u"a\xDCFF" "b"},
        {"\xE9t\xE9.mod", u"\xDCE9t\xDCE9.mod"},                    // Latin-1 name
        {"\xC0\xAF", u"\xDCC0\xDCAF"},                              // overlong "/"
        {"\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},                    // an encoded surrogate
        {"\xE2\x82", u"\xDCE2\xDC82"},                              // cut-off sequence
        {"\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},          // above U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16);
        // The length function has to agree with the conversion, escapes and surrogate pairs
        // included, since text limits are counted in these units.
        EXPECT_EQ(utf16Length(c.utf8), c.utf16.size());
        EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
    }
    // Unpaired surrogates that are not escapes cannot name a Linux file byte for byte.
    EXPECT_EQ(utf16ToUtf8(u"a\xD800" "b"), "a\xEF\xBF\xBD" "b");
    // Escaped bytes are 0x80 and above, so DC00 lies below the escape range DC80 to DCFF. It
    // becomes U+FFFD, the bytes EF BF BD.
    EXPECT_EQ(utf16ToUtf8(u"\xDC00"), "\xEF\xBF\xBD");
    // This is a pair in the wrong order, low half first, so the halves do not combine and each is
    // replaced on its own.
    EXPECT_EQ(utf16ToUtf8(u"\xDE00\xD83D"), "\xEF\xBF\xBD\xEF\xBF\xBD");
}

// ---------------------------------------------------------------------------------------
// The file format

TEST(PlaylistFile, EmptyPlaylistIsTwentyBytes) {
    TempDir dir;
    fs::path file = dir.path() / "empty.qvl";
    Playlist p;
    ASSERT_TRUE(p.write(file));
    // A successful write clears the flag, which was set because the playlist is new.
    EXPECT_FALSE(p.modified);
    EXPECT_EQ(test::readFileBytes(file),
              Bytes().str("QVPL").le32(0).le32(0).le32(0xFFFFFFFF).le32(0xFFFFFFFF).vec());

    Playlist back;
    ASSERT_TRUE(back.read(file));
    EXPECT_EQ(back.entryCount(), 0u);
    EXPECT_EQ(back.currentIndex, -1);
    // Reading a list with entries puts next at 0, but here there is no entry for it to name.
    EXPECT_EQ(back.nextIndex, -1);
    EXPECT_FALSE(back.modified);
}

TEST(PlaylistFile, WritesTheFormatByteForByte) {
    Playlist p;
    p.addEntry("axel.mod", "/music/mods");
    p.addEntry("space.xm", "/music/xm");
    p.addEntry("tune.mod", "/music/mods");
    p.currentIndex = -1;
    // basicImage() ends with next at 0, and encode() stores the indices as they stand, so they are
    // set to match.
    p.nextIndex = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(p.encode(bytes));
    EXPECT_EQ(bytes, basicImage());

    // Non-ASCII names, one not UTF-8, and an empty one (the length alone).
    Playlist q;
    // The path takes 7 bytes in UTF-8 but is stored as 6 units, because the two-byte letter is one
    // unit. The note sign is one character but two units.
    q.addEntry("\xF0\x9F\x8E\xB5", "/m\xC3\xBCsik");
    q.addEntry("\xE9", "/m\xC3\xBCsik");
    q.addEntry("", "/m\xC3\xBCsik");
    q.currentIndex = 2;
    q.nextIndex = -1;
    Bytes want;
    want.str("QVPL").le32(1);
    text16(want.le32(3), u"/m\u00FCsik");
    want.le32(3);
    text16(want.le32(1).le32(0), u"\U0001F3B5");
    text16(want.le32(2).le32(0), u"\xDCE9");
    // Number 3, directory 0 and a text length of 0, with no units after it.
    want.le32(3).le32(0).le32(0);
    want.le32(2).le32(0xFFFFFFFF);
    // `bytes` still holds the first image, so encode() must replace the contents and not append to
    // them.
    ASSERT_TRUE(q.encode(bytes));
    EXPECT_EQ(bytes, want.vec());
}

TEST(PlaylistFile, WrittenAndReadBackIsEqual) {
    Playlist p;
    const std::string longest(kPlaylistTextMax, 'n');
    p.addEntry("a.mod", "/home/user/Music");
    // This directory differs from the first in case alone and needs a record of its own.
    p.addEntry("caf\xC3\xA9 \xF0\x9F\x8E\xB5.xm", "/home/user/music");
    p.addEntry("\xE9t\xE9.s3m", "/home/user/Music");  // Latin-1 bytes in the name
    p.addEntry(longest, "/" + longest.substr(1));
    p.addEntry("back\\slash.mod", "/odd\\dir");      // "\" inside Linux names stays
    p.addEntry("root.mod", "/");
    // The record of "/home/user/Music" must survive this, since the .s3m entry still uses it. The
    // entries move down by one, so that one is now at index 1.
    p.removeEntry(&p.entry(0));
    p.entry(1).number = 42;  // numbers travel unchanged
    p.select(2);
    p.snapshot();

    TempDir dir;
    fs::path file = dir.path() / "list.qvl";
    ASSERT_TRUE(p.write(file));
    Playlist back;
    back.addEntry("old.mod", "/old");
    // The reading playlist starts with an entry and a backup of its own, and a successful read has
    // to discard both.
    back.snapshot();
    ASSERT_TRUE(back.read(file));
    expectSameLists(back, p);
    expectConsistent(back);
    EXPECT_EQ(back.entryPath(1), "/home/user/Music/\xE9t\xE9.s3m");
    // This stored path begins with "/" and keeps its "\" as part of a name. In handheldImage() the
    // path begins with "\" and its separators are turned into "/".
    EXPECT_EQ(back.entryPath(3), "/odd\\dir/back\\slash.mod");
    EXPECT_EQ(back.entryPath(4), "/root.mod");
    // A read playlist starts before its first entry, whatever the file holds there.
    EXPECT_EQ(back.currentIndex, -1);
    EXPECT_EQ(back.nextIndex, 0);
    EXPECT_FALSE(back.modified);
    EXPECT_FALSE(back.hasBackup());

    // Written again, it gives the same file (apart from the two indices).
    fs::path again = dir.path() / "again.qvl";
    // Reading has set the indices to -1 and 0 while `p` holds 2 and 3. They are stored in the
    // file, so they must match before the bytes can.
    back.currentIndex = p.currentIndex;
    back.nextIndex = p.nextIndex;
    ASSERT_TRUE(back.write(again));
    EXPECT_EQ(test::readFileBytes(again), test::readFileBytes(file));
}

TEST(PlaylistFile, EntriesOfOneSongInsideAModuleFollowTheIndicesWhereOldReadersStop) {
    Playlist p;
    p.addEntry("a.mod", "/music");
    p.addEntry("b.it", "/music")->subsong = 2;
    p.addEntry("b.it", "/music")->subsong = 5;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(p.encode(bytes));
    // What comes up to the indices is the file of the same entries as whole modules, which
    // is all that readers before the block read (they play b.it whole, twice).
    Playlist whole;
    for (const char* name : {"a.mod", "b.it", "b.it"}) whole.addEntry(name, "/music");
    std::vector<uint8_t> plain;
    ASSERT_TRUE(whole.encode(plain));
    ASSERT_EQ(bytes.size(), plain.size() + 8 + 2 * 8);
    EXPECT_TRUE(std::equal(plain.begin(), plain.end(), bytes.begin()));
    const std::vector<uint8_t> block(bytes.begin() + static_cast<std::ptrdiff_t>(plain.size()), bytes.end());
    EXPECT_EQ(block, (std::vector<uint8_t>{'Q', 'V', 'S', 'B', 2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0}));

    Playlist back;
    ASSERT_TRUE(back.decode(bytes));
    ASSERT_EQ(back.entryCount(), 3u);
    EXPECT_EQ(back.entry(0).subsong, 0);
    EXPECT_EQ(back.entry(1).subsong, 2);
    EXPECT_EQ(back.entry(2).subsong, 5);
    // A copy (the editor's backup) keeps them.
    EXPECT_EQ(back.copy()->entry(2).subsong, 5);

    // A damaged block loses only itself; pairs naming no entry or no song are passed over;
    // a block of another kind is passed over as the readers before it do.
    auto withBlock = [&](std::vector<uint8_t> tail) {
        std::vector<uint8_t> b = plain;
        b.insert(b.end(), tail.begin(), tail.end());
        Playlist r;
        EXPECT_TRUE(r.decode(b));
        std::vector<int> songs;
        for (size_t i = 0; i < r.entryCount(); ++i) songs.push_back(r.entry(i).subsong);
        return songs;
    };
    EXPECT_EQ(withBlock({'Q', 'V', 'S', 'B', 9, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(withBlock({'Q', 'V', 'S', 'B', 4, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0,
                         1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 1, 1, 0, 0}),
              (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(withBlock({'Q', 'V', 'S', 'B', 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0, 'j', 'u', 'n', 'k'}),
              (std::vector<int>{7, 0, 0}));
    EXPECT_EQ(withBlock({'X', 'Y', 'Z', 'W', 1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 0, 0}), (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(withBlock({'Q', 'V'}), (std::vector<int>{0, 0, 0}));
}

TEST(PlaylistFile, ReadsPlaylistsMadeOnTheHandheld) {
    Playlist p;
    // The separators become "/", and the empty path of the second directory yields "/root.xm".
    ASSERT_TRUE(p.decode(handheldImage()));
    ASSERT_EQ(p.entryCount(), 2u);
    EXPECT_EQ(p.entryPath(0), "/Storage Card/My Music/Intro.MOD");
    EXPECT_EQ(p.entryPath(1), "/root.xm");
    EXPECT_EQ(p.entry(0).number, 7);
    EXPECT_EQ(p.entry(1).number, 3);
    // The stored counts (5 and 1) are wrong; the entries are counted instead.
    expectConsistent(p);
    EXPECT_EQ(p.currentIndex, -1);
    EXPECT_EQ(p.nextIndex, 0);

    // Bytes after the last field are ignored; a zero unit ends a text.
    Bytes b;
    b.str("QVPL").le32(1);
    text16(b.le32(1), u"/d");
    b.le32(1);
    // The length is given because the constructor would otherwise stop at the zero unit. The 10
    // stored units are "x.mod", the zero and "junk", so the reader must skip all ten to find the
    // indices yet keep five.
    text16(b.le32(1).le32(0), std::u16string(u"x.mod\0junk", 10));
    b.le32(0).le32(0).str("trailing bytes");
    // `p` still holds the handheld list, which decoding replaces, so entry 0 is the new one.
    ASSERT_TRUE(p.decode(b.vec()));
    EXPECT_EQ(p.entryPath(0), "/d/x.mod");
}

TEST(PlaylistFile, DamagedFilesAreRejectedAndChangeNothing) {
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
    };
    // The temporary lives until the end of the expression that turns it into a vector. text16()
    // takes a plain reference, so a chained le32() has to come between header() and text16().
    auto header = [](uint32_t directories) { return Bytes().str("QVPL").le32(directories); };
    // Counts are judged against the bytes left. Three directories need at least 8 bytes each, 24
    // in all, but 20 follow; two entries need at least 12 each, but 12 follow. Values with the top
    // bit set, such as 0x80000000, count as negative.
    std::vector<Case> cases = {
        {"empty file", {}},
        {"wrong magic", Bytes().str("QVPX").le32(0).le32(0).le32(0).le32(0)},
        {"magic in lower case", Bytes().str("qvpl").le32(0).le32(0).le32(0).le32(0)},
        {"negative directory count", header(0x80000000).le32(0).le32(0).le32(0)},
        {"more directories than bytes", header(3).le32(1).le32(0).le32(0).le32(0).le32(0)},
        {"huge directory count", header(0x7FFFFFFF).zeros(64)},
        {"text one unit too long", text16(header(1).le32(1), std::u16string(kPlaylistTextMax + 1, u'x'))
                                       .le32(0).le32(0).le32(0)},
        {"negative text length", header(1).le32(1).le32(0xFFFFFFFE).zeros(32)},
        {"text longer than the file", header(1).le32(1).le32(200).zeros(20)},
        {"negative entry count", text16(header(1).le32(1), u"/d").le32(0xFFFFFFFF).le32(0).le32(0)},
        {"more entries than bytes", text16(header(1).le32(1), u"/d").le32(2).le32(1).le32(0).le32(0)},
        {"directory index -1", text16(text16(header(1).le32(1), u"/d").le32(1).le32(1).le32(0xFFFFFFFF), u"a")
                                   .le32(0).le32(0)},
        {"directory index = count", text16(text16(header(1).le32(1), u"/d").le32(1).le32(1).le32(1), u"a")
                                        .le32(0).le32(0)},
        {"entry without directories", text16(header(0).le32(1).le32(1).le32(0), u"a").le32(0).le32(0)},
        {"indices missing", text16(header(1).le32(0), u"/d").le32(0)},
    };
    // A valid file cut short anywhere.
    const std::vector<uint8_t> whole = basicImage();
    // The image has 160 bytes, so this adds prefixes of 0 to 159 bytes. The last index ends
    // exactly at the end of the image, which is why losing one byte already makes it invalid.
    for (size_t n = 0; n < whole.size(); ++n)
        cases.push_back({"truncated", std::vector<uint8_t>(whole.begin(), whole.begin() + static_cast<long>(n))});

    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.what << ", " << c.image.size() << " bytes");
        TempFile file(c.image, "damaged.qvl");
        Playlist p;
        // An entry, a selection, a backup and a cleared flag give the failed read something to
        // damage, so that a partly applied file would show.
        p.addEntry("keep.mod", "/kept");
        p.select(0);
        p.snapshot();
        p.modified = false;
        auto before = p.copy();

        EXPECT_FALSE(p.read(file.path()));
        expectSamePlaylist(p, *before);
        EXPECT_TRUE(p.hasBackup());
        EXPECT_EQ(test::readFileBytes(file.path()), c.image);  // the file is only read
        // Decoding the same bytes directly shows that the format itself is refused, not just the
        // reading of the file.
        EXPECT_FALSE(p.decode(c.image));
        expectSamePlaylist(p, *before);
    }
}

TEST(PlaylistFile, ReadFailsForWhatIsNoFile) {
    TempDir dir;
    Playlist p;
    EXPECT_FALSE(p.read(dir.path() / "missing.qvl"));
    EXPECT_FALSE(p.read(dir.path()));  // a directory
    // A failed read leaves the flag of a new playlist set, where a successful one would clear it.
    EXPECT_TRUE(p.modified);
}

TEST(PlaylistFile, RecognisesPlaylistFilesByTheirMagic) {
    struct Case {
        std::vector<uint8_t> bytes;
        bool isPlaylist;
    };
    // decode() refuses several of the accepted images, such as the one with the huge count, so a
    // true result does not promise that the file can be read. The magic counts at the very start
    // and nowhere later.
    const Case cases[] = {
        {Bytes().str("QVPL"), true},
        {basicImage(), true},
        {Bytes().str("QVPL").le32(0x7FFFFFFF), true},  // only the magic is looked at
        {Bytes().str("QVP"), false},
        {Bytes().str("QVPX"), false},
        {Bytes().str("M.K.QVPL"), false},
        {{}, false},
    };
    for (const auto& c : cases) {
        TempFile f(c.bytes, "x.qvl");
        EXPECT_EQ(Playlist::isPlaylistFile(f.path()), c.isPlaylist) << c.bytes.size() << " bytes";
    }
    TempDir dir;
    EXPECT_FALSE(Playlist::isPlaylistFile(dir.path() / "missing.qvl"));
    EXPECT_FALSE(Playlist::isPlaylistFile(dir.path()));
}

// ---------------------------------------------------------------------------------------
// Replacing a playlist file

// Every name in a directory.
std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    // The directory iterator gives names in no fixed order, so they are sorted to be comparable
    // with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// Lets writes of this process fail beyond `bytes` (EFBIG) while the object lives.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        // By default this signal ends the process when a write passes the limit. It is ignored
        // before the limit drops, so that the write returns an error instead.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        // Lowering just the soft limit keeps the hard one, up to which an ordinary process may
        // raise it again in the destructor. The limit covers the whole process, so keep the
        // object's scope small.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes back up before the signal gets its old handler, in the reverse order of
        // the constructor.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST(PlaylistWrite, AFailedWriteLeavesTheOldFileIntact) {
    TempDir dir;
    fs::path file = dir.path() / "mine.qvl";
    const std::vector<uint8_t> old = basicImage();
    { std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(old.data()), static_cast<long>(old.size())); }

    Playlist big;
    // Encoded, these 40 entries and their directory take 1950 bytes, far beyond the limit of 256
    // below, so the write is bound to fail partway.
    for (int i = 0; i < 40; ++i) big.addEntry("song number " + std::to_string(i) + ".mod", "/some/where");
    {
        FileSizeLimit limit(256);  // the disk fills up during the write
        EXPECT_FALSE(big.write(file));
    }
    // The changes are still unsaved, so the flag must survive the failure.
    EXPECT_TRUE(big.modified);
    EXPECT_EQ(test::readFileBytes(file), old);
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"mine.qvl"});  // no leftovers

    // A rename that fails: the name is taken by a directory.
    fs::path taken = dir.path() / "taken.qvl";
    fs::create_directory(taken);
    // The file makes the directory non-empty and lets the test see that its contents were left
    // alone.
    fs::path inside = taken / "keep.txt";
    std::ofstream(inside) << "keep";
    EXPECT_FALSE(big.write(taken));
    EXPECT_TRUE(fs::is_regular_file(inside));
    // The failed attempt must leave no temporary file next to its target.
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"mine.qvl", "taken.qvl"}));

    // No directory to write into.
    EXPECT_FALSE(big.write(dir.path() / "missing" / "x.qvl"));

    // And the same write succeeds where it can.
    ASSERT_TRUE(big.write(file));
    EXPECT_FALSE(big.modified);
    Playlist back;
    ASSERT_TRUE(back.read(file));
    expectSameLists(back, big);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"mine.qvl", "taken.qvl"}));
}

TEST(PlaylistWrite, ReplacingKeepsPermissionsAndSymbolicLinks) {
    TempDir dir;
    fs::path real = dir.path() / "real.qvl";
    fs::path link = dir.path() / "link.qvl";
    Playlist p = numberedPlaylist(2);
    ASSERT_TRUE(p.write(real));
    ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
    // The target is relative, so it is resolved from the link's own directory and not from the
    // working directory of the test.
    fs::create_symlink("real.qvl", link);

    p.addEntry("third.mod", "/songs");
    // Replacing the link itself would turn it into a regular file and leave real.qvl with two
    // entries. The write has to follow it to the real file, which the count of 3 below confirms.
    ASSERT_TRUE(p.write(link));
    EXPECT_TRUE(fs::is_symlink(link));
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permission bits, including set-id and
    // sticky.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    Playlist back;
    ASSERT_TRUE(back.read(real));
    EXPECT_EQ(back.entryCount(), 3u);
    EXPECT_EQ(filesIn(dir.path()), (std::vector<std::string>{"link.qvl", "real.qvl"}));
}

// ---------------------------------------------------------------------------------------
// quorvia-cli playlist

#ifdef QV_CLI_PATH
struct CliResult {
    // The exit code, or -1 when the program could not be started or did not exit normally.
    int status;
    std::string output;  // standard output and error
};

// Runs quorvia-cli with its working directory at `cwd`.
CliResult runCli(const fs::path& cwd, const std::string& args) {
    // The shell splits `args`, so tests can pass several words. The two paths are put in single
    // quotes and must not contain one themselves. Standard error joins the pipe because the
    // failure messages are looked for in the same text.
    std::string command = "cd '" + cwd.string() + "' && '" QV_CLI_PATH "' " + args + " 2>&1";
    CliResult result{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return result;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
    // The pipe has been read to its end by now, so the child cannot be stuck on a full pipe while
    // this waits for it.
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

TEST(PlaylistCli, NewAddAndListWorkWithAbsolutePaths) {
    TempDir dir;
    fs::create_directories(dir.path() / "mods" / "more");
    for (const char* name : {"mods/a.mod", "mods/b.xm", "mods/more/c.s3m"}) std::ofstream(dir.path() / name) << "x";
    const std::string mods = (dir.path() / "mods").string();

    // The second path contains "..", and it has to be resolved to mods/b.xm for the entry to share
    // the directory record of a.mod.
    auto made = runCli(dir.path(), "playlist new list.qvl mods/a.mod ./mods/more/../b.xm");
    ASSERT_EQ(made.status, 0) << made.output;
    // Run from a deeper directory: c.s3m is taken relative to the working directory, not to the
    // place of the list two levels up.
    auto added = runCli(dir.path() / "mods" / "more", "playlist add ../../list.qvl c.s3m");
    ASSERT_EQ(added.status, 0) << added.output;

    Playlist p;
    ASSERT_TRUE(p.read(dir.path() / "list.qvl"));
    ASSERT_EQ(p.entryCount(), 3u);
    EXPECT_EQ(p.entryPath(0), mods + "/a.mod");
    EXPECT_EQ(p.entryPath(1), mods + "/b.xm");
    EXPECT_EQ(p.entryPath(2), mods + "/more/c.s3m");
    EXPECT_EQ(p.directoryCount(), 2u);

    auto listed = runCli(dir.path(), "playlist list list.qvl");
    ASSERT_EQ(listed.status, 0) << listed.output;
    // The mark is on entry 1 because a list that has just been read has its first entry as next.
    EXPECT_EQ(listed.output, "list.qvl: 3 entries in 2 directories\n"
                             "  No.  Mark    Name   Directory\n"
                             "    1  next    a.mod  " + mods + "\n"
                             "    2          b.xm   " + mods + "\n"
                             "    3          c.s3m  " + mods + "/more\n");

    auto empty = runCli(dir.path(), "playlist new empty.qvl");
    ASSERT_EQ(empty.status, 0) << empty.output;
    EXPECT_EQ(fs::file_size(dir.path() / "empty.qvl"), 20u);
    // An empty list prints the summary line without the column heads.
    EXPECT_EQ(runCli(dir.path(), "playlist list empty.qvl").output, "empty.qvl: 0 entries in 0 directories\n");
}

TEST(PlaylistCli, FailuresLeaveFilesAsTheyWere) {
    TempDir dir;
    std::ofstream(dir.path() / "a.mod") << "x";
    ASSERT_EQ(runCli(dir.path(), "playlist new list.qvl a.mod").status, 0);
    const auto before = test::readFileBytes(dir.path() / "list.qvl");
    std::ofstream(dir.path() / "junk.qvl") << "not a playlist";

    struct Case {
        const char* args;
        const char* message;
    };
    // In the first case a.mod exists and missing.mod does not, so nothing may be added before
    // every name is checked. The second would replace an existing list, which has to stay as it
    // was when a module is not found.
    const Case cases[] = {
        {"playlist add list.qvl a.mod missing.mod", "missing.mod: File not found!"},
        {"playlist new list.qvl missing.mod", "missing.mod: File not found!"},
        {"playlist add absent.qvl a.mod", "absent.qvl: File not found!"},
        {"playlist add junk.qvl a.mod", "junk.qvl: not a playlist file"},
        {"playlist list junk.qvl", "junk.qvl: not a playlist file"},
        {"playlist list absent.qvl", "absent.qvl: File not found!"},
        {"playlist add list.qvl", "modules is required"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = runCli(dir.path(), c.args);
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
        EXPECT_EQ(test::readFileBytes(dir.path() / "list.qvl"), before);
    }
    // Adding to a list that does not exist is an error and must not create it.
    EXPECT_FALSE(fs::exists(dir.path() / "absent.qvl"));
    // The text "not a playlist" has 14 characters, so the refused file has kept its size.
    EXPECT_EQ(test::readFileBytes(dir.path() / "junk.qvl").size(), 14u);
}
#endif

}  // namespace
}  // namespace quorvia
