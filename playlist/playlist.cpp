/*
 * Edits the entry and directory lists and keeps the current and next indices in step with them.
 * Entries point at shared directory records that count their users, so adding, removing and
 * copying must maintain both the counts and the pointers. Which entry comes next is asked of the
 * play order, which knows only indices and the entry count; it is therefore told after each
 * addition or removal, once the list has its new size. Playback moves go through select, which
 * sets both indices together.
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
    // The limit is checked before anything is touched, and in UTF-16 units because the file stores
    // its texts that way; a UTF-8 byte count could be larger.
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
    PlaylistEntry& added = entries_.append(std::move(entry));
    entriesChanged();
    return &added;
}

bool Playlist::removeEntry(const PlaylistEntry* entry) {
    // The search comes before any use of the entry's fields, so a pointer that is not in this list
    // is turned down without being read.
    long found = entries_.indexOf(entry);
    if (found < 0) return false;
    modified = true;
    auto i = static_cast<int32_t>(found);

    // The directory is fetched while the entry is still in the list. Its record goes with the last
    // entry that uses it.
    PlaylistDirectory* directory = entry->directory;
    directory->refCount -= 1;
    if (directory->refCount <= 0) {
        long d = directories_.indexOf(directory);
        if (d >= 0) directories_.removeAt(static_cast<size_t>(d));
    }
    entries_.removeAt(static_cast<size_t>(i));

    auto count = static_cast<int32_t>(entries_.size());
    // Indices above the removed position drop by one: with current 3 and next 4, removing entry 1
    // leaves 2 and 3. A next index equal to the removed position stays, since the following entry
    // has moved into it, and becomes -1 if there is none.
    if (currentIndex == i)
        currentIndex = -1;
    else if (currentIndex > i)
        currentIndex -= 1;
    if (currentIndex >= count) currentIndex = count - 1;
    if (nextIndex > i) nextIndex -= 1;
    if (nextIndex >= count) nextIndex = -1;
    entriesChanged();
    return true;
}

void Playlist::entriesChanged() {
    order_.entriesChanged(entries_.size(), currentIndex);
    // In list order without repeat the indices are as moved above; a shuffled or repeating
    // order names the next entry anew.
    if ((order_.shuffled() || order_.repeating()) && currentIndex >= 0)
        nextIndex = static_cast<int32_t>(order_.after(currentIndex, entries_.size()));
}

void Playlist::setShuffle(bool on) {
    // Asking for the state already set keeps the present shuffled order instead of drawing a new
    // one.
    if (on == order_.shuffled()) return;
    order_.setShuffle(on, entries_.size(), currentIndex);
    if (currentIndex >= 0 && static_cast<size_t>(currentIndex) < entries_.size())
        nextIndex = static_cast<int32_t>(order_.after(currentIndex, entries_.size()));
    else if (currentIndex < 0)
        nextIndex = static_cast<int32_t>(order_.first(entries_.size()));
}

void Playlist::setRepeat(bool on) {
    order_.setRepeat(on);
    // Repeat only alters what follows the last place, so without a current entry the next index
    // can stay.
    if (currentIndex >= 0 && static_cast<size_t>(currentIndex) < entries_.size())
        nextIndex = static_cast<int32_t>(order_.after(currentIndex, entries_.size()));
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
    // The root directory is stored as "", so its file "a" gives "/a".
    return e.directory->path + "/" + e.name;
}

void Playlist::copyListsFrom(const Playlist& source) {
    directories_ = source.directories_;
    entries_ = source.entries_;
    // The copied entries still point at the source's directory records. Each is relinked to the
    // record at the same position in this playlist's own list, so the copy does not depend on the
    // source staying alive.
    for (size_t i = 0; i < entries_.size(); ++i) {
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
    // Copying the order itself, not just its settings, lets the copy play on in the same shuffled
    // sequence.
    result->order_ = order_;
    return result;
}

void Playlist::snapshot() {
    backup_.reset();
    backup_ = copy();
}

bool Playlist::restore() {
    if (!backup_) return false;
    // Taking the backup out of the member first leaves none behind, so a second restore returns
    // false.
    std::unique_ptr<Playlist> backup = std::move(backup_);
    copyListsFrom(*backup);
    currentIndex = backup->currentIndex;
    nextIndex = backup->nextIndex;
    modified = backup->modified;
    order_.entriesChanged(entries_.size(), currentIndex);
    return true;
}

long Playlist::moveToNext() {
    long n = nextIndex;
    if (n >= 0 && static_cast<size_t>(n) < entries_.size()) {
        // Selecting also works out the new successor. In a list of two without repeat, next goes
        // from 1 to -1, and the call after that ends the list.
        select(n);
        return n;
    }
    currentIndex = -1;
    nextIndex = -1;
    return -1;
}

long Playlist::moveToPrevious() {
    const long count = static_cast<long>(entries_.size());
    const bool currentValid = currentIndex >= 0 && currentIndex < count;
    // With current -1 this gives -2, which fails both tests below, so a playlist already before
    // its start is left unchanged.
    const long p = currentValid ? order_.before(currentIndex, entries_.size()) : static_cast<long>(currentIndex) - 1;
    if (p >= 0 && p < count) {
        select(p);
        return p;
    }
    // Before the first entry the list goes back to its start.
    if (currentValid || p == -1) {
        currentIndex = -1;
        nextIndex = static_cast<int32_t>(order_.first(entries_.size()));
    }
    return -1;
}

bool Playlist::select(long index) {
    if (index < 0 || static_cast<size_t>(index) >= entries_.size()) return false;
    currentIndex = static_cast<int32_t>(index);
    nextIndex = static_cast<int32_t>(order_.after(index, entries_.size()));
    return true;
}

}  // namespace quorvia
