#include "module/song_file_read.h"

#include <fstream>
#include <new>

namespace quorvia {

SongFileRead readSongFile(const std::filesystem::path& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return SongFileRead::CannotOpen;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    if (ec) return SongFileRead::CannotOpen;
    if (size > kMaxSongFileBytes) return SongFileRead::TooLarge;
    std::ifstream in(path, std::ios::binary);
    if (!in) return SongFileRead::CannotOpen;
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return SongFileRead::OutOfMemory;
    }
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A file that shrank while it was read keeps what was there.
    bytes.resize(static_cast<size_t>(in.gcount()));
    if (in.bad()) return SongFileRead::CannotOpen;
    return SongFileRead::Ok;
}

const char* songFileReadText(SongFileRead result) {
    switch (result) {
        case SongFileRead::Ok: return "read";
        case SongFileRead::CannotOpen: return "cannot be read";
        case SongFileRead::TooLarge: return "larger than 64 MiB: too large to be a song";
        case SongFileRead::OutOfMemory: return "out of memory";
    }
    return "cannot be read";
}

}  // namespace quorvia
