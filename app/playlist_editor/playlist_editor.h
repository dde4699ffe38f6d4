// The playlist editor's logic, without a window: the file browser, the rows of the
// playlist list in their shown order, and the operations of the editor's buttons on them.
// The window shows `browser.items` and `rows`, copies the user's selection into their
// `selected` flags before an operation and shows the flags again after it.
//
//   PlaylistEditor editor(startDirectory(music, home));   // lives as long as the program
//   editor.open(playlist);       // takes the playlist's backup for Cancel
//   editor.add(); editor.moveUp(); editor.apply(); ...
//   editor.done();  or  editor.cancel();                   // the playlist as it was
//
// The browser's directory, the Files choice and the sort directions are kept from one
// opening to the next. The rows point at the playlist's entries, so nothing else may add
// or remove entries while the editor is open; the current and next index may change.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/playlist_editor/editor_sort.h"
#include "app/playlist_editor/entry_info_reader.h"
#include "app/playlist_editor/file_browser.h"
#include "engine/core/playback_rules.h"
#include "playlist/playlist.h"

namespace quorvia {

struct PlaylistRow {
    PlaylistEntry* entry = nullptr;
    bool selected = false;
    bool infoRead = false;  // its file was looked at (EntryInfoReader)
    bool missing = false;   // and is not there
};

class PlaylistEditor {
public:
    explicit PlaylistEditor(std::string startDirectory);

    // Starts editing `playlist`: keeps its backup, lists the browser's directory and fills
    // the rows in playlist order.
    void open(Playlist& playlist);
    // Done: the changes stay. Cancel: the playlist as it was at open, current and next
    // entry and the modified flag included. Both end the editing.
    void done();
    void cancel();
    bool isOpen() const { return playlist_ != nullptr; }
    // The browser's folder at the next opening: `folder` when it is a folder (the one the
    // last run ended in), else it stays where it is.
    void startIn(const std::string& folder);
    Playlist* playlist() { return playlist_; }

    // "Files": shows or hides the browser.
    void toggleFiles() { showFiles = !showFiles; }
    // "..": the parent directory.
    void goUp();
    // "Add": the selected browser files, in list order, to the end of the playlist.
    void add();
    // "Subsongs": the selected browser files too, but a module holding several songs as one
    // entry for each of them (a file that does not load, or of one song, as one entry),
    // the songs as `rules` play them.
    void addSubsongs(PlaybackRules rules = kDefaultPlaybackRules);
    // "All": every file of the browser's folder, in the shown order, to the end of the
    // playlist (selected in the browser afterwards).
    void addAll();
    // "Up": every selected row one place up; nothing when the first row is selected.
    // Returns the row to bring into view (the last moved one), or -1 when nothing moved.
    int moveUp();
    // "Down": the row below the last selected one goes above the first selected one, so
    // the selected block moves down; nothing when the last row is selected. Returns the
    // row to bring into view (the one that moved), or -1.
    int moveDown();
    // "Del.": removes the selected rows' entries from the playlist.
    void deleteSelected();
    // "Apply": the shown order becomes the playlist order.
    void apply() { renumber(); }
    // Rows dragged to another place: `shownOrder` gives, for each place from the top, the
    // row that is there now (a permutation of the rows); that becomes the playlist order.
    // False, and nothing changes, for anything that is not a permutation of the rows.
    bool reorder(const std::vector<int>& shownOrder);

    // A click on a column header: the first click on a column sorts it descending, the
    // next ascending, and so on. Only the shown order changes.
    void sortBrowser(int column);
    void sortPlaylist(int column);
    // Whether a column is sorted descending now (after its last click).
    bool browserDescending(int column) const { return column >= 0 && column < kBrowserColumns && browserDescending_[static_cast<size_t>(column)]; }
    bool playlistDescending(int column) const { return column >= 0 && column < kPlaylistColumns && playlistDescending_[static_cast<size_t>(column)]; }

    // Activation (double-click or Enter). A browser directory is entered (nullopt); a
    // browser file gives its path to play, the playlist unchanged. A playlist row becomes
    // the current entry and gives its path to play.
    std::optional<std::string> activateBrowserItem(size_t index);
    std::optional<std::string> activatePlaylistRow(size_t index);

    // The files of rows not looked at yet, each once, in row order, for the reader.
    std::vector<std::string> pathsToRead() const;
    // What the reader found of a file: every row of that path shows it (a missing file is
    // marked; a title and length found replace what a text playlist said). False when no
    // row has that path (it was removed meanwhile).
    bool applyInfo(const EntryInfo& info);

    // Cell texts. Playlist: the current entry's name is shown as "=>name<=", a missing
    // file's with " (missing)"; the time as m:ss.
    std::string browserText(size_t index, int column) const;
    std::string playlistText(size_t index, int column) const;
    // The row of the current entry, or -1.
    int currentRow() const;

    FileBrowser browser;
    std::vector<PlaylistRow> rows;
    bool showFiles = true;

private:
    // The rows' order becomes the playlist's order and each entry's number its position
    // + 1; the current entry stays current (and the one after it next).
    void renumber();
    // After every change of directory: by type, in the type column's direction.
    void sortByType() { sortBrowserItems(1); }
    void sortBrowserItems(int column);
    const PlaylistEntry* currentEntry() const;

    Playlist* playlist_ = nullptr;
    std::array<bool, kBrowserColumns> browserDescending_{};
    std::array<bool, kPlaylistColumns> playlistDescending_{};
};

}  // namespace quorvia
