/*
 * Serialises fixture descriptions into the little-endian byte images of Impulse Tracker modules
 * for tests. Instruments are turned into finished records first, and buildIt copies those records
 * in unchanged, so old and new instrument layouts go through the same path. buildIt reserves its
 * offset fields and patches them once the positions are known. The compressor packs its deltas
 * through BitWriter, and its output serves as ordinary sample data.
 */
#include "tests/it_fixture.h"

#include "tests/test_support.h"

namespace quorvia::test {
namespace {

// Writes 120 note and sample pairs. Keys the fixture leaves out play their own note with sample 1,
// and entries past 120 are ignored.
void putKeyboard(Bytes& b, const std::vector<std::pair<uint8_t, uint8_t>>& keyboard) {
    for (unsigned k = 0; k < 120; ++k) {
        if (k < keyboard.size())
            b.u8(keyboard[k].first).u8(keyboard[k].second);
        else
            b.u8(k).u8(1);
    }
}

}  // namespace

// The fixed part before the keyboard is 64 bytes and the keyboard 240, so the envelopes start at
// byte 304.
std::vector<uint8_t> itInstrumentRecord(const ItInstrumentFixture& ins) {
    Bytes b;
    b.str("IMPI").str("INSTRUM.ITI", 12).u8(0);
    b.u8(ins.newNoteAction).u8(ins.duplicateCheckType).u8(ins.duplicateCheckAction).le16(ins.fadeout);
    b.u8(static_cast<uint8_t>(ins.pitchPanSeparation)).u8(ins.pitchPanCentre).u8(ins.globalVolume);
    b.u8(ins.defaultPan).u8(ins.randomVolume).u8(ins.randomPanning).le16(0x0214).u8(1).u8(0);
    b.str(ins.name, 26).u8(ins.filterCutoff).u8(ins.filterResonance).u8(0).u8(0).le16(0);
    putKeyboard(b, ins.keyboard);
    for (const ItEnvelopeFixture& e : ins.envelopes) {
        // An explicit numPoints replaces the real node count, so a record can declare a count that
        // disagrees with its nodes.
        b.u8(e.flags).u8(e.numPoints.value_or(static_cast<uint8_t>(e.nodes.size())));
        b.u8(e.loopStart).u8(e.loopEnd).u8(e.sustainStart).u8(e.sustainEnd);
        // All 25 slots are written whatever the count, which keeps each envelope at 82 bytes: 6 +
        // 25 * 3 + 1. Nodes are held as tick, value but stored value first.
        for (size_t k = 0; k < 25; ++k) {
            if (k < e.nodes.size())
                b.u8(static_cast<uint8_t>(e.nodes[k].second)).le16(e.nodes[k].first);
            else
                b.zeros(3);
        }
        b.u8(0);
    }
    b.zeros(4);
    return b.vec();
}

std::vector<uint8_t> itOldInstrumentRecord(const ItOldInstrumentFixture& ins) {
    Bytes b;
    b.str("IMPI").str("OLDINST.ITI", 12).u8(0);
    b.u8(ins.flags).u8(ins.loopStart).u8(ins.loopEnd).u8(ins.sustainStart).u8(ins.sustainEnd).zeros(2);
    b.le16(ins.fadeout).u8(ins.newNoteAction).u8(ins.duplicateNoteCheck).le16(0x0100).u8(1).u8(0);
    b.str(ins.name, 26).zeros(6);
    putKeyboard(b, ins.keyboard);
    b.fill(200, 0x40);  // the per-tick table
    // This layout has no node count: unused slots are filled with 0xFF pairs instead. Both members
    // of a node are single bytes here.
    for (size_t k = 0; k < 25; ++k) {
        if (k < ins.nodes.size())
            b.u8(ins.nodes[k].first).u8(ins.nodes[k].second);
        else
            b.u8(0xFF).u8(0xFF);
    }
    return b.vec();
}

std::vector<uint8_t> buildIt(const ItFixture& desc) {
    Bytes b;
    b.str("IMPM").str(desc.title, 26).le16(0x1004);
    b.le16(static_cast<unsigned>(desc.orders.size())).le16(static_cast<unsigned>(desc.instruments.size()));
    b.le16(static_cast<unsigned>(desc.samples.size())).le16(static_cast<unsigned>(desc.patterns.size()));
    b.le16(desc.createdWith).le16(desc.compatibleWith).le16(desc.flags).le16(desc.special);
    b.u8(desc.globalVolume).u8(desc.mixingVolume).u8(desc.speed).u8(desc.tempo).u8(desc.separation).u8(0);
    // The length stored here counts the terminating 0, so an empty message has length 1 and keeps
    // offset 0.
    const size_t messageField = b.size();
    b.le16(static_cast<unsigned>(desc.message.size() + 1)).le32(0).le32(0);
    for (uint8_t p : desc.channelPan) b.u8(p);
    for (uint8_t v : desc.channelVolume) b.u8(v);
    b.bytes(desc.orders);
    const size_t tables = b.size();
    const size_t count = desc.instruments.size() + desc.samples.size() + desc.patterns.size();
    // Placeholder for one 32-bit offset per instrument, sample and pattern, in that order. The
    // slot counter below must advance in the same order.
    b.zeros(4 * count);
    if (desc.special & 0x02) {
        b.le16(desc.editHistoryEntries);
        b.fill(8u * desc.editHistoryEntries, 0xEE);
    }
    // Appended as given, whatever desc.special says.
    b.bytes(desc.midiConfiguration);
    std::vector<uint32_t> offsets(count, 0);
    if (!desc.message.empty()) {
        b.putLe32(messageField + 2, static_cast<uint32_t>(b.size()));
        b.str(desc.message).u8(0);
    }
    size_t slot = 0;
    for (const std::vector<uint8_t>& record : desc.instruments) {
        offsets[slot++] = static_cast<uint32_t>(b.size());
        b.bytes(record);
    }
    // Sample data follows all headers and patterns, so each header's position is kept for filling
    // in its data pointer later.
    std::vector<size_t> headerAt;
    for (const ItSampleFixture& s : desc.samples) {
        headerAt.push_back(b.size());
        offsets[slot++] = static_cast<uint32_t>(b.size());
        b.str("IMPS").str("SAMPLE.ITS", 12).u8(0).u8(s.globalVolume).u8(s.flags).u8(s.volume);
        b.str(s.name, 26).u8(s.convert).u8(s.defaultPan);
        b.le32(s.length).le32(s.loopBegin).le32(s.loopEnd).le32(s.c5Speed).le32(s.sustainBegin).le32(s.sustainEnd);
        b.le32(0);
        for (uint8_t v : s.vibrato) b.u8(v);
    }
    for (const auto& pattern : desc.patterns) {
        if (!pattern) {
            // An absent pattern still uses up its slot; its offset stays 0.
            ++slot;
            continue;
        }
        offsets[slot++] = static_cast<uint32_t>(b.size());
        b.le16(pattern->length.value_or(static_cast<uint16_t>(pattern->packed.size()))).le16(pattern->rows);
        b.zeros(4).bytes(pattern->packed);
    }
    for (size_t k = 0; k < desc.samples.size(); ++k) {
        const ItSampleFixture& s = desc.samples[k];
        uint32_t pointer = s.data.empty() ? 0 : static_cast<uint32_t>(b.size());
        b.bytes(s.data);
        // The pointer field is 0x48 bytes into the sample header. It is 0 for a sample without
        // data unless the fixture overrides it.
        b.putLe32(headerAt[k] + 0x48, s.pointer.value_or(pointer));
    }
    for (size_t k = 0; k < count; ++k) b.putLe32(tables + 4 * k, offsets[k]);
    return b.vec();
}

ItFixture basicIt() {
    ItFixture desc;
    desc.flags = 0x0D;  // stereo, instruments, linear slides
    // 254 is the skip marker and 255 the end marker, so one more entry lies behind the end.
    desc.orders = {0, 1, 254, 0, 255, 1};
    ItInstrumentFixture ins;
    ins.name = "lead";
    desc.instruments = {itInstrumentRecord(ins)};
    ItSampleFixture eight;
    eight.name = "eight";
    eight.flags = 0x11;  // data, loop
    eight.length = 4;
    eight.loopBegin = 1;
    eight.loopEnd = 4;
    eight.data = {0x00, 0x7F, 0x80, 0xFF};
    ItSampleFixture packed;
    packed.name = "packed";
    packed.flags = 0x0B;  // data, 16-bit, compressed
    // Length counts frames, not bytes: three 17-bit codes take 51 bits, hence 7 bytes plus the
    // 2-byte block size.
    packed.length = 3;
    packed.data = encodeItCompressed({100, -200, 300}, true, false);
    desc.samples = {eight, packed};
    ItPatternFixture p0;
    p0.rows = 2;
    // Row 0: channel 0 with note C-5, instrument 1, volume 32, effect A03. Row 1: channel 0
    // repeats note and instrument from memory, channel 2 plays note 50.
    p0.packed = {0x81, 0x0F, 60, 1, 32, 1, 3, 0, 0x81, 0x30, 0x83, 0x01, 50, 0};
    ItPatternFixture p1;
    p1.rows = 1;
    // A lone 0 ends the row, giving one empty row.
    p1.packed = {0};
    desc.patterns = {p0, p1};
    return desc;
}

// Appends the low bits of value, lowest first. used_ is the number of bits taken in the last byte,
// and 0 means a new byte is due. On an empty writer, put(5, 3) gives 0x05; put(1, 6) then makes it
// 0x0D and spills one bit into a second byte. bits must not exceed 32.
BitWriter& BitWriter::put(uint32_t value, unsigned bits) {
    for (unsigned k = 0; k < bits; ++k) {
        if (used_ == 0) bytes_.push_back(0);
        if ((value >> k) & 1u) bytes_.back() = static_cast<uint8_t>(bytes_.back() | (1u << used_));
        used_ = (used_ + 1) & 7u;
    }
    return *this;
}

// Prefixes the 16-bit byte count, so a block must stay below 65536 bytes. The encoder's full
// blocks take 36864 bytes (8-bit) or 34816 (16-bit).
std::vector<uint8_t> BitWriter::block() const {
    std::vector<uint8_t> out{static_cast<uint8_t>(bytes_.size() & 0xFF), static_cast<uint8_t>(bytes_.size() >> 8)};
    out.insert(out.end(), bytes_.begin(), bytes_.end());
    return out;
}

std::vector<uint8_t> encodeItCompressed(const std::vector<int>& frames, bool sixteenBit, bool secondOrder) {
    const unsigned bits = sixteenBit ? 16 : 8;
    const size_t perBlock = sixteenBit ? 16384 : 32768;
    const uint32_t mask = (1u << bits) - 1;
    std::vector<uint8_t> out;
    for (size_t start = 0; start < frames.size(); start += perBlock) {
        BitWriter w;
        // Both predictors restart at 0 in every block, as the decoder's do.
        uint32_t first = 0, second = 0;
        for (size_t k = start; k < frames.size() && k < start + perBlock; ++k) {
            const uint32_t value = static_cast<uint32_t>(frames[k]) & mask;
            uint32_t wantedFirst = value;
            if (secondOrder) {
                wantedFirst = (value - second) & mask;  // second + first' = value
                second = value;
            }
            // Differences wrap at the sample width. With secondOrder, 8-bit frames 10, 15, 18 have
            // first differences 10, 5, 3 and are stored as 10, 251, 254.
            const uint32_t delta = (wantedFirst - first) & mask;
            first = wantedFirst;
            w.put(delta, bits + 1);  // the top bit clear: a delta at the widest width
        }
        const std::vector<uint8_t> block = w.block();
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

}  // namespace quorvia::test
