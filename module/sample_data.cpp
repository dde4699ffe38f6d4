/*
 * Unpacks or copies stored sample bytes, undoes their delta coding, and does the arithmetic
 * between note, finetune and rate. loadSampleData hands packed input to loadPacked, which decodes
 * bit codes through BitReader into scratch memory; other input is copied to the destination and
 * transformed in place. Both routes seek to the start position plus byteCount, however much the
 * decoding used. c4SpeedToFinetune inverts noteRate by searching its results, so a change to
 * noteRate's rounding can change the notes it picks.
 */
#include "module/sample_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "module/byte_reader.h"

namespace quorvia {
namespace {

// Least-significant-bit-first reader over a working buffer. Reading past the buffer sets
// `exhausted` and yields zero bits, so a damaged code can never read outside it.
struct BitReader {
    // The buffer is borrowed and must outlive the reader. bitPos counts the bits already taken
    // from data[bytePos] and stays within 0..7.
    const uint8_t* data;
    size_t size;
    size_t bytePos = 0;
    unsigned bitPos = 0;
    bool exhausted = false;

    unsigned bit() {
        if (bytePos >= size) {
            exhausted = true;
            return 0;
        }
        unsigned b = (data[bytePos] >> bitPos) & 1u;
        if (++bitPos == 8) {
            bitPos = 0;
            ++bytePos;
        }
        return b;
    }
    unsigned bits(unsigned n) {
        unsigned v = 0;
        // The first bit read is the lowest: 1, 0, 1 gives 5.
        for (unsigned i = 0; i < n; ++i) v |= bit() << i;
        return v;
    }
    // One packed value; a run of zero bits that leaves the buffer ends decoding.
    uint8_t value() {
        // A sign bit comes first. Then a 1 introduces three bits for 0..7, while a 0 introduces a
        // run of zeros adding 16 each, a closing 1 and four more bits. Bits 0, 0, 0, 1 and then a
        // four-bit 3 give 8 + 16 + 3 = 27.
        unsigned sign = bit();
        unsigned v;
        if (bit()) {
            v = bits(3);
        } else {
            v = 8;
            while (!bit()) {
                if (exhausted) return 0;
                v = (v + 16) & 0xFF;
            }
            v += bits(4);
        }
        // Inverting the bits maps v to -v - 1, so 5 becomes 0xFA, which is -6 as a signed byte.
        if (sign) v ^= 0xFF;
        return static_cast<uint8_t>(v);
    }
};

// Undoes delta coding in place, modulo 256: 200, 100 becomes 200, 44.
void runningByteSum(uint8_t* p, size_t n) {
    uint8_t sum = 0;
    for (size_t i = 0; i < n; ++i) {
        sum = static_cast<uint8_t>(sum + p[i]);
        p[i] = sum;
    }
}

// Both buffers are allocated before the stream is read or the destination written, so a false
// return leaves the destination as it was.
bool loadPacked(ByteReader& stream, void* destination, uint32_t byteCount, uint32_t frameCount,
                bool sixteen) {
    // Never allocate more than the file can deliver.
    size_t stored = static_cast<size_t>(std::min<uint64_t>(byteCount, stream.remaining()));
    std::vector<uint8_t> packed;
    std::vector<uint8_t> work;
    try {
        // The zero padding lets a code cut off at the end of the stored bytes finish on zero bits.
        packed.assign(stored + 32, 0);
        work.assign((sixteen ? 2 * static_cast<size_t>(frameCount) : frameCount) + 64, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    uint64_t start = stream.position();
    stream.read(packed.data(), stored);
    stream.seek(start + byteCount);

    BitReader reader{packed.data(), packed.size()};
    if (!sixteen) {
        for (uint32_t i = 0; i < frameCount; ++i) {
            work[i] = reader.value();
            // Testing after the store keeps a value whose last bit ends exactly at byteCount.
            // Entries after the break stay zero, and as zero deltas they repeat the last level
            // once summed.
            if (reader.exhausted || reader.bytePos >= byteCount) break;
        }
        runningByteSum(work.data(), frameCount);
        std::memcpy(destination, work.data(), frameCount);
        return true;
    }
    uint8_t* low = work.data();
    uint8_t* high = work.data() + frameCount;
    for (uint32_t i = 0; i < frameCount; ++i) {
        // The low byte is stored raw and only the high byte is a packed delta, so only the high
        // half is summed below.
        low[i] = static_cast<uint8_t>(reader.bits(8));
        high[i] = reader.value();
        if (reader.exhausted || reader.bytePos >= byteCount) break;
    }
    runningByteSum(high, frameCount);
    auto* out = static_cast<uint8_t*>(destination);
    for (uint32_t i = 0; i < frameCount; ++i) {
        out[2 * i] = low[i];
        out[2 * i + 1] = high[i];
    }
    return true;
}

}  // namespace

bool loadSampleData(ByteReader& stream, void* destination, uint32_t byteCount, uint32_t frameCount,
                    unsigned mode) {
    bool sixteen = (mode & kDecode16Bit) != 0;
    if (mode & kDecodePacked) return loadPacked(stream, destination, byteCount, frameCount, sixteen);

    uint64_t start = stream.position();
    size_t room = sixteen ? 2 * static_cast<size_t>(frameCount) : frameCount;
    // Stored bytes beyond the room for frameCount frames are skipped by the seek and not written.
    size_t want = std::min<size_t>(byteCount, room);
    auto* bytes = static_cast<uint8_t*>(destination);
    // What the file does not deliver keeps the destination's bytes.
    std::span<const uint8_t> stored = stream.block(want);
    if (!stored.empty()) std::memcpy(bytes, stored.data(), stored.size());
    stream.seek(start + byteCount);

    if (!sixteen) {
        if (mode & kDecodeDelta) runningByteSum(bytes, frameCount);
        if (mode & kDecodeUnsigned)
            for (uint32_t i = 0; i < frameCount; ++i) bytes[i] ^= 0x7F;
        return true;
    }
    // These deltas run through low and high bytes alike, so they must be undone before the bytes
    // are paired into frames.
    if (mode & kDecodeByteDelta) runningByteSum(bytes, room);
    // Frames are assembled little-endian in place, whatever the host's byte order.
    auto* frames = static_cast<int16_t*>(destination);
    uint16_t sum = 0;
    for (uint32_t i = 0; i < frameCount; ++i) {
        uint16_t v = readLE16(bytes + 2 * i);
        if (mode & kDecodeDelta) {
            sum = static_cast<uint16_t>(sum + v);
            v = sum;
        }
        if (mode & kDecodeUnsigned) v ^= 0x7FFF;
        std::memcpy(frames + i, &v, 2);
    }
    return true;
}

namespace {

// 2^(n/12) in 16.16 fixed point, truncated; 65536 stands for 1.0.
constexpr uint32_t kSemitoneMultipliers[12] = {65536, 69432, 73561, 77935, 82570, 87480,
                                               92681, 98193, 104031, 110217, 116771, 123715};

// The table is built on the first call and reused afterwards; the mask keeps the index inside it.
uint32_t finetuneMultiplier(unsigned k) {
    static const auto table = [] {
        std::vector<uint32_t> t(128);
        for (unsigned i = 0; i < 128; ++i) {
            // Integer part of 65536 x 2^(i/1536): 1/128 of a semitone per step.
            long double exact = 65536.0L * std::pow(2.0L, static_cast<long double>(i) / 1536.0L);
            t[i] = static_cast<uint32_t>(exact);
        }
        return t;
    }();
    return table[k & 127];
}

}  // namespace

uint32_t noteRate(int note, int finetune) {
    // The 96 keeps the remainder non-negative for valid notes; the 8 octaves it adds come off
    // again in o.
    int a = note + 96;
    if (a < 0) a = 0;
    int s = a % 12;
    int o = a / 12 - 8;
    int index = finetune;
    if (finetune < 0) {
        // The table only raises pitch, so a negative finetune becomes one semitone down plus
        // finetune + 128 steps up. Note 0 with -64 uses semitone 11 of octave -1 and index 64:
        // 4181, then 7892, then 8123 Hz.
        index = finetune + 128;
        if (--s < 0) {
            s = 11;
            --o;
        }
    }
    if (index < 0) index = 0;
    if (index > 127) index = 127;
    uint64_t b = o >= 0 ? (uint64_t{8363} << o) : (uint64_t{8363} >> -o);
    uint64_t r = (b * kSemitoneMultipliers[s]) / 65536;
    return static_cast<uint32_t>((r * finetuneMultiplier(static_cast<unsigned>(index))) / 65536);
}

// Picks the nearest semitone first, then the best finetune around it. For 8000, note -1 (7892)
// beats note 0 (8363), and finetune 30 then reaches 7999.
void c4SpeedToFinetune(uint32_t speed, int8_t& finetune, int8_t& relativeNote) {
    auto distance = [speed](uint32_t rate) { return rate > speed ? rate - speed : speed - rate; };
    uint32_t best = distance(noteRate(-48, 0));
    int bestNote = -48;
    for (int i = 1; i <= 118; ++i) {
        uint32_t d = distance(noteRate(i - 48, 0));
        // Rates rise with the note, so once the distance stops shrinking no later note can be
        // closer.
        if (d >= best) break;
        best = d;
        bestNote = i - 48;
    }
    int bestFine = 0;
    for (int j = 0; j < 256; ++j) {
        // Walks 0..127 and then -128..-1. The strict comparison leaves a tie with the earlier
        // candidate, so an exact semitone keeps finetune 0.
        int fine = static_cast<int8_t>(static_cast<uint8_t>(j));
        uint32_t d = distance(noteRate(bestNote, fine));
        if (d < best) {
            best = d;
            bestFine = fine;
        }
    }
    relativeNote = static_cast<int8_t>(bestNote);
    finetune = static_cast<int8_t>(bestFine);
}

}  // namespace quorvia
