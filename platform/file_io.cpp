/*
 * Loops over write, pwrite and pread until no bytes remain, keeping progress in a local pointer
 * and the remaining size, so a size of zero succeeds without a system call.
 */
#include "platform/file_io.h"

#include <unistd.h>

#include <cerrno>

namespace quorvia {

bool writeAll(int fd, const void* data, size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool writeAllAt(int fd, const void* data, size_t size, int64_t offset) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        ssize_t n = ::pwrite(fd, bytes, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
        // pwrite does not move the descriptor, so the offset advances with the pointer: 10 of 16
        // bytes written at 100 leave 6 for 110.
        offset += n;
    }
    return true;
}

bool readAllAt(int fd, void* data, size_t size, int64_t offset) {
    auto* bytes = static_cast<unsigned char*>(data);
    while (size > 0) {
        ssize_t n = ::pread(fd, bytes, size, offset);
        if (n < 0 && errno == EINTR) continue;
        // pread reports the end of the file as 0 and leaves errno alone, so a code is set before
        // the failure return.
        if (n == 0) errno = EIO;  // the file is shorter than what was written to it
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<size_t>(n);
        offset += n;
    }
    return true;
}

}  // namespace quorvia
