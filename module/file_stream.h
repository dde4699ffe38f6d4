// The sequential little-endian file reader of every loader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "module/byte_reader.h"

namespace quorvia {

// Reads a file through an internal buffer so that byte-sized reads cost no system call.
// A file that cannot be opened (missing, a directory, unreadable) delivers no bytes:
// read() returns -1 and the integer readers return 0. Bytes past the end of the file
// read as 0 in the integer readers.
class FileStream {
public:
    FileStream() = default;
    explicit FileStream(const std::filesystem::path& path) { open(path); }
    ~FileStream() { close(); }
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    void open(const std::filesystem::path& path);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    // Asks for size x count bytes; returns the number delivered (fewer at the end of the
    // file, 0 past it) or -1 when the file is not open or the system reports a failure.
    long long read(void* buffer, size_t size, size_t count);
    uint32_t tell() const { return static_cast<uint32_t>(position_); }
    uint64_t position() const { return position_; }
    void seek(uint64_t position);
    void skip(uint64_t bytes) { seek(position_ + bytes); }

    uint64_t fileSize() const { return size_; }
    // Bytes between the current position and the end of the file.
    uint64_t remaining() const { return position_ < size_ ? size_ - position_ : 0; }
    bool atEnd() const { return position_ >= size_; }

    uint8_t readByte();
    uint16_t readWord();
    uint32_t readDword();
    void readWords(uint16_t* array, size_t count);
    void readDwords(uint32_t* array, size_t count);
    // Big-endian readers for the formats that store Motorola-order words.
    uint16_t readWordBE();
    uint32_t readDwordBE();
    // Reads exactly n bytes into the buffer, zero-filling whatever the file does not hold.
    // Returns the number of bytes that came from the file.
    size_t readPadded(void* buffer, size_t n);

private:
    bool fill();

    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t position_ = 0;     // logical position
    uint64_t bufferStart_ = 0;  // file offset of buffer_[0]
    size_t bufferFill_ = 0;
    static constexpr size_t kBufferSize = 64 * 1024;
    uint8_t* buffer_ = nullptr;
};

}  // namespace quorvia
