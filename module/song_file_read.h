// Reading a whole song file into memory, once, before any loader looks at it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quorvia {

// No song is anywhere near this size; a larger file is refused before it is read, so a
// wrong file (a disk image, a video) cannot make the player allocate without bound.
inline constexpr uint64_t kMaxSongFileBytes = uint64_t{64} << 20;

enum class SongFileRead {
    Ok,
    CannotOpen,   // missing, not a regular file, or unreadable
    TooLarge,     // larger than kMaxSongFileBytes
    OutOfMemory,
};

// Replaces `bytes` with the file's contents.
SongFileRead readSongFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes);

// A short English text for a result other than Ok ("larger than 64 MiB").
const char* songFileReadText(SongFileRead result);

}  // namespace quorvia
