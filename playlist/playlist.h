// The play list: an ordered list of module files with a current and a next entry, kept in
// ".qvl" files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "playlist/play_order.h"
#include "playlist/playlist_directory.h"
#include "playlist/playlist_entry.h"
#include "playlist/record_list.h"
#include "playlist/text_playlist.h"

namespace quorvia {

class ByteReader;

// Longest file name or directory path a playlist holds, in UTF-16 units (the file format's
// records have room for this many plus a terminating zero).
inline constexpr size_t kPlaylistTextMax = 261;

class Playlist {
public:
    // An empty playlist; it counts as modified until it is written or read.
    Playlist() = default;
    Playlist(Playlist&&) noexcept = default;
    Playlist& operator=(Playlist&&) noexcept = default;
    Playlist(const Playlist&) = delete;
    Playlist& operator=(const Playlist&) = delete;

    // Empties the playlist: no entries, no current or next entry, modified, no backup.
    void reset();

    // Appends the file `name` of directory `directoryPath` (UTF-8, "/"-separated; trailing
    // "/" are dropped, so "/" is the root ""). Entries of one directory share one
    // directory record; paths are compared exactly, letter case included. Returns the new
    // entry, or null (nothing changed) when the name or the directory path is longer than
    // kPlaylistTextMax UTF-16 units.
    PlaylistEntry* addEntry(std::string_view name, std::string_view directoryPath);

    // Removes an entry of this playlist (by identity) and moves the current and next
    // index along. False (nothing changed) when the entry is not one of this playlist's.
    bool removeEntry(const PlaylistEntry* entry);

    // Puts `entry`, an entry of this playlist, at position `index`; the entry that was
    // there takes the place that `entry` had. Called for every position from the top, this
    // brings the entries into any new order (the editor's renumbering). Marks the playlist
    // modified. False (nothing changed) for a foreign entry or an index out of range.
    bool replaceEntry(size_t index, PlaylistEntry* entry);

    // The full path of entry `index`: directory path, "/" and name; "" when there is no
    // such entry.
    std::string entryPath(long index) const;

    // A new playlist equal to this one (lists, indices and the modified flag; no backup).
    std::unique_ptr<Playlist> copy() const;
    // Keeps a copy of the playlist as its backup, replacing an earlier one.
    void snapshot();
    // Makes the playlist its backup again and drops the backup; false without a backup.
    bool restore();
    bool hasBackup() const { return backup_ != nullptr; }

    // Moving through the list as playback does (the modified flag does not change), in
    // the play order (list order unless shuffled; with playlist repeat the last entry is
    // followed by the first).
    // End of a song or Forward: the next entry becomes current and its successor next
    // (-1 at the end of the list). Returns the entry to open, or -1 when there is none;
    // both indices are then -1.
    long moveToNext();
    // Rewind: the entry before the current one becomes current. Returns it, or -1: before
    // the first entry the playlist goes back to its start (current -1, next the first
    // entry or -1 when empty); with no valid current entry nothing changes.
    long moveToPrevious();
    // Makes entry `index` current (and the one after it next). False for an index out of
    // range, which changes nothing.
    bool select(long index);

    // The play order. Shuffle on makes a new random order that starts with the current
    // entry; it is made anew whenever entries are added or removed. Neither is part of the
    // file, and both stay when the playlist is read or reset.
    void setShuffle(bool on);
    void setRepeat(bool on);
    bool shuffled() const { return order_.shuffled(); }
    bool repeating() const { return order_.repeating(); }
    // Fixes the random numbers of later shuffles (tests).
    void seedShuffle(uint32_t value) { order_.seed(value); }
    // The entry that starts and the one that ends the play order; -1 when empty.
    long firstToPlay() const { return order_.first(entries_.size()); }
    long lastToPlay() const { return order_.last(entries_.size()); }

    // Writes the playlist file: M3U for a name ending in ".m3u" or ".m3u8", PLS for
    // ".pls" (playlist/text_playlist.h), the program's own format otherwise. An existing
    // file is replaced only once the new one is complete on disk; on failure (also: a name
    // with a line break, which a text playlist cannot hold) it is left as it was and the
    // playlist stays modified.
    bool write(const std::filesystem::path& path);
    // Reads a playlist file of any of those formats (a ".qvl" by its magic, the others by
    // their extension or first line). On success the playlist holds the file's entries,
    // nothing is current, the first entry is next, it is not modified and has no backup.
    // On failure (no file, not a playlist file, damaged or truncated) the playlist is left
    // exactly as it was.
    bool read(const std::filesystem::path& path);
    // The file format in memory: encode gives false only for a text too long for the
    // format (never for a playlist built with addEntry); decode is read from memory.
    bool encode(std::vector<uint8_t>& out) const;
    bool decode(std::span<const uint8_t> bytes);
    // A text playlist (M3U or PLS) from memory, its relative paths taken from `folder`.
    bool decodeText(TextPlaylistKind kind, std::span<const uint8_t> bytes, const std::string& folder);
    // True when the file can be opened for reading and starts with "QVPL", or is a text
    // playlist by its extension or first line.
    static bool isPlaylistFile(const std::filesystem::path& path);

    size_t entryCount() const { return entries_.size(); }
    size_t directoryCount() const { return directories_.size(); }
    PlaylistEntry& entry(size_t index) { return entries_[index]; }
    const PlaylistEntry& entry(size_t index) const { return entries_[index]; }
    const PlaylistDirectory& directory(size_t index) const { return directories_[index]; }
    // Position of an entry of this playlist, or -1.
    long indexOf(const PlaylistEntry* entry) const { return entries_.indexOf(entry); }

    // Entry being played and entry to play next; -1 for none.
    int32_t currentIndex = -1;
    int32_t nextIndex = -1;
    // Changed since the last read or write.
    bool modified = true;

private:
    void readSubsongs(ByteReader& in);

    RecordList<PlaylistDirectory> directories_;
    RecordList<PlaylistEntry> entries_;
    std::unique_ptr<Playlist> backup_;
    PlayOrder order_;

    // After entries were added or removed: a shuffled order is made anew and the next
    // entry follows the current one in it.
    void entriesChanged();

    bool parseFrom(ByteReader& in);
    // Becomes `fresh` (read from a file), keeping its own play order.
    void takeRead(Playlist&& fresh);
    // Both lists taken over from `source`, entries linked to the new directory records.
    void copyListsFrom(const Playlist& source);
};

}  // namespace quorvia
