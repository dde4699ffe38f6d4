#include "module/byte_reader.h"

#include <algorithm>
#include <cstring>

namespace quorvia {

// A read consumes the bytes the span still holds and no more: after a read that ran short
// the position is the end of the span (or stays where a seek past the end put it), so a
// header read from a cut file never moves the position past what was really there.
const uint8_t* ByteReader::take(size_t n) {
    if (position_ <= bytes_.size() && n <= bytes_.size() - static_cast<size_t>(position_)) {
        const uint8_t* p = bytes_.data() + position_;
        position_ += n;
        return p;
    }
    short_ = true;
    return nullptr;
}

size_t ByteReader::read(void* destination, size_t n) {
    auto* out = static_cast<uint8_t*>(destination);
    const size_t have = std::min(n, remaining());
    if (have > 0) std::memcpy(out, bytes_.data() + position_, have);
    if (have < n) {
        std::memset(out + have, 0, n - have);
        short_ = true;
    }
    position_ += have;
    return have;
}

uint8_t ByteReader::u8() {
    const uint8_t* p = take(1);
    return p ? p[0] : 0;
}

uint16_t ByteReader::le16() {
    if (const uint8_t* p = take(2)) return readLE16(p);
    uint8_t b[2];
    read(b, 2);
    return readLE16(b);
}

uint32_t ByteReader::le32() {
    if (const uint8_t* p = take(4)) return readLE32(p);
    uint8_t b[4];
    read(b, 4);
    return readLE32(b);
}

uint16_t ByteReader::be16() {
    if (const uint8_t* p = take(2)) return readBE16(p);
    uint8_t b[2];
    read(b, 2);
    return readBE16(b);
}

uint32_t ByteReader::be32() {
    if (const uint8_t* p = take(4)) return readBE32(p);
    uint8_t b[4];
    read(b, 4);
    return readBE32(b);
}

std::span<const uint8_t> ByteReader::block(size_t n) {
    const size_t have = std::min(n, remaining());
    std::span<const uint8_t> out = have > 0 ? bytes_.subspan(static_cast<size_t>(position_), have)
                                            : std::span<const uint8_t>();
    if (have < n) short_ = true;
    position_ += have;
    return out;
}

ByteReader ByteReader::sub(uint64_t n) {
    const size_t have = static_cast<size_t>(std::min<uint64_t>(n, remaining()));
    ByteReader out(have > 0 ? bytes_.subspan(static_cast<size_t>(position_), have) : std::span<const uint8_t>());
    skip(n);
    return out;
}

void ByteReader::seek(uint64_t position) {
    position_ = position;
    if (position_ > bytes_.size()) short_ = true;
}

}  // namespace quorvia
