// Impulse Tracker modules.
//
// A 192-byte header, the order list, then three tables of 32-bit file offsets (instruments,
// sample headers, patterns) through which everything else is found; an optional edit
// history and MIDI configuration follow the tables, a message lies where the header says.
// Songs in sample mode get one instrument per sample that plays it on every note, so that
// the instrument column always names an instrument.
// A file cut short: a file without its whole header is refused, other headers read 0 past
// its end, cells it lacks are empty, and each sample keeps the data the file still holds.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "module/byte_reader.h"
#include "module/loaders/it_sample_compression.h"
#include "module/loaders/loader_util.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"

namespace quorvia {
namespace {

// Bits of the file header's flags word. applyFileHeader maps these five to module flags; the
// stereo bit works in reverse, as kModuleMono is set when it is clear. The instruments bit also
// makes load() choose between reading instruments and building one per sample.
constexpr uint16_t kItFlagStereo = 0x01;
constexpr uint16_t kItFlagInstruments = 0x04;
constexpr uint16_t kItFlagLinearSlides = 0x08;
constexpr uint16_t kItFlagOldEffects = 0x10;
constexpr uint16_t kItFlagCompatibleGxx = 0x20;
constexpr uint16_t kItSpecialMessage = 0x01;
constexpr uint16_t kItSpecialEditHistory = 0x02;
constexpr uint16_t kItSpecialMidiConfiguration = 0x08;
// Compared with the header's compatibleWith, not with createdWith: 0x1FF selects the old
// instrument layout, 0x200 the new one.
constexpr uint16_t kItNewInstrumentFormat = 0x200;
constexpr uint8_t kItEndOfOrders = 255;
constexpr uint8_t kItChannelDisabled = 0x80;
// Compared after bit 7 is masked off, so a channel can be disabled and surround at once: 0xE4 is
// 0x80 plus 100.
constexpr uint8_t kItSurroundPan = 100;
constexpr size_t kItMidiConfigurationSize = 4896;
constexpr size_t kItEditHistoryEntry = 8;
// Bounds the unpacking grid in readPattern, which is allocated as rows times kMaxChannels before
// any packed byte is looked at.
constexpr unsigned kItMaxRows = 1024;
// Slot 0 of a cell takes the volume column and slot 1 the effect command, so both can act on the
// same row.
constexpr unsigned kItEffectSlots = 2;

// Sample header flags.
constexpr uint8_t kItSampleHasData = 0x01;
constexpr uint8_t kItSample16Bit = 0x02;
constexpr uint8_t kItSampleCompressed = 0x08;
constexpr uint8_t kItSampleLoop = 0x10;
constexpr uint8_t kItSampleSustainLoop = 0x20;
constexpr uint8_t kItSamplePingPong = 0x40;
constexpr uint8_t kItSampleSustainPingPong = 0x80;
// Sample header conversion flags.
constexpr uint8_t kItConvertSigned = 0x01;
constexpr uint8_t kItConvertDelta = 0x04;  // compressed data: the 2.15 variant (else ignored)

// Fields are read one at a time in file order, so neither struct padding nor the host's byte order
// matters. kSize must match what read() consumes: 64 bytes of fields and two 64-byte channel
// tables make 192.
struct ItFileHeader {
    static constexpr size_t kSize = 192;
    char magic[4];  // "IMPM"
    char songName[26];
    uint16_t highlight;
    uint16_t numOrders;
    uint16_t numInstruments;
    uint16_t numSamples;
    uint16_t numPatterns;
    uint16_t createdWith;  // Cwt/v
    uint16_t compatibleWith;  // Cmwt
    uint16_t flags;
    uint16_t special;
    uint8_t globalVolume;
    uint8_t mixingVolume;
    uint8_t initialSpeed;
    uint8_t initialTempo;
    uint8_t separation;
    uint8_t pitchWheelDepth;
    uint16_t messageLength;
    uint32_t messageOffset;
    uint32_t reserved;
    uint8_t channelPan[64];
    uint8_t channelVolume[64];

    void read(ByteReader& in) {
        in.read(magic, sizeof magic);
        in.read(songName, sizeof songName);
        highlight = in.le16();
        numOrders = in.le16();
        numInstruments = in.le16();
        numSamples = in.le16();
        numPatterns = in.le16();
        createdWith = in.le16();
        compatibleWith = in.le16();
        flags = in.le16();
        special = in.le16();
        globalVolume = in.u8();
        mixingVolume = in.u8();
        initialSpeed = in.u8();
        initialTempo = in.u8();
        separation = in.u8();
        pitchWheelDepth = in.u8();
        messageLength = in.le16();
        messageOffset = in.le32();
        reserved = in.le32();
        in.read(channelPan, sizeof channelPan);
        in.read(channelVolume, sizeof channelVolume);
    }
};

// An envelope of the new instrument format: 6 bytes of settings, 25 nodes of 3 bytes, 1 spare.
struct ItEnvelopeRecord {
    // 6 settings, 25 nodes of 3 bytes and 1 spare byte make 82. The loop in read() is driven by
    // kMaxNodeEnvelopePoints, so this size holds only while that constant is 25.
    static constexpr size_t kSize = 82;
    uint8_t flags;
    uint8_t numPoints;
    uint8_t loopStart;
    uint8_t loopEnd;
    uint8_t sustainStart;
    uint8_t sustainEnd;
    // Signed, because panning and pitch nodes run from -32 to 32; convertEnvelope clamps them to
    // the range of each envelope.
    int8_t values[kMaxNodeEnvelopePoints];
    uint16_t ticks[kMaxNodeEnvelopePoints];

    void read(ByteReader& in) {
        flags = in.u8();
        numPoints = in.u8();
        loopStart = in.u8();
        loopEnd = in.u8();
        sustainStart = in.u8();
        sustainEnd = in.u8();
        for (int k = 0; k < kMaxNodeEnvelopePoints; ++k) {
            values[k] = in.s8();
            ticks[k] = in.le16();
        }
        in.skip(1);
    }
};

// The three envelopes take 246 of the 554 bytes, and the skips in read() count towards the total
// too. Dropping a skip would shift every field after it.
struct ItInstrumentHeader {
    static constexpr size_t kSize = 554;
    char magic[4];  // "IMPI"
    char fileName[12];
    uint8_t newNoteAction;
    uint8_t duplicateCheckType;
    uint8_t duplicateCheckAction;
    uint16_t fadeout;
    int8_t pitchPanSeparation;
    uint8_t pitchPanCentre;
    uint8_t globalVolume;
    uint8_t defaultPan;  // bit 7: not used
    uint8_t randomVolume;
    uint8_t randomPanning;
    char name[26];
    uint8_t filterCutoff;  // bit 7: used
    uint8_t filterResonance;
    uint8_t keyboard[240];  // (note, sample) pairs
    ItEnvelopeRecord envelopes[3];  // volume, panning, pitch

    void read(ByteReader& in) {
        in.read(magic, sizeof magic);
        in.read(fileName, sizeof fileName);
        in.skip(1);
        newNoteAction = in.u8();
        duplicateCheckType = in.u8();
        duplicateCheckAction = in.u8();
        fadeout = in.le16();
        pitchPanSeparation = in.s8();
        pitchPanCentre = in.u8();
        globalVolume = in.u8();
        defaultPan = in.u8();
        randomVolume = in.u8();
        randomPanning = in.u8();
        in.skip(4);  // tracker version, sample count, spare
        in.read(name, sizeof name);
        filterCutoff = in.u8();
        filterResonance = in.u8();
        in.skip(4);  // MIDI channel, program, bank
        in.read(keyboard, sizeof keyboard);
        for (ItEnvelopeRecord& e : envelopes) readHeader(e, in);
        in.skip(4);
    }
};

// The instrument format before 2.00: one volume envelope of (tick, value) byte pairs.
struct ItOldInstrumentHeader {
    // Equal to the size of the new layout, which lets readInstrument check for a whole header
    // before it picks a format.
    static constexpr size_t kSize = 554;
    char magic[4];  // "IMPI"
    char fileName[12];
    uint8_t flags;  // bit 0 envelope on, 1 loop, 2 sustain loop
    uint8_t loopStart;
    uint8_t loopEnd;
    uint8_t sustainStart;
    uint8_t sustainEnd;
    uint16_t fadeout;
    uint8_t newNoteAction;
    uint8_t duplicateNoteCheck;
    char name[26];
    uint8_t keyboard[240];
    uint8_t nodes[50];  // (tick, value) pairs, tick 0xFF ends them

    void read(ByteReader& in) {
        in.read(magic, sizeof magic);
        in.read(fileName, sizeof fileName);
        in.skip(1);
        flags = in.u8();
        loopStart = in.u8();
        loopEnd = in.u8();
        sustainStart = in.u8();
        sustainEnd = in.u8();
        in.skip(2);
        fadeout = in.le16();
        newNoteAction = in.u8();
        duplicateNoteCheck = in.u8();
        in.skip(4);  // tracker version, sample count, spare
        in.read(name, sizeof name);
        in.skip(6);
        in.read(keyboard, sizeof keyboard);
        in.skip(200);  // the per-tick volume table, which the nodes describe as well
        in.read(nodes, sizeof nodes);
    }
};

// All lengths and loop points here count frames, not bytes, so a 16-bit sample takes twice that
// many bytes when stored uncompressed.
struct ItSampleHeader {
    static constexpr size_t kSize = 80;
    char magic[4];  // "IMPS"
    char fileName[12];
    uint8_t globalVolume;
    uint8_t flags;
    uint8_t volume;
    char name[26];
    uint8_t convert;
    uint8_t defaultPan;  // bit 7: used
    uint32_t length;  // frames
    uint32_t loopBegin;
    uint32_t loopEnd;  // the first frame after the loop
    uint32_t c5Speed;
    uint32_t sustainBegin;
    uint32_t sustainEnd;
    // Counted from the start of the file, so the data may lie anywhere, before or after this
    // header.
    uint32_t dataPointer;
    uint8_t vibratoSpeed;
    uint8_t vibratoDepth;
    uint8_t vibratoRate;
    uint8_t vibratoWaveform;

    void read(ByteReader& in) {
        in.read(magic, sizeof magic);
        in.read(fileName, sizeof fileName);
        in.skip(1);
        globalVolume = in.u8();
        flags = in.u8();
        volume = in.u8();
        in.read(name, sizeof name);
        convert = in.u8();
        defaultPan = in.u8();
        length = in.le32();
        loopBegin = in.le32();
        loopEnd = in.le32();
        c5Speed = in.le32();
        sustainBegin = in.le32();
        sustainEnd = in.le32();
        dataPointer = in.le32();
        vibratoSpeed = in.u8();
        vibratoDepth = in.u8();
        vibratoRate = in.u8();
        vibratoWaveform = in.u8();
    }
};

// The start of a packed pattern.
struct ItPatternHeader {
    static constexpr size_t kSize = 8;
    // Leaves out the 8 header bytes, so it can be compared directly with what remains after the
    // header is read.
    uint16_t length;  // of the packed data that follows
    uint16_t rows;

    void read(ByteReader& in) {
        length = in.le16();
        rows = in.le16();
        in.skip(4);  // reserved
    }
};

// Takes an unsigned so that the comparison happens before the narrowing. The result is exact as
// long as the limit fits a byte.
uint8_t clampTo(unsigned value, unsigned highest) { return static_cast<uint8_t>(std::min(value, highest)); }

// File notes 0 to 119 become 1 to 120, because 0 in a cell means no note. 255 and 254 are key off
// and cut; the values left over, 120 to 253, all become a fade.
uint8_t convertNote(uint8_t n) {
    if (n < 120) return static_cast<uint8_t>(n + 1);
    if (n == 255) return kNoteKeyOff;
    if (n == 254) return kNoteCut;
    return kNoteFade;
}

void convertVolumeColumn(uint8_t v, uint8_t& code, uint8_t& operand) {
    struct Range {
        uint8_t first, last, code;
    };
    // The ranges do not overlap, so their order does not affect the result.
    static constexpr Range kRanges[] = {
        {0, 64, fx::kItVolumeSet},            {65, 74, fx::kItVolumeFineUp},
        {75, 84, fx::kItVolumeFineDown},      {85, 94, fx::kItVolumeSlideUp},
        {95, 104, fx::kItVolumeSlideDown},    {105, 114, fx::kItVolumePortaDown},
        {115, 124, fx::kItVolumePortaUp},     {128, 192, fx::kItVolumePanning},
        {193, 202, fx::kItVolumeTonePorta},   {203, 212, fx::kItVolumeVibrato},
    };
    code = fx::kNone;
    operand = 0;
    for (const Range& r : kRanges) {
        if (v >= r.first && v <= r.last) {
            code = r.code;
            operand = static_cast<uint8_t>(v - r.first);
            return;
        }
    }
}

// Maps a command number (1 is A, 26 is Z) to the model's effect code, then splits off the commands
// whose meaning depends on the operand.
void convertEffect(uint8_t command, uint8_t p, uint8_t& code, uint8_t& operand) {
    static constexpr uint8_t kLetters[27] = {
        fx::kNone,
        fx::kSetSpeed,             // A
        fx::kPositionJump,         // B
        fx::kPatternBreak,         // C
        fx::kCombinedVolumeSlide,  // D
        fx::kPortaDownFine,        // E
        fx::kPortaUpFine,          // F
        fx::kTonePorta,            // G
        fx::kVibrato,              // H
        fx::kTremor,               // I
        fx::kArpeggio,             // J
        fx::kVibratoVolSlide,      // K
        fx::kTonePortaVolSlide,    // L
        fx::kItChannelVolume,      // M
        fx::kItChannelVolumeSlide, // N
        fx::kSampleOffset,         // O
        fx::kItPanningSlide,       // P
        fx::kMultiRetrigger,       // Q
        fx::kTremolo,              // R
        fx::kItExtended,           // S
        fx::kSetTempo,             // T
        fx::kFineVibrato,          // U
        fx::kItGlobalVolume,       // V
        fx::kItGlobalVolumeSlide,  // W
        fx::kSetPanning,           // X
        fx::kItPanbrello,          // Y
        fx::kItMidiMacro,          // Z
    };
    // A command above 26 is treated like an empty one, and its operand is cleared too so that no
    // stray value stays in the cell.
    code = command < std::size(kLetters) ? kLetters[command] : fx::kNone;
    operand = code == fx::kNone ? 0 : p;
    // T is two commands in one: an operand from 0x20 up sets the tempo, a lower one slides it. T
    // with 0x1F therefore becomes a slide and keeps the whole operand.
    if (code == fx::kSetTempo && p < 0x20) code = fx::kItTempoSlide;
    // The high digit of an S operand names a subcommand. Four of them have codes of their own and
    // keep just the low digit, so 0xD3 becomes a note delay of 3. The others leave through the
    // default case with kItExtended and the full operand, so 0x91 stays 0x91.
    if (code == fx::kItExtended) {
        switch (p >> 4) {
            case 0xB: code = fx::kPatternLoop; break;
            case 0xC: code = fx::kNoteCut; break;
            case 0xD: code = fx::kNoteDelay; break;
            case 0xE: code = fx::kPatternDelay; break;
            default: return;
        }
        operand = p & 15u;
    }
}

// "Impulse Tracker 2.14", or the tracker the version word names.
void describeTracker(Module& m, uint16_t cwt) {
    // Room for the longest text below, the fallback with four hex digits, which has 29 characters.
    char text[33];
    // The top four bits pick the tracker. The version digits are printed in hexadecimal as they
    // stand: 0x0214 gives "2.14".
    switch (cwt >> 12) {
        case 0x0:
            std::snprintf(text, sizeof text, "Impulse Tracker %x.%02x", (cwt >> 8) & 15u, cwt & 0xFFu);
            break;
        case 0x1: std::snprintf(text, sizeof text, "Schism Tracker"); break;
        case 0x5: std::snprintf(text, sizeof text, "OpenMPT"); break;
        default: std::snprintf(text, sizeof text, "Impulse Tracker format (%04X)", cwt); break;
    }
    m.setTrackerName(text);
}

// Holds the state of one load. in_ walks the parts that follow each other from the start of the
// file, while parts found through an offset are read with separate readers over bytes_. The
// module, the bytes and the reason are borrowed and must outlive the reader.
class ItReader {
public:
    ItReader(Module& module, std::span<const uint8_t> bytes, LoadReason& why)
        : m_(module), bytes_(bytes), in_(bytes), why_(why) {}

    // The order of the steps matters. The tables follow each other without gaps, samples come
    // before instruments because the keyboard mapping needs numSamples and sample mode copies the
    // sample names, and the channel count is known only after the last pattern.
    ErrorCode load() {
        if (ErrorCode r = needBytes(in_, ItFileHeader::kSize, "the header", why_); r != kOk) return r;
        ItFileHeader header;
        readHeader(header, in_);
        if (std::memcmp(header.magic, "IMPM", 4) != 0) return why_.refuse("not a module: no known signature");
        applyFileHeader(header);
        // Orders take one byte and offsets four: 10 orders with 2 instruments, 3 samples and 4
        // patterns need 10 + 4 * 9 = 46 bytes. Checking this first means the offset vectors below
        // are never sized by counts the file cannot back.
        const uint64_t tables =
            header.numOrders + 4 * (uint64_t{header.numInstruments} + header.numSamples + header.numPatterns);
        if (ErrorCode r = needBytes(in_, tables, "the order list and offset tables", why_); r != kOk) return r;

        // The song is the orders up to the first 255; the orders behind it stay in the
        // list as further songs. The model keeps 256.
        ByteReader orders = in_.sub(header.numOrders);
        // The list has a reader of its own, so stopping at kMaxOrders does not leave in_ in the
        // middle of the orders.
        unsigned n = 0;
        bool ended = false;
        for (; n < header.numOrders && n < kMaxOrders; ++n) {
            const uint8_t order = orders.u8();
            // Just the first 255 sets the length, and it is stored in the list like the others.
            // Orders 0, 1, 255, 2, 255 give a songLength of 2 and an orderListLength of 5.
            if (order == kItEndOfOrders && !ended) {
                m_.songLength = static_cast<uint16_t>(n);
                ended = true;
            }
            m_.orders[n] = order;
        }
        // Without an end marker the song is all the orders that were kept.
        if (!ended) m_.songLength = static_cast<uint16_t>(n);
        m_.orderListLength = static_cast<uint16_t>(n);

        // The tables are read in full even when a count exceeds what the model holds; the counts
        // are capped later. A shorter read would leave in_ short of the next table.
        std::vector<uint32_t> instrumentOffsets(header.numInstruments);
        std::vector<uint32_t> sampleOffsets(header.numSamples);
        std::vector<uint32_t> patternOffsets(header.numPatterns);
        for (uint32_t& o : instrumentOffsets) o = in_.le32();
        for (uint32_t& o : sampleOffsets) o = in_.le32();
        for (uint32_t& o : patternOffsets) o = in_.le32();
        // Must follow the three tables directly, because the history and MIDI blocks have no
        // offset and are found by the position of in_.
        readHistoryAndMidi(header.special);
        if (header.special & kItSpecialMessage) readMessage(header.messageOffset, header.messageLength);

        // Set before any sample or instrument is read: readKeyboard judges sample numbers against
        // it. Headers past kMaxSamples are ignored.
        m_.numSamples = static_cast<uint16_t>(std::min<size_t>(sampleOffsets.size(), kMaxSamples));
        for (unsigned k = 0; k < m_.numSamples; ++k)
            if (ErrorCode r = readSample(k, sampleOffsets[k]); r != kOk) return r;

        if (header.flags & kItFlagInstruments) {
            m_.numInstruments = static_cast<uint16_t>(std::min<size_t>(instrumentOffsets.size(), kMaxInstruments));
            // The compatible version describes the layout in the file, whichever tracker wrote it.
            const bool oldFormat = header.compatibleWith < kItNewInstrumentFormat;
            for (unsigned k = 0; k < m_.numInstruments; ++k)
                if (ErrorCode r = readInstrument(k, instrumentOffsets[k], oldFormat); r != kOk) return r;
        } else {
            // Sample mode ignores the instrument table, even if the file has one.
            m_.numInstruments = m_.numSamples;
            for (unsigned k = 0; k < m_.numSamples; ++k) sampleInstrument(k);
        }

        m_.numPatterns = static_cast<uint16_t>(std::min<size_t>(patternOffsets.size(), kMaxPatterns));
        // Starts at 1 so that a song whose patterns are all absent still has a channel.
        // readPattern raises it to the widest pattern seen.
        unsigned channels = 1;
        for (unsigned p = 0; p < m_.numPatterns; ++p)
            if (ErrorCode r = readPattern(p, patternOffsets[p], channels); r != kOk) return r;
        m_.numChannels = static_cast<uint16_t>(channels);
        // Waits for the patterns because just the channels in use are set. channelSettings keeps
        // the file's 0..64 panning; this is the scaled copy, with 128 as the centre for mono songs
        // and surround channels.
        for (unsigned c = 0; c < channels; ++c) {
            const ChannelSetting& s = m_.channelSettings[c];
            const bool centre = (m_.flags & kModuleMono) || (s.flags & kChannelSurround);
            m_.channelPanning[c] = centre ? 128 : scaleVolume64(s.panning);
        }
        return m_.finishLoading();
    }

private:
    // Copies the song-wide settings and brings each into the model's range, so out-of-range header
    // values are corrected rather than refused.
    void applyFileHeader(const ItFileHeader& h) {
        std::memcpy(m_.title, h.songName, sizeof h.songName);
        std::memcpy(m_.signature, h.magic, sizeof h.magic);
        describeTracker(m_, h.createdWith);
        m_.version = h.createdWith;
        m_.compatibleVersion = h.compatibleWith;
        // A plain assignment, so it has to come before the lines that add bits.
        m_.flags = kModuleImpulseRules;
        if (h.flags & kItFlagLinearSlides) m_.flags |= kModuleLinearFrequencies;
        if (h.flags & kItFlagInstruments) m_.flags |= kModuleInstrumentMode;
        if (h.flags & kItFlagOldEffects) m_.flags |= kModuleOldEffects;
        if (h.flags & kItFlagCompatibleGxx) m_.flags |= kModuleCompatibleGxx;
        if (!(h.flags & kItFlagStereo)) m_.flags |= kModuleMono;
        m_.globalVolume = clampTo(h.globalVolume, 128);
        // Doubles the file's 0..128 scale. 64 becomes 128, and 128 would give 256, so it is held
        // at 255.
        m_.initialGlobalVolume = static_cast<uint16_t>(std::min(255u, m_.globalVolume * 2u));
        m_.mixingVolume = clampTo(h.mixingVolume, 128);
        m_.separation = clampTo(h.separation, 128);
        m_.pitchWheelDepth = h.pitchWheelDepth;
        // Speed 0 becomes 6 and a tempo below 32 becomes 125; 32 itself is kept.
        m_.initialSpeed = h.initialSpeed ? h.initialSpeed : 6;
        m_.initialTempo = h.initialTempo >= 32 ? h.initialTempo : 125;
        // Indexes both header tables, so kMaxChannels must not exceed their 64 entries.
        for (unsigned c = 0; c < kMaxChannels; ++c) {
            ChannelSetting& s = m_.channelSettings[c];
            // The low 7 bits are the position and bit 7 mutes the channel: 0xA0 is a muted channel
            // at 32, the centre.
            const uint8_t pan = h.channelPan[c] & 0x7F;
            s.flags = (h.channelPan[c] & kItChannelDisabled) ? kChannelMuted : 0;
            if (pan == kItSurroundPan) s.flags |= kChannelSurround;
            // Surround (100) and any other value above 64 fall back to the centre.
            s.panning = pan <= 64 ? pan : 32;
            s.volume = clampTo(h.channelVolume[c], 64);
        }
    }

    // After the offset tables: the edit history (skipped) and the MIDI configuration.
    void readHistoryAndMidi(uint16_t special) {
        // Works on a copy, so in_ stays behind the offset tables.
        ByteReader in = in_;
        // The history has to be stepped over even though it is not used, since the MIDI block
        // starts behind it. Its count takes 2 bytes and each entry 8, so 3 entries move the reader
        // by 26.
        if (special & kItSpecialEditHistory) in.skip(static_cast<uint64_t>(in.le16()) * kItEditHistoryEntry);
        if (!(special & kItSpecialMidiConfiguration)) return;
        std::span<const uint8_t> block = in.block(kItMidiConfigurationSize);
        // Taken whole or not at all: a block cut by the end of the file leaves midiConfiguration
        // as it was.
        if (block.size() == kItMidiConfigurationSize) m_.midiConfiguration.assign(block.begin(), block.end());
    }

    // The offset counts from the start of the file. Unlike headers and patterns, a message that
    // lies partly outside the file does not refuse it.
    void readMessage(uint32_t offset, uint16_t length) {
        ByteReader in = in_;
        in.seek(offset);
        m_.message = messageText(in.block(length));
    }

    // A reader at an offset of the file; an offset past the end reads zeros.
    ByteReader at(uint64_t offset) const {
        ByteReader in(bytes_);
        in.seek(offset);
        return in;
    }

    // Refuses the file unless the part at `offset` lies whole inside it.
    ErrorCode needPart(uint64_t offset, uint64_t size, const std::string& what) {
        return needBytes(at(offset), size, what, why_);
    }

    // Fills sample slot k from its header, then loads its data. An offset of 0 leaves the slot as
    // it was and is no error; a header that is not wholly in the file refuses the load.
    ErrorCode readSample(unsigned k, uint32_t offset) {
        if (offset == 0) return kOk;
        if (ErrorCode r = needPart(offset, ItSampleHeader::kSize, "sample " + std::to_string(k + 1) + "'s header"); r != kOk)
            return r;
        ByteReader in = at(offset);
        ItSampleHeader h;
        readHeader(h, in);
        Sample& s = m_.samples[k];
        std::memcpy(s.name, h.name, sizeof h.name);
        s.globalVolume = clampTo(h.globalVolume, 64);
        // Volume and panning are each kept twice: on the file's 0..64 scale here, and scaled in
        // volume and panning.
        s.defaultVolume = clampTo(h.volume, 64);
        s.volume = scaleVolume64(s.defaultVolume);
        s.defaultFlags = kSampleSetsVolume;
        // Bit 7 says whether the panning applies at all, and the low bits are stored either way. A
        // set bit means used here, the reverse of the instrument header.
        s.usesDefaultPanning = (h.defaultPan & 0x80) != 0;
        s.defaultPanning = clampTo(h.defaultPan & 0x7Fu, 64);
        s.panning = scaleVolume64(s.defaultPanning);
        if (s.usesDefaultPanning) s.defaultFlags |= kSampleSetsPanning;
        s.c5Speed = h.c5Speed;
        // Note n + 1 of the file plays at the rate of note n: a C-5 at C5Speed.
        setSampleC4Speed(s, h.c5Speed ? h.c5Speed : 8363);
        // Twelve semitones are one octave, which moves the given rate from C-4 to C-5. It adjusts
        // what setSampleC4Speed has worked out, so the order of the two lines matters.
        s.relativeNote = static_cast<int8_t>(s.relativeNote - 12);
        s.autoVibratoSpeed = clampTo(h.vibratoSpeed, 64);
        s.autoVibratoDepth = clampTo(h.vibratoDepth, 64);
        s.autoVibratoSweep = h.vibratoRate;
        // An unknown waveform number plays as a sine.
        s.autoVibratoWaveform = h.vibratoWaveform <= kWaveRandom ? h.vibratoWaveform : kWaveSine;

        // The name, volumes and tuning above are kept for a sample without data, but its length
        // and loops are not taken over.
        if (!(h.flags & kItSampleHasData) || h.length == 0) return kOk;
        s.length = h.length;
        const bool sixteen = (h.flags & kItSample16Bit) != 0;
        // Assigned before the loop bits are added, since an assignment after them would wipe them
        // out.
        if (sixteen) s.type = kSample16Bit;
        if (h.flags & kItSampleLoop) {
            s.type |= (h.flags & kItSamplePingPong) ? kSampleLoopPingPong : kSampleLoopForward;
            s.loopStart = h.loopBegin;
            s.loopLength = loopLengthFromEnd(h.loopBegin, h.loopEnd);
        }
        // The sustain loop has its own mode and range, so a sample can have both loops. It is
        // clamped separately below.
        if (h.flags & kItSampleSustainLoop) {
            s.sustainMode = (h.flags & kItSampleSustainPingPong) ? kSampleLoopPingPong : kSampleLoopForward;
            s.sustainStart = h.sustainBegin;
            s.sustainLength = loopLengthFromEnd(h.sustainBegin, h.sustainEnd);
        }

        // Stereo samples keep their left side: the first half of planar frames, or the
        // first of two compressed block chains.
        ByteReader data = at(h.dataPointer);
        if (h.flags & kItSampleCompressed) {
            // The start is capped at the file size because a subspan beyond the end is undefined.
            // A pointer past the end thus gives an empty chain, which readCompressed reports as a
            // sample without data.
            ErrorCode r = readCompressed(s, data.bytes().subspan(std::min<size_t>(h.dataPointer, bytes_.size())),
                                         ItCompression{sixteen, (h.convert & kItConvertDelta) != 0}, k, h.dataPointer);
            if (r != kOk) return r;
        } else {
            const unsigned mode = sixteen ? kDecode16Bit : 0;
            if (ErrorCode r = quorvia::readSampleData(m_, data, s, mode); r != kOk) return r;
            // Unsigned frames: the top bit flipped (0x80 and 0x8000 are silence).
            if (!(h.convert & kItConvertSigned) && s.data) {
                // Flipping the top bit moves unsigned values around zero: 0x80 becomes 0, 0xFF
                // becomes 127 and 0x00 becomes -128. It uses s.length as it stands after the read,
                // not the header's length.
                for (uint32_t f = 0; f < s.length; ++f) {
                    if (sixteen)
                        s.data16()[f] = static_cast<int16_t>(s.data16()[f] ^ INT16_MIN);
                    else
                        s.data8()[f] = static_cast<int8_t>(s.data8()[f] ^ INT8_MIN);
                }
            }
        }
        // Both loops are clamped last, because reading the data may have shortened the sample
        // below the length in its header.
        clampLoopToSample(s);
        clampSustainLoop(s);
        return kOk;
    }

    // A chain that delivers fewer frames than the header gives: the file ends inside it,
    // or a block is damaged; the sample keeps the frames before.
    ErrorCode readCompressed(Sample& s, std::span<const uint8_t> chain, ItCompression kind, unsigned k,
                             uint64_t start) {
        // Kept because the next line replaces s.length with the number of frames the chain can
        // really deliver. The warning compares the two.
        const uint32_t wanted = s.length;
        s.length = static_cast<uint32_t>(itCompressedFrames(chain, kind, s.length));
        size_t used = 0;
        // Tells a file that ends too early from a damaged block: the chain is cut when the wanted
        // frames would need more bytes than are left.
        const bool cut = itCompressedChainBytes(chain, kind, wanted) > chain.size();
        if (s.length > 0) {
            // The cast to size_t comes before the sum and product, so a huge frame count does not
            // wrap in 32 bits. 100 frames of 16 bits take (100 + 8) * 2 = 216 bytes.
            const size_t frameBytes = kind.sixteenBit ? 2 : 1;
            // Room for the guard frames behind the end, as for stored samples.
            s.data = m_.allocSampleData((static_cast<size_t>(s.length) + 8) * frameBytes);
            if (!s.data) return kErrOutOfMemory;
            // Counts the bytes decoded, so start + used below is the file position of the block
            // that could not be read. It stays 0 if no frame was decoded, which points at the
            // first block.
            used = decodeItCompressed(chain, kind, s.data, s.length);
        } else {
            // Nothing was decoded, so the loop is removed while the 16-bit flag stays. The sustain
            // loop is switched off afterwards by clampSustainLoop, as its start cannot lie below a
            // length of 0.
            s.type = static_cast<uint8_t>(s.type & ~kSampleLoopMask);
            s.loopStart = s.loopLength = 0;
        }
        // Lost frames lead to a warning, not a refusal. The tests run from the most specific
        // cause: no data at all, then a cut chain, and what remains is damage inside the chain.
        if (s.length < wanted || cut) {
            const std::string name = "sample " + std::to_string(k + 1);
            const std::string held = std::to_string(s.length) + " of " + std::to_string(wanted) + " frames";
            if (chain.empty())
                m_.loadWarnings.push_back(name + " has no data: the file ends before it");
            else if (cut)
                m_.loadWarnings.push_back(name + " is cut short: its compressed data holds " + held);
            else
                m_.loadWarnings.push_back(name + ": the compressed block at byte " + std::to_string(start + used) +
                                          " is damaged; " + held + " are kept");
        }
        return kOk;
    }

    // Switches off a sustain loop that starts outside the sample or is empty, and shortens one
    // that runs past the end. With 100 frames, a loop of 50 from frame 80 is cut to 20.
    static void clampSustainLoop(Sample& s) {
        if (s.sustainMode == kSampleLoopNone) return;
        if (s.sustainStart >= s.length || s.sustainLength == 0) {
            s.sustainMode = kSampleLoopNone;
            s.sustainStart = s.sustainLength = 0;
            return;
        }
        // The start is known to be below the length here, so the subtraction cannot wrap below
        // zero.
        s.sustainLength = std::min(s.sustainLength, s.length - s.sustainStart);
    }

    // The keyboard's (note, sample) pairs; a note outside the keyboard plays the key's own
    // note, a sample beyond the song's samples plays silence.
    void readKeyboard(Instrument& ins, const uint8_t* pairs) {
        // Marks the samples already counted, so ins.numSamples is the number of different samples
        // on the keyboard, not the number of keys that have one.
        std::array<bool, kMaxSamples> used{};
        ins.numSamples = 0;
        for (unsigned key = 0; key < kNotesPerInstrument; ++key) {
            KeyboardSlot& slot = ins.keyboard[key];
            // Key 60 has its pair at bytes 120 and 121. The loop fits the 240-byte table as long
            // as kNotesPerInstrument is at most 120.
            const uint8_t note = pairs[2 * key];
            const uint8_t sample = pairs[2 * key + 1];
            slot.note = static_cast<uint8_t>(note < 120 ? note + 1 : key + 1);
            // slot.sample counts from 1, with 0 for silence, and missingSample records that the
            // file named a sample the song lacks. With 3 samples, number 3 is kept, while 4
            // becomes 0 and is marked missing.
            slot.sample = sample <= m_.numSamples ? sample : 0;
            slot.missingSample = sample > m_.numSamples;
            // This table counts from 0 and also holds 0 for a silent key, so it cannot tell
            // silence from the first sample; slot.sample can.
            ins.noteToSample[key] = static_cast<uint8_t>(slot.sample ? slot.sample - 1 : 0);
            if (slot.sample && !used[slot.sample - 1]) {
                used[slot.sample - 1] = true;
                ++ins.numSamples;
            }
        }
    }

    // One envelope; node numbers outside the nodes switch their loop off, ticks that run
    // backwards are held at the tick before.
    static void convertEnvelope(NodeEnvelope& e, const ItEnvelopeRecord& r, int lowest, int highest, uint8_t flagMask) {
        // The mask drops flag bits that this kind of envelope does not use.
        e.flags = r.flags & flagMask;
        e.numPoints = std::min<uint8_t>(r.numPoints, kMaxNodeEnvelopePoints);
        uint16_t tick = 0;
        for (int k = 0; k < e.numPoints; ++k) {
            // A running maximum keeps the ticks in order: 0, 10, 5, 20 become 0, 10, 10, 20.
            tick = std::max(tick, r.ticks[k]);
            e.nodes[k].tick = tick;
            e.nodes[k].value = static_cast<int8_t>(std::clamp<int>(r.values[k], lowest, highest));
        }
        // An envelope without nodes has nothing to play, so it is switched off before the loop
        // checks.
        if (e.numPoints == 0) {
            e.flags = static_cast<uint8_t>(e.flags & ~kNodeEnvelopeOn);
            return;
        }
        // Tested against the capped node count. With 4 nodes, a loop from 1 to 3 or from 2 to 2
        // stays, while 1 to 4 loses its loop flag and its node numbers are not stored.
        if (r.loopStart > r.loopEnd || r.loopEnd >= e.numPoints) {
            e.flags = static_cast<uint8_t>(e.flags & ~kNodeEnvelopeLoop);
        } else {
            e.loopStart = r.loopStart;
            e.loopEnd = r.loopEnd;
        }
        // Same rule as for the loop above, decided independently: one can be dropped while the
        // other stays.
        if (r.sustainStart > r.sustainEnd || r.sustainEnd >= e.numPoints) {
            e.flags = static_cast<uint8_t>(e.flags & ~kNodeEnvelopeSustainLoop);
        } else {
            e.sustainStart = r.sustainStart;
            e.sustainEnd = r.sustainEnd;
        }
    }

    // Fills instrument slot k from either layout. An offset of 0 leaves the slot untouched, and an
    // incomplete header refuses the file. Samples must have been counted before, for readKeyboard.
    ErrorCode readInstrument(unsigned k, uint32_t offset, bool oldFormat) {
        if (offset == 0) return kOk;
        // One size check serves both layouts, which is valid just as long as this holds.
        static_assert(ItOldInstrumentHeader::kSize == ItInstrumentHeader::kSize);
        if (ErrorCode r = needPart(offset, ItInstrumentHeader::kSize, "instrument " + std::to_string(k + 1) + "'s header");
            r != kOk)
            return r;
        ByteReader in = at(offset);
        Instrument& ins = m_.instruments[k];
        if (oldFormat) {
            ItOldInstrumentHeader h;
            readHeader(h, in);
            std::memcpy(ins.name, h.name, sizeof h.name);
            readKeyboard(ins, h.keyboard);
            ins.newNoteAction = clampTo(h.newNoteAction, kNewNoteFade);
            // The old layout has a single switch in place of a check type and an action. A value
            // of 1 becomes a note check that cuts; any other leaves both fields alone.
            if (h.duplicateNoteCheck == 1) {
                ins.duplicateCheckType = kDuplicateCheckNote;
                ins.duplicateCheckAction = kDuplicateActionCut;
            }
            // Capped first and then doubled: 64 becomes 128, and 200 is taken as 128 and becomes
            // 256.
            ins.fadeout = static_cast<uint16_t>(std::min<unsigned>(h.fadeout, 128) * 2);
            // The same value the new layout yields for a stored centre of 60, since the model
            // counts notes from 1.
            ins.pitchPanCentre = 61;
            // The old envelope is rebuilt as a new-format record so that convertEnvelope applies
            // the same checks to both. Zero initialisation makes numPoints start at 0, which the
            // loop below relies on.
            ItEnvelopeRecord r{};
            r.flags = h.flags & 0x07;
            // The count is tested before the node is read, so 25 nodes without an end marker stop
            // at the end of the 50-byte table.
            while (r.numPoints < kMaxNodeEnvelopePoints && h.nodes[2 * r.numPoints] != 0xFF) {
                r.ticks[r.numPoints] = h.nodes[2 * r.numPoints];
                // Capped before the cast to a signed byte. Otherwise 200 would turn into -56, and
                // convertEnvelope would raise that to 0 instead of lowering it to 64.
                r.values[r.numPoints] = static_cast<int8_t>(std::min<uint8_t>(h.nodes[2 * r.numPoints + 1], 64));
                ++r.numPoints;
            }
            r.loopStart = h.loopStart;
            r.loopEnd = h.loopEnd;
            r.sustainStart = h.sustainStart;
            r.sustainEnd = h.sustainEnd;
            convertEnvelope(ins.volumeEnvelope, r, 0, 64, 0x07);
            return kOk;
        }
        ItInstrumentHeader h;
        readHeader(h, in);
        std::memcpy(ins.name, h.name, sizeof h.name);
        readKeyboard(ins, h.keyboard);
        ins.newNoteAction = clampTo(h.newNoteAction, kNewNoteFade);
        ins.duplicateCheckType = clampTo(h.duplicateCheckType, kDuplicateCheckInstrument);
        ins.duplicateCheckAction = clampTo(h.duplicateCheckAction, kDuplicateActionFade);
        ins.fadeout = h.fadeout;
        ins.pitchPanSeparation = static_cast<int8_t>(std::clamp<int>(h.pitchPanSeparation, -32, 32));
        // Held to the last note, 119, and moved to the model's numbering, so the result lies
        // between 1 and 120.
        ins.pitchPanCentre = static_cast<uint8_t>(std::min<unsigned>(h.pitchPanCentre, 119) + 1);
        ins.globalVolume = clampTo(h.globalVolume, 128);
        // A set bit 7 means the panning is not used, the opposite of the sample header and of the
        // two filter fields below.
        ins.usesDefaultPanning = !(h.defaultPan & 0x80);
        ins.defaultPanning = clampTo(h.defaultPan & 0x7Fu, 64);
        ins.randomVolume = clampTo(h.randomVolume, 100);
        ins.randomPanning = clampTo(h.randomPanning, 64);
        ins.usesFilterCutoff = (h.filterCutoff & 0x80) != 0;
        ins.filterCutoff = h.filterCutoff & 0x7F;
        ins.usesFilterResonance = (h.filterResonance & 0x80) != 0;
        ins.filterResonance = h.filterResonance & 0x7F;
        // Volume nodes run from 0 to 64, panning and pitch nodes from -32 to 32. The pitch
        // envelope alone also keeps bit 7 of its flags.
        convertEnvelope(ins.volumeEnvelope, h.envelopes[0], 0, 64, 0x0F);
        convertEnvelope(ins.panningEnvelope, h.envelopes[1], -32, 32, 0x0F);
        convertEnvelope(ins.pitchEnvelope, h.envelopes[2], -32, 32, 0x8F);
        return kOk;
    }

    // Sample mode: instrument k plays sample k on every note.
    void sampleInstrument(unsigned k) {
        // Needs the samples to be read already, because it takes the name from sample k. Each key
        // plays its own note: with k = 4, key 60 gets note 61 and sample 5.
        Instrument& ins = m_.instruments[k];
        std::memcpy(ins.name, m_.samples[k].name, sizeof ins.name);
        mapInstrumentToSample(ins, k);
        for (unsigned key = 0; key < kNotesPerInstrument; ++key)
            ins.keyboard[key] = {static_cast<uint8_t>(key + 1), static_cast<uint8_t>(k + 1)};
    }

    // One packed pattern: per channel a mask of the items present and the last value of each
    // item, both kept from row to row. An offset of 0 is an empty 64-row pattern, which the
    // end of loading provides.
    ErrorCode readPattern(unsigned index, uint32_t offset, unsigned& channels) {
        if (offset == 0) return kOk;
        const std::string name = "pattern " + std::to_string(index);
        if (ErrorCode r = needPart(offset, ItPatternHeader::kSize, name + "'s header"); r != kOk) return r;
        ByteReader in = at(offset);
        ItPatternHeader header;
        readHeader(header, in);
        const uint16_t rows = header.rows;
        // Checked before the grid is allocated. A pattern without rows is refused here, while a
        // missing pattern is expressed by an offset of 0.
        if (rows == 0 || rows > kItMaxRows)
            return why_.refuse(name + " has " + std::to_string(rows) + " rows: 1 to " + std::to_string(kItMaxRows) +
                               " can be played");
        // A pattern whose stated length runs past the end refuses the whole file, unlike sample
        // data, which may be cut short.
        if (header.length > in.remaining())
            return why_.refuse(name + " says " + std::to_string(header.length) + " bytes, " +
                               std::to_string(in.remaining()) + " are left");
        // Limits unpacking to this pattern's bytes, so faulty data cannot run on into the part
        // behind it.
        ByteReader packed = in.sub(header.length);

        struct Entry {
            // An empty volume is 255, because 0 is a real volume; the other fields use 0 for
            // empty.
            uint8_t note = 0, instrument = 0, volume = 255, command = 0, operand = 0;
        };
        // As wide as the model allows, since the highest channel is not known until everything is
        // unpacked.
        std::vector<Entry> grid(static_cast<size_t>(rows) * kMaxChannels);
        std::array<uint8_t, kMaxChannels> masks{};
        std::array<Entry, kMaxChannels> last{};
        unsigned row = 0, highest = 0;
        // Ends after the last row even if packed bytes are left over. Data that stops early leaves
        // the remaining rows empty.
        while (row < rows) {
            const uint8_t marker = packed.u8();
            // Has to come before the test for 0: a read past the end also gives 0 and would pass
            // for an end of row.
            if (packed.ranShort()) break;
            if (marker == 0) {
                ++row;
                continue;
            }
            // Channels are stored from 1, and masking with 63 also removes bit 7: marker 0x85 is
            // channel 4, with a new mask byte following.
            const unsigned channel = (marker - 1u) & 63u;
            // Without bit 7 the channel's previous mask applies again, which is why the masks
            // outlive the row.
            if (marker & 0x80) masks[channel] = packed.u8();
            const uint8_t mask = masks[channel];
            Entry& e = grid[static_cast<size_t>(row) * kMaxChannels + channel];
            Entry& memory = last[channel];
            // The low four mask bits announce new values in the data, in this fixed order. They go
            // into the channel's memory first, and the cell is filled from there.
            if (mask & 0x01) memory.note = packed.u8();
            if (mask & 0x02) memory.instrument = packed.u8();
            if (mask & 0x04) memory.volume = packed.u8();
            if (mask & 0x08) {
                memory.command = packed.u8();
                memory.operand = packed.u8();
            }
            // Stands before any write to the grid, so an incomplete entry leaves its cell empty
            // rather than half filled.
            if (packed.ranShort()) break;  // an entry the data does not hold completely
            // Each item has two bits: the low one for a value just read, the high one to repeat
            // the remembered value. Mask 0x21 thus takes a new note and the last instrument.
            if (mask & 0x11) e.note = convertNote(memory.note);
            if (mask & 0x22) e.instrument = memory.instrument;
            if (mask & 0x44) e.volume = memory.volume;
            if (mask & 0x88) {
                e.command = memory.command;
                e.operand = memory.operand;
            }
            // An entry with an empty mask stores nothing and so does not widen the pattern.
            if (mask) highest = std::max(highest, channel);
        }

        // Entries on channels 0 and 5 give a width of 6, and a pattern without entries still gets
        // one channel. The song takes the widest, so a pattern may have fewer channels than the
        // song.
        const unsigned width = highest + 1;
        channels = std::max(channels, width);
        if (!m_.allocPatternData(index, rows, width, kItEffectSlots)) return kErrOutOfMemory;
        const Pattern& pat = m_.patterns[index];
        for (unsigned r = 0; r < rows; ++r) {
            for (unsigned c = 0; c < width; ++c) {
                // The grid keeps its full row stride of kMaxChannels, although just the first
                // width columns are copied.
                const Entry& e = grid[static_cast<size_t>(r) * kMaxChannels + c];
                uint8_t* cell = pat.cell(r, c);
                cell[kCellNote] = e.note;
                cell[kCellInstrument] = e.instrument;
                convertVolumeColumn(e.volume, cell[cellEffectOffset(0)], cell[cellOperandOffset(0)]);
                convertEffect(e.command, e.operand, cell[cellEffectOffset(1)], cell[cellOperandOffset(1)]);
            }
        }
        return kOk;
    }

    Module& m_;
    // A view of the whole file that the reader does not own. at() starts from it, so offsets count
    // from the file's first byte.
    std::span<const uint8_t> bytes_;
    ByteReader in_;
    LoadReason& why_;
};

}  // namespace

// Builds a new ItReader for each call, so nothing carries over between files. A refusal leaves its
// text in the reason that runLoader passes in.
LoadResult loadIt(Module& module, std::span<const uint8_t> bytes) {
    return runLoader(module, [&](LoadReason& why) {
        ItReader reader(module, bytes, why);
        return reader.load();
    });
}

}  // namespace quorvia
