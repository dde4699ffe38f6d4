// The ".qvl" file format: "QVPL", the directory records, the entries and the two indices;
// integers are 32-bit little-endian, texts an int32 count of UTF-16 units followed by
// that many UTF-16LE units without a terminating zero.
#include <algorithm>
#include <cstring>

#include "module/file_stream.h"
#include "playlist/atomic_file.h"
#include "playlist/playlist.h"
#include "playlist/utf16_text.h"

namespace quorvia {
namespace {

constexpr char kMagic[4] = {'Q', 'V', 'P', 'L'};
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

// The bytes of a playlist file, from memory or through a FileStream.
class MemoryInput {
public:
    explicit MemoryInput(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    bool take(void* out, size_t n) {
        if (n > bytes_.size() - position_) return false;
        std::memcpy(out, bytes_.data() + position_, n);
        position_ += n;
        return true;
    }
    uint64_t remaining() const { return bytes_.size() - position_; }

private:
    std::span<const uint8_t> bytes_;
    size_t position_ = 0;
};

class FileInput {
public:
    explicit FileInput(FileStream& stream) : stream_(stream) {}
    bool take(void* out, size_t n) {
        return stream_.read(out, 1, n) == static_cast<long long>(n);
    }
    uint64_t remaining() const { return stream_.remaining(); }

private:
    FileStream& stream_;
};

template <class Input>
bool takeInt(Input& in, int32_t& value) {
    uint8_t b[4];
    if (!in.take(b, 4)) return false;
    value = static_cast<int32_t>(readLE32(b));
    return true;
}

// A stored text; a text longer than the format's records hold is rejected. A zero unit
// ends the text, as the terminating zero of the record would.
template <class Input>
bool takeText(Input& in, std::string& text) {
    int32_t length = 0;
    if (!takeInt(in, length)) return false;
    if (length < 0 || static_cast<size_t>(length) > kPlaylistTextMax) return false;
    uint8_t raw[2 * kPlaylistTextMax];
    if (!in.take(raw, 2 * static_cast<size_t>(length))) return false;
    std::u16string units;
    for (int32_t i = 0; i < length; ++i) {
        auto u = static_cast<char16_t>(raw[2 * i] | (raw[2 * i + 1] << 8));
        if (u == 0) break;
        units.push_back(u);
    }
    text = utf16ToUtf8(units);
    return true;
}

// A directory path from a file made on the handheld starts with "\" and uses "\" between
// its names; such a path becomes the "/"-separated path of the same names.
std::string localDirectoryPath(std::string path) {
    if (!path.empty() && path.front() == '\\') std::replace(path.begin(), path.end(), '\\', '/');
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

// Reads the file's records into this playlist, which is new and empty; false for a file
// that is not a playlist, damaged or truncated.
template <class Input>
bool Playlist::parseFrom(Input& in) {
    char magic[4];
    if (!in.take(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return false;

    int32_t directoryCount = 0;
    if (!takeInt(in, directoryCount) || directoryCount < 0 ||
        static_cast<uint64_t>(directoryCount) * kMinDirectoryBytes > in.remaining())
        return false;
    for (int32_t i = 0; i < directoryCount; ++i) {
        PlaylistDirectory directory;
        int32_t storedRefCount = 0;
        if (!takeInt(in, storedRefCount) || !takeText(in, directory.path)) return false;
        directory.path = localDirectoryPath(std::move(directory.path));
        // The stored count is not trusted: the entries below are counted instead, so
        // that removing entries can never drop a record still in use.
        directory.refCount = 0;
        directories_.append(std::move(directory));
    }

    int32_t entryCount = 0;
    if (!takeInt(in, entryCount) || entryCount < 0 ||
        static_cast<uint64_t>(entryCount) * kMinEntryBytes > in.remaining())
        return false;
    for (int32_t i = 0; i < entryCount; ++i) {
        PlaylistEntry entry;
        int32_t directoryIndex = 0;
        if (!takeInt(in, entry.number) || !takeInt(in, directoryIndex)) return false;
        if (directoryIndex < 0 || directoryIndex >= directoryCount) return false;
        if (!takeText(in, entry.name)) return false;
        entry.directory = &directories_[static_cast<size_t>(directoryIndex)];
        entry.directory->refCount += 1;
        entries_.append(std::move(entry));
    }

    // The stored current and next indices must be there but are not used: a playlist
    // read from a file starts before its first entry.
    int32_t storedCurrent = 0, storedNext = 0;
    if (!takeInt(in, storedCurrent) || !takeInt(in, storedNext)) return false;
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
    return true;
}

bool Playlist::write(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes;
    if (!encode(bytes) || !writeFileAtomically(path, bytes)) return false;
    modified = false;
    return true;
}

bool Playlist::decode(std::span<const uint8_t> bytes) {
    MemoryInput in(bytes);
    Playlist fresh;
    if (!fresh.parseFrom(in)) return false;
    *this = std::move(fresh);
    return true;
}

bool Playlist::read(const std::filesystem::path& path) {
    FileStream stream(path);
    if (!stream.isOpen()) return false;
    FileInput in(stream);
    Playlist fresh;
    if (!fresh.parseFrom(in)) return false;
    *this = std::move(fresh);
    return true;
}

bool Playlist::isPlaylistFile(const std::filesystem::path& path) {
    FileStream stream(path);
    char magic[4];
    return stream.isOpen() && stream.read(magic, 1, 4) == 4 && std::memcmp(magic, kMagic, 4) == 0;
}

}  // namespace quorvia
