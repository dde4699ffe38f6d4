/*
 * Edits a playlist held as two lists, entries and the directory records they share, and steps a
 * current and a next index through the entries. Each entry points at a record in its own playlist,
 * and refCount tells how many entries do so, which lets removal drop a directory with its last
 * entry. A copy therefore has to relink its entries to its own records. Snapshots are such copies,
 * and restoring copies the lists back.
 */
#include "playlist/playlist.h"

#include "playlist/utf16_text.h"

namespace quorvia {

void Playlist::reset() {
    directories_.clear();
    entries_.clear();
    currentIndex = -1;
    nextIndex = -1;
    modified = true;
    backup_.reset();
}

PlaylistEntry* Playlist::addEntry(std::string_view name, std::string_view directoryPath) {
    while (!directoryPath.empty() && directoryPath.back() == '/') directoryPath.remove_suffix(1);
    // Both lengths are checked before anything changes, so a refused entry leaves no unused
    // directory record and no modified flag behind.
    if (utf16Length(name) > kPlaylistTextMax || utf16Length(directoryPath) > kPlaylistTextMax)
        return nullptr;
    modified = true;

    // Directory paths on Linux are case-sensitive: only an identical path shares a record.
    PlaylistDirectory* directory = nullptr;
    for (size_t i = 0; i < directories_.size(); ++i)
        if (directories_[i].path == directoryPath) directory = &directories_[i];
    if (!directory) directory = &directories_.append({std::string(directoryPath), 0});

    PlaylistEntry entry;
    entry.number = static_cast<int32_t>(entries_.size() + 1);
    entry.name = std::string(name);
    entry.directory = directory;
    directory->refCount += 1;
    return &entries_.append(std::move(entry));
}

bool Playlist::removeEntry(const PlaylistEntry* entry) {
    long found = entries_.indexOf(entry);
    if (found < 0) return false;
    modified = true;
    auto i = static_cast<int32_t>(found);

    // The directory is taken from the entry while it still exists: removeAt below destroys the
    // entry, and the caller's pointer dangles from then on.
    PlaylistDirectory* directory = entry->directory;
    directory->refCount -= 1;
    if (directory->refCount <= 0) {
        long d = directories_.indexOf(directory);
        if (d >= 0) directories_.removeAt(static_cast<size_t>(d));
    }
    entries_.removeAt(static_cast<size_t>(i));

    auto count = static_cast<int32_t>(entries_.size());
    if (currentIndex == i)
        currentIndex = -1;
    else if (currentIndex > i)
        currentIndex -= 1;
    if (currentIndex >= count) currentIndex = count - 1;
    // When the next entry itself is removed, the index stays and names its successor. With four
    // entries and next 3, removing entry 3 leaves count 3, so next becomes -1.
    if (nextIndex > i) nextIndex -= 1;
    if (nextIndex >= count) nextIndex = -1;
    return true;
}

bool Playlist::replaceEntry(size_t index, PlaylistEntry* entry) {
    long from = entries_.indexOf(entry);
    if (from < 0 || index >= entries_.size()) return false;
    modified = true;
    entries_.swapAt(index, static_cast<size_t>(from));
    return true;
}

std::string Playlist::entryPath(long index) const {
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return {};
    const PlaylistEntry& e = entries_[static_cast<size_t>(index)];
    return e.directory->path + "/" + e.name;
}

void Playlist::copyListsFrom(const Playlist& source) {
    directories_ = source.directories_;
    entries_ = source.entries_;
    for (size_t i = 0; i < entries_.size(); ++i) {
        // The copied lists keep the source's order, so a record's position in the source finds its
        // twin here. Without this step the entries would point into the source's records.
        long d = source.directories_.indexOf(source.entries_[i].directory);
        entries_[i].directory = d >= 0 ? &directories_[static_cast<size_t>(d)] : nullptr;
    }
}

std::unique_ptr<Playlist> Playlist::copy() const {
    auto result = std::make_unique<Playlist>();
    result->copyListsFrom(*this);
    result->currentIndex = currentIndex;
    result->nextIndex = nextIndex;
    result->modified = modified;
    return result;
}

void Playlist::snapshot() {
    backup_.reset();
    backup_ = copy();
}

bool Playlist::restore() {
    if (!backup_) return false;
    // Moving the backup out leaves backup_ empty and frees the copy on return. The lists get newly
    // made records, so pointers to earlier entries or directories are invalid afterwards.
    std::unique_ptr<Playlist> backup = std::move(backup_);
    copyListsFrom(*backup);
    currentIndex = backup->currentIndex;
    nextIndex = backup->nextIndex;
    modified = backup->modified;
    return true;
}

long Playlist::moveToNext() {
    long n = nextIndex;
    if (n >= 0 && static_cast<size_t>(n) < entries_.size()) {
        select(n);
        return n;
    }
    currentIndex = -1;
    nextIndex = -1;
    return -1;
}

long Playlist::moveToPrevious() {
    long p = static_cast<long>(currentIndex) - 1;
    if (p >= 0 && static_cast<size_t>(p) < entries_.size()) {
        select(p);
        return p;
    }
    // Current 0 gives p = -1 and goes back to the start; current -1 gives -2 and falls through
    // unchanged.
    if (p == -1) {
        currentIndex = -1;
        nextIndex = entries_.empty() ? -1 : 0;
    }
    return -1;
}

bool Playlist::select(long index) {
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return false;
    currentIndex = static_cast<int32_t>(index);
    // With three entries, selecting 1 makes 2 next, and selecting 2 makes next -1.
    nextIndex = static_cast<size_t>(index) + 1 < entries_.size() ? currentIndex + 1 : -1;
    return true;
}

}  // namespace quorvia
