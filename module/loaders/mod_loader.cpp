// Protracker-family MOD files: 31 samples, 2 to 32 channels named by the tag at 1080; and
// the older Soundtracker songs of 15 samples and 4 channels, which have no tag (their
// patterns follow the order list at 600).
// A file cut short: headers read 0 past its end (so a file without its tag is refused),
// cells it lacks are empty, and sample frames it lacks are silent.
#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "module/byte_reader.h"
#include "module/loaders/loader_util.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"

namespace quorvia {
namespace {

struct ModTag {
    char tag[5];
    int channels;
};

constexpr ModTag kModTags[] = {
    {"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"FLT8", 8}, {"OKTA", 8}, {"2CHN", 2},
    {"4CHN", 4}, {"6CHN", 6}, {"8CHN", 8}, {"10CH", 10}, {"12CH", 12}, {"14CH", 14},
    {"16CH", 16}, {"18CH", 18}, {"20CH", 20}, {"22CH", 22}, {"24CH", 24}, {"26CH", 26},
    {"28CH", 28}, {"30CH", 30}, {"32CH", 32},
};

constexpr unsigned kPeriodTable[12] = {1712, 1616, 1524, 1440, 1356, 1280,
                                       1208, 1140, 1076, 1016, 960,  907};

constexpr int kModSamples = 31;
constexpr int kSoundtrackerSamples = 15;
constexpr int kModRows = 64;
constexpr int kModOrders = 128;

}  // namespace

int modChannelCount(const uint8_t* tag) {
    for (const ModTag& t : kModTags)
        if (std::memcmp(tag, t.tag, 4) == 0) return t.channels;
    return 0;
}

namespace {

// Note number (1..120) of an Amiga period: the first note whose threshold is at or below
// the period; 0 for period 0 or one below every threshold.
uint8_t searchPeriodNote(unsigned period) {
    if (period == 0) return 0;
    for (unsigned l = 0; l < 120; ++l) {
        unsigned threshold = ((kPeriodTable[l % 12] * 16) >> (l / 12)) >> 2;
        if (threshold <= period) return static_cast<uint8_t>(l + 1);
    }
    return 0;
}

// Stored periods have 12 bits: one table answers every cell without a search.
struct PeriodNoteTable {
    uint8_t notes[4096];
    PeriodNoteTable() {
        for (unsigned p = 0; p < 4096; ++p) notes[p] = searchPeriodNote(p);
    }
};

}  // namespace

uint8_t modPeriodToNote(unsigned period) {
    static const PeriodNoteTable table;
    return period < 4096 ? table.notes[period] : searchPeriodNote(period);
}

namespace {

// One of the 31 sample headers that follow the title; lengths and loop points count words.
struct ModSampleHeader {
    static constexpr size_t kSize = 30;
    char name[22];
    uint16_t lengthWords;
    uint8_t finetune;  // low nibble: the finetune step
    uint8_t volume;    // 0..64
    uint16_t loopStartWords;
    uint16_t loopLengthWords;

    void read(ByteReader& in) {
        in.read(name, sizeof name);
        lengthWords = in.be16();
        finetune = in.u8();
        volume = in.u8();
        loopStartWords = in.be16();
        loopLengthWords = in.be16();
    }
};

// The order list and the tag that follow the sample headers (a 15-sample song has no tag).
struct ModSongHeader {
    static constexpr size_t kSize = 2 + kModOrders + 4;
    uint8_t songLength;
    uint8_t restart;  // not used
    uint8_t orders[kModOrders];
    uint8_t tag[4];

    void read(ByteReader& in) {
        songLength = in.u8();
        restart = in.u8();
        in.read(orders, sizeof orders);
        in.read(tag, sizeof tag);
    }
    void readWithoutTag(ByteReader& in) {
        songLength = in.u8();
        restart = in.u8();
        in.read(orders, sizeof orders);
        std::memset(tag, 0, sizeof tag);
    }
};

ErrorCode readMod(Module& module, std::span<const uint8_t> bytes, LoadReason& why, int sampleSlots) {
    ByteReader in(bytes);
    const bool tagged = sampleSlots == kModSamples;
    const size_t headerBytes = 20 + static_cast<size_t>(sampleSlots) * ModSampleHeader::kSize + ModSongHeader::kSize - (tagged ? 0 : 4);
    if (ErrorCode r = needBytes(in, headerBytes, "the header", why); r != kOk) return r;

    in.read(module.title, 20);
    module.numInstruments = static_cast<uint16_t>(sampleSlots);
    module.numSamples = static_cast<uint16_t>(sampleSlots);

    for (int i = 0; i < sampleSlots; ++i) {
        ModSampleHeader h;
        readHeader(h, in);
        Instrument& ins = module.instruments[i];
        Sample& s = module.samples[i];
        std::memcpy(ins.name, h.name, sizeof h.name);
        mapInstrumentToSample(ins, static_cast<unsigned>(i));

        setSampleC4Speed(s, kModFinetuneC4Speeds[h.finetune & 0x0F]);
        s.defaultFlags = kSampleSetsVolume;
        s.length = h.lengthWords * 2u;
        s.volume = scaleVolume64(h.volume);
        s.loopStart = h.loopStartWords * 2u;
        s.loopLength = h.loopLengthWords * 2u;
        if (s.length < 3) {
            s.length = 0;
            ins.numSamples = 0;
        }
        normalizeModLoop(s);
        s.panning = 128;
    }

    ModSongHeader song;
    if (tagged) {
        readHeader(song, in);
    } else {
        song.readWithoutTag(in);
    }
    std::memcpy(module.orders, song.orders, kModOrders);
    // The order list holds 128 entries; a larger count would play entries never stored.
    module.songLength = std::min<uint16_t>(song.songLength, kModOrders);
    if (tagged) std::memcpy(module.signature, song.tag, sizeof song.tag);

    unsigned highest = *std::max_element(module.orders, module.orders + kModOrders);
    const int channels = tagged ? modChannelCount(song.tag) : 4;
    if (channels == 0) return why.refuse("the tag at byte 1080 names no channel count");
    module.numChannels = static_cast<uint16_t>(channels);
    // The patterns stored are counted from every order entry, also those behind the song's
    // length. Some files hold junk there: when the file cannot hold that many patterns but
    // holds those the song plays, the junk is not taken for patterns.
    const uint64_t patternBytes = static_cast<uint64_t>(channels) * kModRows * 4;
    const unsigned played = module.songLength > 0 ? *std::max_element(module.orders, module.orders + module.songLength) : 0;
    if (in.remaining() < (highest + 1) * patternBytes && in.remaining() >= (played + 1) * patternBytes) highest = played;
    module.numPatterns = static_cast<uint16_t>(highest + 1);

    // Each cell is 4 bytes: instrument high nibble and 12-bit period, then instrument low
    // nibble with the effect, then the effect's operand.
    std::vector<uint8_t> raw(static_cast<size_t>(channels) * kModRows * 4);
    for (unsigned p = 0; p < module.numPatterns; ++p) {
        if (ErrorCode r = needBytes(in, raw.size(), "pattern " + std::to_string(p), why); r != kOk) return r;
        in.read(raw.data(), raw.size());
        if (!module.allocPatternData(p, kModRows, channels, 1)) return kErrOutOfMemory;
        Pattern& pat = module.patterns[p];
        const uint8_t* cellBytes = raw.data();
        for (int row = 0; row < kModRows; ++row) {
            for (int c = 0; c < channels; ++c, cellBytes += 4) {
                uint8_t* cell = pat.cell(row, c);
                cell[kCellNote] = modPeriodToNote(((cellBytes[0] & 0x0Fu) << 8) | cellBytes[1]);
                cell[kCellInstrument] = static_cast<uint8_t>((cellBytes[0] & 0xF0) + (cellBytes[2] >> 4));
                convertProtrackerEffect(cellBytes[2] & 0x0F, cellBytes[3], cell[cellEffectOffset(0)],
                                        cell[cellOperandOffset(0)]);
            }
        }
    }

    for (int i = 0; i < sampleSlots; ++i) {
        if (module.instruments[i].numSamples == 0) continue;
        Sample& s = module.samples[i];
        s.data = module.allocSampleData(s.length + 8);
        if (!s.data) return kErrOutOfMemory;
        // What the file lacks plays as silence, the length kept as the header gives it.
        if (s.length > in.remaining()) warnSampleCut(module, s, in.remaining(), s.length);
        if (!loadSampleData(in, s.data, s.length, s.length, 0)) return kErrOutOfMemory;
    }

    module.initialTempo = 125;
    module.initialSpeed = 6;
    module.initialGlobalVolume = 255;
    module.setTrackerName("Protracker");
    module.setDefaultPanning();
    return module.finishLoading();
}

}  // namespace

LoadResult loadMod(Module& module, std::span<const uint8_t> bytes) {
    return runLoader(module, [&](LoadReason& why) { return readMod(module, bytes, why, kModSamples); });
}

LoadResult loadMod15(Module& module, std::span<const uint8_t> bytes) {
    return runLoader(module, [&](LoadReason& why) { return readMod(module, bytes, why, kSoundtrackerSamples); });
}

bool looksLikeMod15(ByteReader head) {
    // No tag names these songs, so the header must read as one: texts without control
    // characters, sample headers within the format's ranges, and an order list of at most
    // 64 patterns. Any text or zeroed file fails on the finetune, volume or song length.
    auto text = [&](size_t length) {
        for (size_t k = 0; k < length; ++k) {
            const uint8_t c = head.u8();
            if (c != 0 && (c < 32 || c == 127)) return false;
        }
        return true;
    };
    if (head.size() < 600) return false;
    head.seek(0);
    if (!text(20)) return false;
    bool anySample = false;
    for (int i = 0; i < kSoundtrackerSamples; ++i) {
        if (!text(22)) return false;
        const uint16_t lengthWords = head.be16();
        const uint8_t finetune = head.u8();
        const uint8_t volume = head.u8();
        head.skip(4);
        if (finetune > 15 || volume > 64 || lengthWords > 32768) return false;
        anySample |= lengthWords != 0;
    }
    const uint8_t songLength = head.u8();
    head.skip(1);
    if (!anySample || songLength == 0 || songLength > kModOrders) return false;
    for (int k = 0; k < kModOrders; ++k)
        if (head.u8() >= 64) return false;
    return true;
}


}  // namespace quorvia
