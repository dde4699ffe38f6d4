/*
 * Serves reads of any length from a 64 KiB window over a regular file, copying straight to the
 * caller when the window would only add a step. The logical position is kept apart from the
 * window's file offset and fill count, so a seek costs nothing and the next read finds out whether
 * the window still covers it. The integer readers go through readPadded(), which turns a short or
 * failed read into zeros.
 */
#include "module/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quorvia {

void FileStream::open(const std::filesystem::path& path) {
    close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // Only regular files are module files; a directory or device reads as nothing.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    buffer_ = new (std::nothrow) uint8_t[kBufferSize];
    if (!buffer_) {
        ::close(fd);
        return;
    }
    // The descriptor is stored only once the buffer exists, so isOpen() implies a usable buffer
    // and each earlier return leaves the stream closed.
    fd_ = fd;
    size_ = static_cast<uint64_t>(st.st_size);
    position_ = 0;
    bufferStart_ = 0;
    bufferFill_ = 0;
}

void FileStream::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    delete[] buffer_;
    buffer_ = nullptr;
    size_ = position_ = bufferStart_ = 0;
    bufferFill_ = 0;
}

// The buffer is kept, so seeking back into its range needs no system call. A position past the end
// is accepted and simply reads nothing.
void FileStream::seek(uint64_t position) { position_ = position; }

// Loads the buffer so that it starts at the current position.
bool FileStream::fill() {
    bufferStart_ = position_;
    bufferFill_ = 0;
    if (position_ >= size_) return true;
    // pread() may deliver less than asked, so it is repeated until the buffer is full or the file
    // ends.
    while (bufferFill_ < kBufferSize) {
        ssize_t got = ::pread(fd_, buffer_ + bufferFill_, kBufferSize - bufferFill_,
                              static_cast<off_t>(bufferStart_ + bufferFill_));
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) break;
        bufferFill_ += static_cast<size_t>(got);
    }
    return true;
}

long long FileStream::read(void* buffer, size_t size, size_t count) {
    if (fd_ < 0) return -1;
    // Rejects a product that would wrap around size_t and pass for a small request.
    if (size != 0 && count > SIZE_MAX / size) return -1;
    size_t want = size * count;
    auto* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < want) {
        // With a full buffer starting at 0, a 10-byte read at 65530 copies 6 bytes here, refills
        // at 65536 and copies the other 4.
        if (position_ >= bufferStart_ && position_ < bufferStart_ + bufferFill_) {
            size_t offset = static_cast<size_t>(position_ - bufferStart_);
            size_t n = std::min(want - done, bufferFill_ - offset);
            std::memcpy(out + done, buffer_ + offset, n);
            done += n;
            position_ += n;
            continue;
        }
        if (position_ >= size_) break;
        size_t left = want - done;
        if (left >= kBufferSize) {
            // Large reads go straight to the destination.
            ssize_t got = ::pread(fd_, out + done, left, static_cast<off_t>(position_));
            if (got < 0) {
                if (errno == EINTR) continue;
                // Bytes already delivered take precedence over the failure: -1 is returned only
                // when there are none.
                return done ? static_cast<long long>(done) : -1;
            }
            if (got == 0) break;
            done += static_cast<size_t>(got);
            position_ += static_cast<uint64_t>(got);
            continue;
        }
        if (!fill()) return done ? static_cast<long long>(done) : -1;
        // The file can have shrunk since open() took its size; without this exit the loop would
        // never end.
        if (bufferFill_ == 0) break;
    }
    return static_cast<long long>(done);
}

size_t FileStream::readPadded(void* buffer, size_t n) {
    long long got = read(buffer, 1, n);
    size_t have = got > 0 ? static_cast<size_t>(got) : 0;
    if (have < n) std::memset(static_cast<uint8_t*>(buffer) + have, 0, n - have);
    return have;
}

uint8_t FileStream::readByte() {
    uint8_t b[1];
    readPadded(b, 1);
    return b[0];
}

uint16_t FileStream::readWord() {
    uint8_t b[2];
    readPadded(b, 2);
    return readLE16(b);
}

uint32_t FileStream::readDword() {
    uint8_t b[4];
    readPadded(b, 4);
    return readLE32(b);
}

// If only the byte 0x12 is left, the padding becomes the low byte and the result is 0x1200, where
// readWord() gives 0x0012.
uint16_t FileStream::readWordBE() {
    uint8_t b[2];
    readPadded(b, 2);
    return readBE16(b);
}

uint32_t FileStream::readDwordBE() {
    uint8_t b[4];
    readPadded(b, 4);
    return readBE32(b);
}

void FileStream::readWords(uint16_t* array, size_t count) {
    for (size_t i = 0; i < count; ++i) array[i] = readWord();
}

void FileStream::readDwords(uint32_t* array, size_t count) {
    for (size_t i = 0; i < count; ++i) array[i] = readDword();
}

}  // namespace quorvia
