// Old MASI modules ("PSM" and 0xFE): the whole file is read into memory and addressed by
// the absolute offsets of its header; packed patterns with their own row and channel
// counts, decimal command numbers and 8-bit delta sample data.
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "module/file_stream.h"
#include "module/loaders/loader_util.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "module/sample_data.h"

namespace quorvia {
namespace {

constexpr size_t kHeaderSize = 98;
constexpr size_t kSampleHeaderSize = 64;
constexpr size_t kPatternHeaderSize = 4;
constexpr unsigned kWorkRows = 256;
constexpr unsigned kNoteOffset = 24;
constexpr uint8_t kStoredNoteCut = 254;

constexpr uint32_t kFinetuneFactors[16] = {8363, 8413, 8463, 8529, 8581, 8651, 8723, 8757,
                                           7895, 7941, 7985, 8046, 8107, 8169, 8232, 8280};

// The file held in memory; every access goes through inside() first.
struct Image {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    bool inside(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
    const uint8_t* at(size_t offset) const { return bytes.get() + offset; }
};

void setSlot(uint8_t* cell, unsigned slot, uint8_t code, unsigned operand) {
    cell[cellEffectOffset(slot)] = code;
    cell[cellOperandOffset(slot)] = static_cast<uint8_t>(operand & 0xFF);
}

// The format's decimal command numbers; combined commands use a second slot.
void convertEffect(unsigned e, unsigned x, uint8_t* cell) {
    switch (e) {
        case 1: setSlot(cell, 1, fx::FineVolumeUp, x); break;
        case 2: setSlot(cell, 1, fx::VolumeSlideUpFine, x * 4); break;
        case 3: setSlot(cell, 1, fx::FineVolumeDown, x); break;
        case 4: setSlot(cell, 1, fx::VolumeSlideDownFine, x * 4); break;
        case 10: setSlot(cell, 1, fx::FinePortaUp, x); break;
        case 11: setSlot(cell, 1, fx::PortaUp, x); break;
        case 12: setSlot(cell, 1, fx::FinePortaDown, x); break;
        case 13: setSlot(cell, 1, fx::PortaDown, x); break;
        case 14: setSlot(cell, 1, fx::TonePorta, x); break;
        case 15: setSlot(cell, 1, fx::GlissandoControl, x); break;
        case 16:
            setSlot(cell, 1, fx::TonePorta, 0);
            setSlot(cell, 2, fx::VolumeSlideUpFine, x * 4);
            break;
        case 17:
            setSlot(cell, 1, fx::TonePorta, 0);
            setSlot(cell, 2, fx::VolumeSlideDownFine, x * 4);
            break;
        case 20: setSlot(cell, 1, fx::Vibrato, x); break;
        case 21: setSlot(cell, 1, fx::VibratoWaveform, x); break;
        case 22:
            setSlot(cell, 1, fx::Vibrato, 0);
            setSlot(cell, 2, fx::VolumeSlideUpFine, x * 4);
            break;
        case 23:
            setSlot(cell, 1, fx::Vibrato, 0);
            setSlot(cell, 2, fx::VolumeSlideDownFine, x * 4);
            break;
        case 30: setSlot(cell, 1, fx::Tremolo, x); break;
        case 31: setSlot(cell, 1, fx::TremoloWaveform, x); break;
        case 40: setSlot(cell, 1, fx::SampleOffset, x); break;
        case 41: setSlot(cell, 1, fx::MultiRetrigger, x); break;
        case 42: setSlot(cell, 1, fx::NoteCut, x); break;
        case 43: setSlot(cell, 1, fx::NoteDelay, x); break;
        case 50: setSlot(cell, 1, fx::PositionJump, x); break;
        case 51: setSlot(cell, 1, fx::PatternBreak, x); break;
        case 52: setSlot(cell, 1, fx::PatternLoop, x); break;
        case 53: setSlot(cell, 1, fx::PatternDelay, x); break;
        case 60: setSlot(cell, 1, fx::SetSpeed, x); break;
        case 61: setSlot(cell, 1, fx::SetTempo, x); break;
        case 70: setSlot(cell, 1, fx::Arpeggio, x); break;
        case 71: setSlot(cell, 1, fx::SetFinetune, x); break;
        case 72: setSlot(cell, 1, fx::SetPanning, scalePanning4(x)); break;
        default: setSlot(cell, 1, static_cast<uint8_t>(e), x); break;
    }
}

void convertCell(const UnpackedEntry& e, uint8_t* cell) {
    cell[kCellNote] = e.note == kStoredNoteCut ? kNoteCut : shiftedNote(e.note, kNoteOffset);
    cell[kCellInstrument] = e.instrument;
    convertVolumeColumn(e.volume, cell[cellEffectOffset(0)], cell[cellOperandOffset(0)]);
    convertEffect(e.effect, e.operand, cell);
}

// Unpacks one pattern into the work area. Returns false when the data stores fields in a
// row past the 256 the format can address; a last command whose fields the data does not
// hold is dropped. `highest` receives the highest channel stored.
bool unpackPattern(const uint8_t* data, size_t size, UnpackWorkArea& work, unsigned& highest) {
    unsigned row = 0;
    highest = 0;
    size_t i = 0;
    while (i < size) {
        uint8_t command = data[i++];
        if (command == 0) {
            ++row;
            continue;
        }
        unsigned channel = command & 31u;
        size_t fields = 2u * ((command >> 7) & 1u) + ((command >> 6) & 1u) + 2u * ((command >> 5) & 1u);
        if (size - i < fields) break;
        if (!work.contains(row, channel)) return false;
        UnpackedEntry& e = work.at(row, channel);
        if (command & 0x80) {
            e.note = data[i++];
            e.instrument = data[i++];
        }
        if (command & 0x40) e.volume = data[i++];
        if (command & 0x20) {
            e.effect = data[i++];
            e.operand = data[i++];
        }
        highest = std::max(highest, channel);
    }
    return true;
}

ErrorCode load(Module& module, const std::filesystem::path& path) {
    // The image is exactly as large as the file: whatever its header claims, nothing is
    // allocated beyond the file's own size.
    Image image;
    {
        FileStream stream(path);
        image.size = static_cast<size_t>(stream.fileSize());
        if (image.size < kHeaderSize) return kErrLoaderFailed;
        image.bytes.reset(new (std::nothrow) uint8_t[image.size]);
        if (!image.bytes) return kErrOutOfMemory;
        stream.readPadded(image.bytes.get(), image.size);
    }
    const uint8_t* h = image.at(0);
    std::memcpy(module.signature, h, 3);
    std::memcpy(module.title, h + 4, 20);
    module.initialSpeed = h[67];
    module.initialTempo = h[68];
    module.initialGlobalVolume = 255;
    module.songLength = h[72];
    const unsigned numPatterns = h[74];
    const unsigned numSamples = h[76];
    module.numPatterns = static_cast<uint16_t>(numPatterns);
    module.numSamples = static_cast<uint16_t>(numSamples);
    const uint32_t orderOffset = readLE32(h + 82);
    const uint32_t patternOffset = readLE32(h + 90);
    const uint32_t sampleOffset = readLE32(h + 94);

    if (!image.inside(orderOffset, module.songLength)) return kErrLoaderFailed;
    std::memcpy(module.orders, image.at(orderOffset), module.songLength);

    if (!image.inside(sampleOffset, uint64_t{numSamples} * kSampleHeaderSize)) return kErrLoaderFailed;
    std::vector<uint32_t> dataOffsets(numSamples, 0);
    std::vector<bool> present(numSamples, false);
    unsigned highestInstrument = 0;
    for (unsigned i = 0; i < numSamples; ++i) {
        const uint8_t* sh = image.at(sampleOffset + i * kSampleHeaderSize);
        auto length = static_cast<int32_t>(readLE32(sh + 48));
        if (length < 1) continue;  // an unused header: its sample stays empty
        unsigned instrumentNumber = sh[45];
        if (instrumentNumber == 0) return kErrLoaderFailed;  // 1-based
        unsigned f = instrumentNumber - 1;
        highestInstrument = std::max(highestInstrument, f);
        dataOffsets[i] = readLE32(sh + 37);
        if (!image.inside(dataOffsets[i], static_cast<uint32_t>(length))) return kErrLoaderFailed;
        present[i] = true;

        Sample& s = module.samples[i];
        std::memcpy(s.name, sh, 12);
        s.length = static_cast<uint32_t>(length);
        s.loopStart = readLE32(sh + 52);
        uint32_t loopEnd = readLE32(sh + 56);
        s.loopLength = loopLengthFromEnd(s.loopStart, loopEnd);
        s.volume = scaleVolume64(sh[61]);
        s.defaultFlags = kSampleSetsVolume;
        if (loopEnd >= 1 && (sh[47] & 0x80)) {
            s.type = kSampleLoopForward;
            clampLoopToSample(s);
        }
        uint32_t rate = readLE16(sh + 62);
        setSampleC4Speed(s, rate * kFinetuneFactors[sh[60] & 0x0F] / 8363);

        Instrument& ins = module.instruments[f];
        std::memcpy(ins.name, sh + 13, 22);
        mapInstrumentToSample(ins, i);
    }
    module.numInstruments = static_cast<uint16_t>(highestInstrument + 1);

    UnpackWorkArea work(kWorkRows);
    uint64_t offset = patternOffset;
    for (unsigned p = 0; p < numPatterns; ++p) {
        if (!image.inside(offset, kPatternHeaderSize)) return kErrLoaderFailed;
        const uint8_t* ph = image.at(static_cast<size_t>(offset));
        unsigned size = readLE16(ph);
        unsigned rows = ph[2];
        unsigned channelByte = ph[3];
        if (size < kPatternHeaderSize || !image.inside(offset, size)) return kErrLoaderFailed;
        offset += size;

        work.reset(UnpackedEntry{0, 0, 255, 0, 0});
        unsigned highest = 0;
        if (!unpackPattern(ph + kPatternHeaderSize, size - kPatternHeaderSize, work, highest))
            return kErrLoaderFailed;
        unsigned channels = std::min(highest + 1, channelByte);
        module.numChannels = std::max<uint16_t>(module.numChannels, static_cast<uint16_t>(channels));
        // A pattern without rows or channels holds nothing to play; an order naming it
        // gets an empty pattern when loading finishes.
        if (rows == 0 || channels == 0) continue;
        if (!module.allocPatternData(p, rows, channels, 3)) return kErrOutOfMemory;
        const Pattern& pattern = module.patterns[p];
        for (unsigned row = 0; row < rows; ++row)
            for (unsigned c = 0; c < channels; ++c) convertCell(work.at(row, c), pattern.cell(row, c));
    }

    for (unsigned i = 0; i < numSamples; ++i) {
        if (!present[i]) continue;
        Sample& s = module.samples[i];
        s.data = module.allocSampleData(s.length + 8);
        if (!s.data) return kErrOutOfMemory;
        auto* out = static_cast<uint8_t*>(s.data);
        const uint8_t* in = image.at(dataOffsets[i]);
        uint8_t sum = 0;
        for (uint32_t n = 0; n < s.length; ++n) {
            sum = static_cast<uint8_t>(sum + in[n]);
            out[n] = sum;
        }
    }
    image.bytes.reset();

    module.setDefaultPanning();
    module.setTrackerName("Epic Megagames MASI <old>");
    return module.finishLoading();
}

}  // namespace

ErrorCode loadPsmOld(Module& module, const std::filesystem::path& path) {
    return runLoader(module, [&] { return load(module, path); });
}

}  // namespace quorvia
