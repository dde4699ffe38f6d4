/*
 * Builds a MOD file image from a description, in file order: title, 30-byte sample headers, order
 * list, tag for 31 slots, patterns, sample data. The companion function gives the period of a
 * note, for tests that need table values.
 */
#include "tests/mod_fixture.h"

#include <algorithm>

#include "tests/test_support.h"

namespace quorvia::test {

// Notes count from 1: note 0 would wrap and shift out of range. Note 37 gives l = 36, so 1712 * 16
// >> 3 >> 2 = 856.
unsigned modPeriodOfNote(unsigned note) {
    static const unsigned table[12] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 907};
    unsigned l = note - 1;
    return ((table[l % 12] * 16) >> (l / 12)) >> 2;
}

std::vector<uint8_t> buildMod(const ModFixture& desc) {
    Bytes b;
    b.str(desc.title, 20);
    for (unsigned i = 0; i < desc.sampleSlots; ++i) {
        ModSampleFixture s = i < desc.samples.size() ? desc.samples[i] : ModSampleFixture{};
        // An unused slot would otherwise inherit the fixture's default volume of 64.
        if (i >= desc.samples.size()) s.volume = 0;
        b.str(s.name, 22).be16(s.lengthWords).u8(s.finetune).u8(s.volume).be16(s.loopStartWords).be16(s.loopLengthWords);
    }
    b.u8(desc.songLength).u8(0x7F);
    for (unsigned i = 0; i < 128; ++i) b.u8(i < desc.orders.size() ? desc.orders[i] : 0);
    if (desc.sampleSlots == 31) b.str(desc.tag, 4);
    unsigned highest = 0;
    // All 128 entries count, even those behind songLength, so a high order adds zero-filled
    // patterns.
    for (unsigned i = 0; i < 128; ++i) highest = std::max<unsigned>(highest, i < desc.orders.size() ? desc.orders[i] : 0);
    for (unsigned p = 0; p <= highest; ++p) {
        for (unsigned n = 0; n < 64 * desc.channels; ++n) {
            ModNote note;
            if (p < desc.patterns.size() && n < desc.patterns[p].size()) note = desc.patterns[p][n];
            // Instrument 0x1F with period 1712 (0x6B0) and effect 0x0C becomes 16 B0 FC, then the
            // operand.
            b.u8((note.instrument & 0xF0) | ((note.period >> 8) & 0x0F));
            b.u8(note.period & 0xFF);
            b.u8(((note.instrument & 0x0F) << 4) | (note.effect & 0x0F));
            b.u8(note.operand);
        }
    }
    if (desc.writeSampleData) {
        for (const auto& s : desc.samples) {
            unsigned frames = s.lengthWords * 2;
            // A 1-word sample keeps its header length but gets no bytes.
            if (frames < 3) continue;
            for (unsigned f = 0; f < frames; ++f) b.u8(f < s.data.size() ? static_cast<uint8_t>(s.data[f]) : 0);
        }
    }
    return b.vec();
}

}  // namespace quorvia::test
