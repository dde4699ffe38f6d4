// The ".qvl" file format: "QVPL", the directory records, the entries and the two indices;
// integers are 32-bit little-endian, texts an int32 count of UTF-16 units followed by
// that many UTF-16LE units without a terminating zero.
//
// Entries that are one song inside a module are listed after the two indices, in a block
// that readers which stop at the indices never look at (they play such an entry as the
// whole module): "QVSB", an int32 count, then for each such entry its int32 index and the
// int32 number of its song (from 1). A block with another tag, or anything after it, is
// passed over the same way.
#include <algorithm>
#include <cstring>
#include <fstream>

#include "module/byte_reader.h"
#include "module/song_file_read.h"
#include "playlist/atomic_file.h"
#include "playlist/playlist.h"
#include "playlist/text_playlist.h"
#include "playlist/utf16_text.h"

namespace quorvia {
namespace {

constexpr char kMagic[4] = {'Q', 'V', 'P', 'L'};
constexpr char kSubsongTag[4] = {'Q', 'V', 'S', 'B'};
// The most songs a module's order list can hold.
constexpr int32_t kMaxSubsong = 256;
// Smallest stored directory record (refCount and an empty path) and entry (number,
// directory index and an empty name).
constexpr uint64_t kMinDirectoryBytes = 8;
constexpr uint64_t kMinEntryBytes = 12;

void putInt(std::vector<uint8_t>& out, int32_t value) {
    auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

bool putText(std::vector<uint8_t>& out, const std::string& text) {
    std::u16string units = utf8ToUtf16(text);
    if (units.size() > kPlaylistTextMax) return false;
    putInt(out, static_cast<int32_t>(units.size()));
    for (char16_t u : units) {
        out.push_back(static_cast<uint8_t>(u & 0xFF));
        out.push_back(static_cast<uint8_t>(u >> 8));
    }
    return true;
}

// A stored text; a text longer than the format's records hold is rejected. A zero unit
// ends the text, as the terminating zero of the record would. False when the file ends
// inside the text.
bool readText(ByteReader& in, std::string& text) {
    const int32_t length = static_cast<int32_t>(in.le32());
    if (in.ranShort() || length < 0 || static_cast<size_t>(length) > kPlaylistTextMax) return false;
    ByteReader units16 = in.sub(2 * static_cast<uint64_t>(length));
    if (in.ranShort()) return false;
    std::u16string units;
    for (int32_t i = 0; i < length; ++i) {
        auto u = static_cast<char16_t>(units16.le16());
        if (u == 0) break;
        units.push_back(u);
    }
    text = utf16ToUtf8(units);
    return true;
}

// A directory path from a file made on the handheld starts with "\" and uses "\" between
// its names; such a path becomes the "/"-separated path of the same names.
std::string localDirectoryPath(const std::string& stored) {
    std::string path = stored;
    if (path.starts_with('\\')) std::replace(path.begin(), path.end(), '\\', '/');
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

// The block of entries that are one song inside a module, when one follows. Pairs naming
// no entry or no song a module can have are passed over; a damaged block loses only
// itself (its entries then play their whole modules).
void Playlist::readSubsongs(ByteReader& in) {
    char tag[4];
    in.read(tag, 4);
    if (in.ranShort() || std::memcmp(tag, kSubsongTag, 4) != 0) return;
    const int32_t count = static_cast<int32_t>(in.le32());
    if (in.ranShort() || count < 0 || static_cast<uint64_t>(count) * 8 > in.remaining()) return;
    for (int32_t i = 0; i < count; ++i) {
        const int32_t index = static_cast<int32_t>(in.le32());
        const int32_t song = static_cast<int32_t>(in.le32());
        if (index >= 0 && static_cast<size_t>(index) < entries_.size() && song >= 1 && song <= kMaxSubsong)
            entries_[static_cast<size_t>(index)].subsong = song;
    }
}

// Reads the file's records into this playlist, which is new and empty; false for a file
// that is not a playlist, damaged or truncated.
bool Playlist::parseFrom(ByteReader& in) {
    char magic[4];
    in.read(magic, 4);
    if (in.ranShort() || std::memcmp(magic, kMagic, 4) != 0) return false;

    const int32_t directoryCount = static_cast<int32_t>(in.le32());
    if (in.ranShort() || directoryCount < 0 ||
        static_cast<uint64_t>(directoryCount) * kMinDirectoryBytes > in.remaining())
        return false;
    for (int32_t i = 0; i < directoryCount; ++i) {
        PlaylistDirectory directory;
        in.le32();  // the stored reference count
        std::string stored;
        if (!readText(in, stored)) return false;
        directory.path = localDirectoryPath(stored);
        // The stored count is not trusted: the entries below are counted instead, so
        // that removing entries can never drop a record still in use.
        directory.refCount = 0;
        directories_.append(std::move(directory));
    }

    const int32_t entryCount = static_cast<int32_t>(in.le32());
    if (in.ranShort() || entryCount < 0 || static_cast<uint64_t>(entryCount) * kMinEntryBytes > in.remaining())
        return false;
    for (int32_t i = 0; i < entryCount; ++i) {
        PlaylistEntry entry;
        entry.number = static_cast<int32_t>(in.le32());
        const int32_t directoryIndex = static_cast<int32_t>(in.le32());
        if (in.ranShort() || directoryIndex < 0 || directoryIndex >= directoryCount) return false;
        if (!readText(in, entry.name)) return false;
        entry.directory = &directories_[static_cast<size_t>(directoryIndex)];
        entry.directory->refCount += 1;
        entries_.append(std::move(entry));
    }

    // The stored current and next indices must be there but are not used: a playlist
    // read from a file starts before its first entry.
    in.skip(8);
    if (in.ranShort()) return false;
    readSubsongs(in);
    currentIndex = -1;
    nextIndex = entries_.empty() ? -1 : 0;
    modified = false;
    return true;
}

bool Playlist::encode(std::vector<uint8_t>& out) const {
    out.clear();
    for (char c : kMagic) out.push_back(static_cast<uint8_t>(c));
    putInt(out, static_cast<int32_t>(directories_.size()));
    for (size_t i = 0; i < directories_.size(); ++i) {
        putInt(out, directories_[i].refCount);
        if (!putText(out, directories_[i].path)) return false;
    }
    putInt(out, static_cast<int32_t>(entries_.size()));
    for (size_t i = 0; i < entries_.size(); ++i) {
        putInt(out, entries_[i].number);
        putInt(out, static_cast<int32_t>(directories_.indexOf(entries_[i].directory)));
        if (!putText(out, entries_[i].name)) return false;
    }
    putInt(out, currentIndex);
    putInt(out, nextIndex);
    int32_t subsongs = 0;
    for (size_t i = 0; i < entries_.size(); ++i) subsongs += entries_[i].subsong > 0 ? 1 : 0;
    if (subsongs == 0) return true;  // the file of a playlist without them stays as it was
    for (char c : kSubsongTag) out.push_back(static_cast<uint8_t>(c));
    putInt(out, subsongs);
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (entries_[i].subsong <= 0) continue;
        putInt(out, static_cast<int32_t>(i));
        putInt(out, entries_[i].subsong);
    }
    return true;
}

namespace {

// The folder of a playlist file, absolute, for the relative paths of text playlists.
std::string playlistFolder(const std::filesystem::path& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) absolute = path;
    std::string folder = absolute.lexically_normal().parent_path().string();
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return folder;
}

}  // namespace

bool Playlist::write(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    if (const std::optional<TextPlaylistKind> kind = textPlaylistKindOfName(path)) {
        std::vector<TextPlaylistEntry> entries;
        for (size_t i = 0; i < entries_.size(); ++i) {
            const PlaylistEntry& e = entries_[i];
            if ((e.directory->path + e.name).find_first_of("\r\n") != std::string::npos) return false;
            entries.push_back({e.directory->path, e.name, e.title, e.lengthSeconds});
        }
        const std::string text = encodeTextPlaylist(*kind, entries, playlistFolder(path));
        bytes.assign(text.begin(), text.end());
    } else if (!encode(bytes)) {
        return false;
    }
    if (!writeFileAtomically(path, bytes)) return false;
    modified = false;
    return true;
}

void Playlist::takeRead(Playlist&& fresh) {
    // The play order is the player's choice, not the file's: it stays.
    PlayOrder order = std::move(order_);
    *this = std::move(fresh);
    order_ = std::move(order);
    order_.entriesChanged(entries_.size(), -1);
    currentIndex = -1;
    nextIndex = static_cast<int32_t>(order_.first(entries_.size()));
    modified = false;
}

bool Playlist::decode(std::span<const uint8_t> bytes) {
    ByteReader in(bytes);
    Playlist fresh;
    if (!fresh.parseFrom(in)) return false;
    takeRead(std::move(fresh));
    return true;
}

// A playlist is read whole, as a song is, under the same size limit.
bool Playlist::read(const std::filesystem::path& path) {
    FileBytes bytes;
    if (readSongFile(path, bytes) != SongFileRead::Ok) return false;
    const std::span<const uint8_t> data(bytes);
    if (data.size() >= 4 && std::memcmp(data.data(), kMagic, 4) == 0) return decode(data);
    const std::optional<TextPlaylistKind> kind = textPlaylistKind(path, data);
    return kind && decodeText(*kind, data, playlistFolder(path));
}

bool Playlist::decodeText(TextPlaylistKind kind, std::span<const uint8_t> bytes, const std::string& folder) {
    const std::optional<std::vector<TextPlaylistEntry>> entries = decodeTextPlaylist(kind, bytes, folder);
    if (!entries) return false;
    Playlist fresh;
    for (const TextPlaylistEntry& e : *entries) {
        // A path longer than a playlist holds is passed over like any line naming no file.
        if (PlaylistEntry* added = fresh.addEntry(e.name, e.directory)) {
            added->title = e.title;
            added->lengthSeconds = e.lengthSeconds;
        }
    }
    takeRead(std::move(fresh));
    return true;
}

bool Playlist::isPlaylistFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    uint8_t head[64] = {};
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const auto got = static_cast<size_t>(in.gcount());
    if (got >= 4 && std::memcmp(head, kMagic, 4) == 0) return true;
    return textPlaylistKind(path, std::span<const uint8_t>(head, got)).has_value();
}

}  // namespace quorvia
