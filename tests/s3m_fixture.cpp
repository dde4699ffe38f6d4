/*
 * Turns a fixture description into the bytes of an S3M file and packs the pattern entries that go
 * into it. Header, orders and a zeroed pointer table come first, then instrument records, patterns
 * and sample data, each on a 16-byte boundary. Positions are noted on the way, and the pointers
 * are patched in last. A caller joins entries into rows with append and adds the zero byte that
 * ends each row itself.
 */
#include "tests/s3m_fixture.h"

#include "tests/test_support.h"

namespace quorvia::test {

std::vector<uint8_t> buildS3m(const S3mFixture& desc) {
    Bytes b;
    b.str(desc.title, 28).u8(0x1A).u8(desc.fileType).zeros(2);
    // A count above the number of fixtures leaves the surplus pointers at 0. It must not be below
    // it, as the fixtures index the pointer list by their own number.
    uint16_t numIns = desc.numInstruments.value_or(static_cast<uint16_t>(desc.instruments.size()));
    uint16_t numPat = desc.numPatterns.value_or(static_cast<uint16_t>(desc.patterns.size()));
    b.le16(static_cast<unsigned>(desc.orders.size())).le16(numIns).le16(numPat);
    b.le16(desc.flags).le16(desc.trackerVersion).le16(desc.sampleFormat).str("SCRM");
    b.u8(desc.globalVolume).u8(desc.speed).u8(desc.tempo).u8(desc.masterVolume).u8(0).u8(desc.panTable ? 252 : 0).zeros(8).le16(0);
    for (size_t c = 0; c < 32; ++c) b.u8(c < desc.channelSettings.size() ? desc.channelSettings[c] : 255);
    b.bytes(desc.orders);
    size_t pointers = b.size();
    b.zeros(2 * (static_cast<size_t>(numIns) + numPat));
    if (desc.panTable)
        for (size_t c = 0; c < 32; ++c) b.u8(c < desc.panTable->size() ? (*desc.panTable)[c] : 0);

    std::vector<uint16_t> values(static_cast<size_t>(numIns) + numPat, 0);
    std::vector<size_t> recordAt(desc.instruments.size());
    for (size_t k = 0; k < desc.instruments.size(); ++k) {
        b.padTo((b.size() + 15) & ~size_t{15});
        recordAt[k] = b.size();
        values[k] = static_cast<uint16_t>(b.size() / 16);
        const S3mInstrumentFixture& ins = desc.instruments[k];
        b.u8(ins.type).str(ins.fileName, 12).u8(0).le16(0);
        b.le32(ins.length).le32(ins.loopBegin).le32(ins.loopEnd);
        b.u8(ins.volume).u8(0).u8(0).u8(ins.flags).le32(ins.c4Speed).zeros(12).str(ins.name, 28).str("SCRS");
    }
    for (size_t p = 0; p < desc.patterns.size(); ++p) {
        if (!desc.patterns[p]) continue;
        b.padTo((b.size() + 15) & ~size_t{15});
        values[numIns + p] = static_cast<uint16_t>(b.size() / 16);
        const S3mPatternFixture& pat = *desc.patterns[p];
        // The length word counts its own two bytes: 12 packed bytes give 14, none give 2.
        b.le16(pat.length.value_or(static_cast<uint16_t>(pat.packed.size() + 2))).bytes(pat.packed);
    }
    // Sample data goes last, so a file cut in its tail loses samples but keeps its patterns.
    for (size_t k = 0; k < desc.instruments.size(); ++k) {
        const S3mInstrumentFixture& ins = desc.instruments[k];
        uint32_t paragraph = 0;
        if (!ins.data.empty()) {
            b.padTo((b.size() + 15) & ~size_t{15});
            paragraph = static_cast<uint32_t>(b.size() / 16);
            b.bytes(ins.data);
        }
        paragraph = ins.dataParagraph.value_or(paragraph);
        // The paragraph number has 24 bits: 0x012345 puts 0x01 at byte 13 of the record and 0x2345
        // in the word at 14.
        b.put(recordAt[k] + 13, {static_cast<uint8_t>(paragraph >> 16)});
        b.putLe16(recordAt[k] + 14, paragraph & 0xFFFF);
    }
    for (const auto& [index, value] : desc.pointerOverrides) values[index] = value;
    for (size_t i = 0; i < values.size(); ++i) b.putLe16(pointers + 2 * i, values[i]);
    return b.vec();
}

std::vector<uint8_t> entry(uint8_t channel, std::optional<std::pair<uint8_t, uint8_t>> noteIns,
                           std::optional<uint8_t> volume, std::optional<std::pair<uint8_t, uint8_t>> command) {
    // The top three bits flag the items that follow, so the channel must be below 32. Channel 0
    // with note 0x40, instrument 1 and volume 32 packs to 60 40 01 20.
    std::vector<uint8_t> e{channel};
    if (noteIns) {
        e[0] |= 0x20;
        e.push_back(noteIns->first);
        e.push_back(noteIns->second);
    }
    if (volume) {
        e[0] |= 0x40;
        e.push_back(*volume);
    }
    if (command) {
        e[0] |= 0x80;
        e.push_back(command->first);
        e.push_back(command->second);
    }
    return e;
}

void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) {
    to.insert(to.end(), more.begin(), more.end());
}

}  // namespace quorvia::test
