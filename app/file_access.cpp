/*
 * Explains in words why a path cannot be read: its kind is checked first, then it is opened for a
 * moment as the real test.
 */
#include "app/file_access.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace quorvia {

std::string unreadableReason(const std::filesystem::path& path) {
    if (path.empty()) return "no file named";
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found) return "no such file";
    if (error) return error.message();
    if (std::filesystem::is_directory(status)) return "a folder, not a file";
    if (!std::filesystem::is_regular_file(status)) return "not a regular file";
    // O_NONBLOCK keeps open() from waiting for a writer should a FIFO have replaced the file since
    // the check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        if (errno == EACCES || errno == EPERM) return "permission denied";
        return std::strerror(errno);
    }
    ::close(fd);
    return {};
}

}  // namespace quorvia
