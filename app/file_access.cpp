#include "app/file_access.h"

#include "playlist/playlist.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <system_error>

namespace quorvia {

std::string unreadableReason(const std::filesystem::path& path) {
    if (path.empty()) return "no file named";
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return kNoSuchFileReason;
    if (error) return error.message();
    if (std::filesystem::is_directory(status)) return "a folder, not a file";
    if (!std::filesystem::is_regular_file(status)) return "not a regular file";
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) return "permission denied";
        return std::strerror(errno);
    }
    ::close(fd);
    return {};
}

bool opensAsPlaylist(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".qvl" || extension == ".m3u" || extension == ".m3u8" || extension == ".pls" ||
           Playlist::isPlaylistFile(path);
}

}  // namespace quorvia
