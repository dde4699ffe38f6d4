/*
 * Edits a playlist through a list of rows that point at its entries, next to a file browser that
 * supplies new ones. Opening takes a snapshot and builds the rows; after that, sorting changes
 * only the rows, while moving, deleting and applying also write the row order back through one
 * renumbering step. Adding appends to both the playlist and the rows. File details come in
 * separately, matched to rows by path.
 */
#include "app/playlist_editor/playlist_editor.h"

#include <algorithm>
#include <filesystem>
#include <memory>

#include "engine/core/subsongs.h"
#include "module/format_detect.h"
#include "module/module.h"

namespace quorvia {

PlaylistEditor::PlaylistEditor(std::string startDirectory) : browser(std::move(startDirectory)) {}

// The snapshot comes before any edit, since cancel() restores from it. New rows start with
// `infoRead` false, so pathsToRead() offers their files again at each opening.
void PlaylistEditor::open(Playlist& playlist) {
    playlist_ = &playlist;
    playlist.snapshot();
    browser.open(browser.path());
    sortByType();
    rows.clear();
    for (size_t i = 0; i < playlist.entryCount(); ++i) rows.push_back({&playlist.entry(i), false});
}

// Only the path is set here; the folder is listed when open() runs.
void PlaylistEditor::startIn(const std::string& folder) {
    std::error_code error;
    if (!folder.empty() && folder.front() == '/' && std::filesystem::is_directory(folder, error))
        browser = FileBrowser(folder);
}

// The rows go because they point into the playlist being let go. The browser keeps its path, so
// the next opening lists the same folder.
void PlaylistEditor::done() {
    playlist_ = nullptr;
    rows.clear();
    browser.items.clear();
}

void PlaylistEditor::cancel() {
    if (playlist_) playlist_->restore();
    done();
}

void PlaylistEditor::goUp() {
    browser.goUp();
    sortByType();
}

void PlaylistEditor::add() {
    if (!playlist_) return;
    for (const BrowserItem& item : browser.items) {
        if (!item.selected || item.isDirectory) continue;
        // An entry that addEntry() does not deliver gets no row, so a row's pointer is never null
        // here.
        if (PlaylistEntry* entry = playlist_->addEntry(item.name, browser.path()))
            rows.push_back({entry, false});
    }
}

void PlaylistEditor::addSubsongs(PlaybackRules rules) {
    if (!playlist_) return;
    for (const BrowserItem& item : browser.items) {
        if (!item.selected || item.isDirectory) continue;
        int songs = 1;
        auto module = std::make_unique<Module>();
        if (loadModule(*module, std::filesystem::path(browser.path()) / item.name) == kOk)
            songs = std::max<int>(1, static_cast<int>(findSubsongs(*module, rules).size()));
        for (int n = 1; n <= songs; ++n) {
            PlaylistEntry* entry = playlist_->addEntry(item.name, browser.path());
            // Leaves only this file's loop; the next selected file is still tried.
            if (!entry) break;
            // Numbered from 1, and only when there are several; a single song keeps the default
            // and is shown without "#n".
            if (songs > 1) entry->subsong = n;
            rows.push_back({entry, false});
        }
    }
}

void PlaylistEditor::addAll() {
    for (BrowserItem& item : browser.items) item.selected = !item.isDirectory;
    add();
}

// Equal length, every index in range and none repeated together prove a permutation. All of it is
// checked before `rows` is touched. With rows A, B, C, the order {2, 0, 1} gives C, A, B.
bool PlaylistEditor::reorder(const std::vector<int>& shownOrder) {
    if (shownOrder.size() != rows.size()) return false;
    std::vector<bool> seen(rows.size(), false);
    for (int row : shownOrder) {
        if (row < 0 || static_cast<size_t>(row) >= rows.size() || seen[static_cast<size_t>(row)]) return false;
        seen[static_cast<size_t>(row)] = true;
    }
    std::vector<PlaylistRow> reordered;
    reordered.reserve(rows.size());
    for (int row : shownOrder) reordered.push_back(rows[static_cast<size_t>(row)]);
    rows = std::move(reordered);
    renumber();
    return true;
}

// Going from the top down lets a selected block move as a whole: with B and C selected in A, B, C,
// B swaps with A, then C swaps with A, giving B, C, A and returning 1.
int PlaylistEditor::moveUp() {
    auto first = std::find_if(rows.begin(), rows.end(), [](const PlaylistRow& r) { return r.selected; });
    if (first == rows.end() || first == rows.begin()) return -1;
    int lastMoved = -1;
    for (size_t i = 1; i < rows.size(); ++i) {
        if (!rows[i].selected) continue;
        std::swap(rows[i - 1], rows[i]);
        lastMoved = static_cast<int>(i - 1);
    }
    renumber();
    return lastMoved;
}

int PlaylistEditor::moveDown() {
    auto isSelected = [](const PlaylistRow& r) { return r.selected; };
    auto first = std::find_if(rows.begin(), rows.end(), isSelected);
    if (first == rows.end()) return -1;
    // The base of a reverse iterator is one past the element it refers to, hence the -1.
    auto last = std::find_if(rows.rbegin(), rows.rend(), isSelected).base() - 1;
    // Without a row below the selection there is nothing to rotate, and `last + 2` would lie past
    // the end.
    if (last + 1 == rows.end()) return -1;
    // The row below the block goes above it.
    std::rotate(first, last + 1, last + 2);
    renumber();
    // With B and C selected in A, B, C, D, the rotation gives A, D, B, C and returns 1, where D
    // now is. Unselected rows between selected ones move along with them.
    return static_cast<int>(first - rows.begin());
}

void PlaylistEditor::deleteSelected() {
    if (!playlist_) return;
    // The index advances only when a row is kept, because erasing moves the next row into the same
    // place. The entry is removed from the playlist first, while the row still holds its pointer.
    for (size_t i = 0; i < rows.size();) {
        if (rows[i].selected) {
            playlist_->removeEntry(rows[i].entry);
            rows.erase(rows.begin() + static_cast<std::ptrdiff_t>(i));
        } else {
            ++i;
        }
    }
    renumber();
}

const PlaylistEntry* PlaylistEditor::currentEntry() const {
    if (!playlist_) return nullptr;
    int32_t current = playlist_->currentIndex;
    // The negative check comes first, as the cast would turn -1 into a huge index.
    if (current < 0 || static_cast<size_t>(current) >= playlist_->entryCount()) return nullptr;
    return &playlist_->entry(static_cast<size_t>(current));
}

// Place by place, the entry of row `a` is written to playlist position `a`. The current entry must
// be looked up before that loop, since the same index can hold another entry afterwards; it is
// then selected at its new position.
void PlaylistEditor::renumber() {
    if (!playlist_) return;
    // The current entry is followed by identity: its number may be stale after a removal.
    const PlaylistEntry* current = currentEntry();
    for (size_t a = 0; a < rows.size(); ++a) {
        PlaylistEntry* entry = rows[a].entry;
        entry->number = static_cast<int32_t>(a + 1);
        playlist_->replaceEntry(a, entry);
    }
    if (current) playlist_->select(playlist_->indexOf(current));
}

// Uses the stored direction without flipping it, so relisting a folder keeps the order last
// chosen. Being stable, the sort leaves items that compare equal in their previous order.
void PlaylistEditor::sortBrowserItems(int column) {
    bool descending = browserDescending_[static_cast<size_t>(column)];
    std::stable_sort(browser.items.begin(), browser.items.end(),
                     [&](const BrowserItem& a, const BrowserItem& b) {
                         return compareBrowserItems(a, b, column, descending) < 0;
                     });
}

void PlaylistEditor::sortBrowser(int column) {
    if (column < 0 || column >= kBrowserColumns) return;
    auto& descending = browserDescending_[static_cast<size_t>(column)];
    // Flipped before sorting; the flags start false, so the first click on a column sorts
    // descending.
    descending = !descending;
    sortBrowserItems(column);
}

void PlaylistEditor::sortPlaylist(int column) {
    if (column < 0 || column >= kPlaylistColumns) return;
    auto& descending = playlistDescending_[static_cast<size_t>(column)];
    descending = !descending;
    bool d = descending;
    // Only `rows` is rearranged; the playlist and the entry numbers keep their order until
    // renumber() runs.
    std::stable_sort(rows.begin(), rows.end(), [&](const PlaylistRow& a, const PlaylistRow& b) {
        return comparePlaylistEntries(*a.entry, *b.entry, column, d) < 0;
    });
}

std::optional<std::string> PlaylistEditor::activateBrowserItem(size_t index) {
    if (index >= browser.items.size()) return std::nullopt;
    const BrowserItem& item = browser.items[index];
    if (!item.isDirectory) return browser.filePath(item.name);
    // A copy, because entering the directory relists `browser.items`, which `item` refers into.
    std::string name = item.name;
    browser.enter(name);
    sortByType();
    return std::nullopt;
}

std::optional<std::string> PlaylistEditor::activatePlaylistRow(size_t index) {
    if (!playlist_ || index >= rows.size()) return std::nullopt;
    // The row index cannot serve as the position, since a sort may have changed the shown order
    // without changing the playlist.
    long position = playlist_->indexOf(rows[index].entry);
    if (!playlist_->select(position)) return std::nullopt;
    return playlist_->entryPath(position);
}

std::string PlaylistEditor::browserText(size_t index, int column) const {
    if (index >= browser.items.size()) return {};
    const BrowserItem& item = browser.items[index];
    switch (column) {
    case 0: return item.name;
    case 1: return item.isDirectory ? "DIR" : "FILE";
    case 2: return std::string(fileExtension(item.name));
    case 3: return browserSizeText(item);
    default: return {};
    }
}

std::string PlaylistEditor::playlistText(size_t index, int column) const {
    if (index >= rows.size()) return {};
    const PlaylistEntry& entry = *rows[index].entry;
    switch (column) {
    case 0: {
        // An entry that is one song inside its module: "name #2".
        const std::string name = entry.subsong > 0 ? entry.name + " #" + std::to_string(entry.subsong) : entry.name;
        const std::string shown = &entry == currentEntry() ? "=>" + name + "<=" : name;
        return rows[index].missing ? shown + " (missing)" : shown;
    }
    case 1: return std::to_string(entry.number);
    case 2: return std::string(fileExtension(entry.name));
    case 3: return entry.title;
    case 4: {
        if (entry.lengthSeconds < 0) return {};
        const int seconds = entry.lengthSeconds % 60;
        // The seconds are padded to two digits: 125 gives "2:05", 59 gives "0:59".
        return std::to_string(entry.lengthSeconds / 60) + (seconds < 10 ? ":0" : ":") + std::to_string(seconds);
    }
    default: return {};
    }
}

std::vector<std::string> PlaylistEditor::pathsToRead() const {
    std::vector<std::string> paths;
    if (!playlist_) return paths;
    for (const PlaylistRow& row : rows) {
        if (row.infoRead) continue;
        std::string path = row.entry->directory->path + "/" + row.entry->name;
        // Entries for several subsongs share one file, so a path already listed is skipped and the
        // file is read once.
        if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
    }
    return paths;
}

// The path is put together exactly as in pathsToRead(), so a result matches as long as the reader
// returns the path it was given. The search does not stop at the first match, as several rows can
// share a file. An empty title or a negative length leaves the entry's value alone.
bool PlaylistEditor::applyInfo(const EntryInfo& info) {
    bool found = false;
    for (PlaylistRow& row : rows) {
        PlaylistEntry& entry = *row.entry;
        if (entry.directory->path + "/" + entry.name != info.path) continue;
        found = true;
        row.infoRead = true;
        row.missing = info.missing;
        if (!info.title.empty()) entry.title = info.title;
        if (info.lengthSeconds >= 0) entry.lengthSeconds = info.lengthSeconds;
    }
    return found;
}

// Compares pointers, so the right row is found even when the list is sorted differently from the
// playlist.
int PlaylistEditor::currentRow() const {
    const PlaylistEntry* current = currentEntry();
    if (!current) return -1;
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].entry == current) return static_cast<int>(i);
    return -1;
}

}  // namespace quorvia
