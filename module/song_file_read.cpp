/*
 * Loads one regular file of bounded size into a FileBytes and puts result codes into words. The
 * size is checked before anything is allocated, and the buffer is handed over only after the read.
 */
#include "module/song_file_read.h"

#include <fstream>
#include <new>

namespace quorvia {

SongFileRead readSongFile(const std::filesystem::path& path, FileBytes& bytes) {
    // Emptied first, so a failing return leaves no bytes of an earlier file behind.
    bytes.data_.reset();
    bytes.size_ = 0;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return SongFileRead::CannotOpen;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return SongFileRead::CannotOpen;
    if (size > kMaxSongFileBytes) return SongFileRead::TooLarge;
    std::ifstream in(path, std::ios::binary);
    if (!in) return SongFileRead::CannotOpen;
    // new[] without () leaves the bytes uninitialised; the read below fills them.
    std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size > 0 ? static_cast<size_t>(size) : 1]);
    // An empty file still gets a one-byte buffer, so data() is non-null while size() is 0.
    if (!data) return SongFileRead::OutOfMemory;
    in.read(reinterpret_cast<char*>(data.get()), static_cast<std::streamsize>(size));
    // Reaching the end early sets eofbit and failbit but not badbit, so a short read continues to
    // gcount().
    if (in.bad()) return SongFileRead::CannotOpen;
    // A file that shrank while it was read keeps what was there.
    bytes.data_ = std::move(data);
    bytes.size_ = static_cast<size_t>(in.gcount());
    return SongFileRead::Ok;
}

const char* songFileReadText(SongFileRead result) {
    switch (result) {
        case SongFileRead::Ok: return "read";
        case SongFileRead::CannotOpen: return "cannot be read";
        case SongFileRead::TooLarge: return "larger than 64 MiB: too large to be a song";
        case SongFileRead::OutOfMemory: return "out of memory";
    }
    // Reached only by a value outside the enumerators.
    return "cannot be read";
}

}  // namespace quorvia
