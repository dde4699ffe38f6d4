// Reading a whole song file into memory, once, before any loader looks at it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>

namespace quorvia {

// No song is anywhere near this size; a larger file is refused before it is read, so a
// wrong file (a disk image, a video) cannot make the player allocate without bound.
inline constexpr uint64_t kMaxSongFileBytes = uint64_t{64} << 20;

class FileBytes;

enum class SongFileRead {
    Ok,
    CannotOpen,   // missing, not a regular file, or unreadable
    TooLarge,     // larger than kMaxSongFileBytes
    OutOfMemory,
};

// The bytes of a file read whole. The buffer is not zero-filled before the read (every byte
// of it comes from the file), which keeps loading a large song a single pass over memory.
class FileBytes {
public:
    const uint8_t* data() const { return data_.get(); }
    size_t size() const { return size_; }
    std::span<const uint8_t> span() const { return {data_.get(), size_}; }
    operator std::span<const uint8_t>() const { return span(); }

private:
    friend SongFileRead readSongFile(const std::filesystem::path& path, FileBytes& bytes);
    std::unique_ptr<uint8_t[]> data_;
    size_t size_ = 0;
};

// Replaces `bytes` with the file's contents.
SongFileRead readSongFile(const std::filesystem::path& path, FileBytes& bytes);

// A short English text for a result other than Ok ("larger than 64 MiB").
const char* songFileReadText(SongFileRead result);

}  // namespace quorvia
