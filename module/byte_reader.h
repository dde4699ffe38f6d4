// The one way Quorvia reads binary data: a cursor over bytes in memory.
//
//     ByteReader in(bytes);               // a whole file, a probe or a chunk
//     header.channels = in.u8();          // little-endian unless the name says be16/be32
//     header.speed = in.le16();
//     in.read(header.name, sizeof header.name);
//     ByteReader chunk = in.sub(length);  // the next `length` bytes as a reader of their own
//     if (in.ranShort()) return kErrLoaderFailed;
//
// Nothing can read outside the span, whatever the bytes say. A read that reaches past the
// end yields zeros for the missing bytes and sets a sticky "ran short" state, so a loader
// reads a whole header field by field and checks once. The position is logical: skip and
// seek may move it past the end (which also counts as running short), and reads there
// deliver zeros; remaining() is then 0. Copies are cheap (a span and a position), which is
// how a loader looks ahead without moving its own reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quorvia {

class ByteReader {
public:
    ByteReader() = default;
    explicit ByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
    ByteReader(const uint8_t* data, size_t size) : bytes_(data, size) {}
    // A reader only looks at bytes someone else keeps; a temporary vector would be gone
    // before the first read.
    explicit ByteReader(std::vector<uint8_t>&&) = delete;

    size_t size() const { return bytes_.size(); }
    uint64_t position() const { return position_; }
    // Bytes between the position and the end; 0 at or past the end.
    size_t remaining() const { return position_ < bytes_.size() ? bytes_.size() - static_cast<size_t>(position_) : 0; }
    bool atEnd() const { return position_ >= bytes_.size(); }
    // True once any read, skip or seek reached past the end. Stays set.
    bool ranShort() const { return short_; }

    uint8_t u8();
    int8_t s8() { return static_cast<int8_t>(u8()); }
    uint16_t le16();
    int16_t s16() { return static_cast<int16_t>(le16()); }
    uint32_t le32();
    uint16_t be16();
    uint32_t be32();

    // Copies the next n bytes to destination, zero-filling what the span does not hold.
    // Returns the number of bytes that came from the span.
    size_t read(void* destination, size_t n);

    // The next n bytes (fewer at the end, running short) without copying; moves past n.
    std::span<const uint8_t> block(size_t n);

    // The next n bytes as a reader of their own (shorter at the end, running short); this
    // reader moves past n. Running short in the sub-reader does not touch this one.
    ByteReader sub(uint64_t n);

    void skip(uint64_t n) { seek(position_ + n < position_ ? UINT64_MAX : position_ + n); }
    void seek(uint64_t position);

    // The whole span, whatever the position.
    std::span<const uint8_t> bytes() const { return bytes_; }

private:
    // Pointer to the next n bytes when all of them are there; otherwise null, running short.
    const uint8_t* take(size_t n);

    std::span<const uint8_t> bytes_;
    uint64_t position_ = 0;
    bool short_ = false;
};

// Integers stored at a known place in a buffer the caller has already checked the size of.
inline uint16_t readLE16(const uint8_t* b) { return static_cast<uint16_t>(b[0] | (b[1] << 8)); }
inline uint32_t readLE32(const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}
inline uint16_t readBE16(const uint8_t* b) { return static_cast<uint16_t>((b[0] << 8) | b[1]); }
inline uint32_t readBE32(const uint8_t* b) {
    return (static_cast<uint32_t>(b[0]) << 24) | (static_cast<uint32_t>(b[1]) << 16) |
           (static_cast<uint32_t>(b[2]) << 8) | static_cast<uint32_t>(b[3]);
}

}  // namespace quorvia
