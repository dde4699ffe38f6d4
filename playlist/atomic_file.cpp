#include "playlist/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>

namespace quorvia {
namespace fs = std::filesystem;

namespace {

bool writeAll(int fd, std::span<const uint8_t> bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// Creates a new, empty file with a name no other file has, in `directory`.
int createTempFile(const fs::path& directory, const std::string& baseName, fs::path& tempPath) {
    static std::atomic<unsigned> counter{0};
    auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    // A short prefix of the name keeps the temporary name within the file system's limit.
    std::string prefix = baseName.substr(0, 64);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = directory / ("." + prefix + "." + std::to_string(::getpid()) + "." +
                                std::to_string(stamp) + "." + std::to_string(counter++) + ".tmp");
        // Mode 0666 lets the umask decide, as for any newly created file.
        int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

bool writeFileAtomically(const fs::path& path, std::span<const uint8_t> bytes) {
    fs::path target = path;
    std::error_code ec;
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::canonical(target, ec);
        if (!ec) target = resolved;
    }
    if (target.filename().empty()) return false;
    fs::path directory = target.parent_path();
    if (directory.empty()) directory = ".";
    // A file that could not be opened for writing is not replaced either.
    if (::access(target.c_str(), F_OK) == 0 && ::access(target.c_str(), W_OK) != 0) return false;

    fs::path tempPath;
    int fd = createTempFile(directory, target.filename().string(), tempPath);
    if (fd < 0) return false;

    bool ok = writeAll(fd, bytes);
    struct stat old {};
    if (ok && ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode))
        ok = ::fchmod(fd, old.st_mode & 07777) == 0;
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = ::rename(tempPath.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(tempPath.c_str());
        return false;
    }

    // Make the rename itself durable; the new file is in place whatever this reports.
    int dirFd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

}  // namespace quorvia
