// The in-memory song that every loader fills and the replay engine plays.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "module/error_code.h"
#include "module/text_encoding.h"

namespace quorvia {

struct FormatRow;

inline constexpr int kMaxOrders = 256;
inline constexpr int kMaxPatterns = 256;
inline constexpr int kMaxInstruments = 256;
inline constexpr int kMaxSamples = 256;
inline constexpr int kMaxSampleBlocks = 256;
// Pattern channels the model and the engine hold: Impulse Tracker's 64. The formats before
// it stop at 32, and their loaders keep that limit.
inline constexpr int kMaxChannels = 64;
inline constexpr int kMaxClassicChannels = 32;
inline constexpr int kMaxEffectSlots = 4;
inline constexpr int kMaxEnvelopePoints = 256;
inline constexpr uint8_t kOrderSkipMarker = 254;
// Ends a song inside the order list, for the formats that mark it so (S3M, IT). The
// model keeps only the orders behind the first one: the first song is `songLength` orders
// long and its end marker, if any, stays at orders[songLength].
inline constexpr uint8_t kOrderEndMarker = 255;
inline constexpr int kNotesPerInstrument = 120;

// Sample type bits.
inline constexpr uint8_t kSampleLoopMask = 0x03;
inline constexpr uint8_t kSampleLoopNone = 0;
inline constexpr uint8_t kSampleLoopForward = 1;
inline constexpr uint8_t kSampleLoopPingPong = 2;
inline constexpr uint8_t kSampleLoopPingPongBackwards = 3;
inline constexpr uint8_t kSample16Bit = 0x10;

// Sample defaultFlags bits.
inline constexpr uint8_t kSampleSetsVolume = 0x01;
inline constexpr uint8_t kSampleSetsPanning = 0x02;

// Envelope type bits.
inline constexpr uint8_t kEnvelopeOn = 0x01;
inline constexpr uint8_t kEnvelopeSustain = 0x02;
inline constexpr uint8_t kEnvelopeLoop = 0x04;

// Module flags bits.
inline constexpr uint16_t kModuleLinearFrequencies = 0x01;
// The song plays by Impulse Tracker's rules: its cells, instruments, samples and channels
// carry the fields marked "Impulse Tracker" below, and its effect codes mean what
// pattern_cell.h says for Impulse Tracker songs.
inline constexpr uint16_t kModuleImpulseRules = 0x02;
inline constexpr uint16_t kModuleInstrumentMode = 0x04;  // notes go through instruments
inline constexpr uint16_t kModuleOldEffects = 0x08;
inline constexpr uint16_t kModuleCompatibleGxx = 0x10;
inline constexpr uint16_t kModuleMono = 0x20;  // every voice at the centre

// Module::fastVolumeSlides: the song's own flag (or its tracker version) asks for volume
// slides on the first tick of each row.
inline constexpr uint16_t kFastVolumeSlidesByFile = 0x02;

// Impulse Tracker envelope flag bits (NodeEnvelope::flags).
inline constexpr uint8_t kNodeEnvelopeOn = 0x01;
inline constexpr uint8_t kNodeEnvelopeLoop = 0x02;
inline constexpr uint8_t kNodeEnvelopeSustainLoop = 0x04;
inline constexpr uint8_t kNodeEnvelopeCarry = 0x08;
inline constexpr uint8_t kNodeEnvelopeFilter = 0x80;  // pitch envelope drives the filter
inline constexpr int kMaxNodeEnvelopePoints = 25;

// ChannelSetting::flags bits.
inline constexpr uint8_t kChannelSurround = 0x01;
inline constexpr uint8_t kChannelMuted = 0x02;  // plays no notes but runs its effects

// Instrument new-note actions, duplicate check types and duplicate check actions.
inline constexpr uint8_t kNewNoteCut = 0;
inline constexpr uint8_t kNewNoteContinue = 1;
inline constexpr uint8_t kNewNoteOff = 2;
inline constexpr uint8_t kNewNoteFade = 3;
inline constexpr uint8_t kDuplicateCheckOff = 0;
inline constexpr uint8_t kDuplicateCheckNote = 1;
inline constexpr uint8_t kDuplicateCheckSample = 2;
inline constexpr uint8_t kDuplicateCheckInstrument = 3;
inline constexpr uint8_t kDuplicateActionCut = 0;
inline constexpr uint8_t kDuplicateActionOff = 1;
inline constexpr uint8_t kDuplicateActionFade = 2;

// Sample auto-vibrato waveforms of Impulse Tracker songs (Sample::autoVibratoWaveform).
inline constexpr uint8_t kWaveSine = 0;
inline constexpr uint8_t kWaveRampDown = 1;
inline constexpr uint8_t kWaveSquare = 2;
inline constexpr uint8_t kWaveRandom = 3;

struct EnvelopePoint {
    uint16_t x = 0;  // tick position from the note start
    int16_t y = 0;   // 0..256 (volume) or 0..256 with 128 as centre (panning, pitch)
};

struct Envelope {
    EnvelopePoint points[kMaxEnvelopePoints];
    uint8_t numPoints = 0;
    uint8_t sustainPoint = 0;
    uint8_t loopStart = 0;
    uint8_t loopEnd = 0;
    uint8_t type = 0;
};

// An Impulse Tracker envelope: nodes at absolute ticks (the first at tick 0), a loop and a
// sustain loop between node numbers (both ends inclusive). Values: volume 0..64, panning
// and pitch -32..+32 (the pitch envelope is a filter envelope when kNodeEnvelopeFilter is
// set). The loader keeps every node number below numPoints and the ticks non-decreasing.
struct NodeEnvelope {
    struct Node {
        uint16_t tick = 0;
        int8_t value = 0;
    };
    Node nodes[kMaxNodeEnvelopePoints] = {};
    uint8_t flags = 0;  // kNodeEnvelope... bits
    uint8_t numPoints = 0;
    uint8_t loopStart = 0;
    uint8_t loopEnd = 0;
    uint8_t sustainStart = 0;
    uint8_t sustainEnd = 0;

    bool isOn() const { return (flags & kNodeEnvelopeOn) != 0 && numPoints > 0; }
};

// One slot of an instrument's keyboard: the note that plays and its sample.
struct KeyboardSlot {
    uint8_t note = 0;    // model note 1..120; 0 in a slot the file left empty
    uint8_t sample = 0;  // 1-based sample number; 0: the slot plays nothing
    // The file named a sample beyond the song's (sample is then 0): the key plays that
    // missing sample, silence, where an empty slot (sample 0 in the file) does nothing.
    bool missingSample = false;
};

struct Instrument {
    char name[32] = {};
    uint16_t numSamples = 0;  // 0: a note with this instrument starts no voice
    uint8_t noteToSample[kNotesPerInstrument] = {};  // absolute sample index for notes 1..120

    // ---- Impulse Tracker (kModuleImpulseRules) ----
    KeyboardSlot keyboard[kNotesPerInstrument] = {};  // for notes 1..120
    uint8_t newNoteAction = kNewNoteCut;
    uint8_t duplicateCheckType = kDuplicateCheckOff;
    uint8_t duplicateCheckAction = kDuplicateActionCut;
    uint16_t fadeout = 0;               // taken from a 1024 counter each tick while fading
    int8_t pitchPanSeparation = 0;      // -32..+32
    uint8_t pitchPanCentre = 61;        // model note (61 = C-5)
    uint8_t globalVolume = 128;         // 0..128
    uint8_t defaultPanning = 32;        // 0..64, used when usesDefaultPanning
    bool usesDefaultPanning = false;
    uint8_t randomVolume = 0;           // volume swing in percent, 0..100
    uint8_t randomPanning = 0;          // panning swing 0..64
    uint8_t filterCutoff = 0;           // 0..127, used when usesFilterCutoff
    uint8_t filterResonance = 0;        // 0..127, used when usesFilterResonance
    bool usesFilterCutoff = false;
    bool usesFilterResonance = false;
    NodeEnvelope volumeEnvelope;
    NodeEnvelope panningEnvelope;
    NodeEnvelope pitchEnvelope;
};

// The frames a mixer may read around a played position: kSampleGuardFrames frames before
// a sample's first frame and after its last are always readable (every block of sample
// memory has kSampleGuardBytes of room before and after it). Before the start they are
// silence; after the end, fixupSampleLoops writes the first one or two (the frames a
// forward loop goes on with, or the last frame again) and the rest are silence. Where a
// loop makes the frames around its ends differ from those stored, the mixer makes them.
inline constexpr uint32_t kSampleGuardFrames = 32;
inline constexpr size_t kSampleGuardBytes = kSampleGuardFrames * 2;

struct Sample {
    uint32_t length = 0;  // frames
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;
    uint8_t defaultFlags = 0;
    uint8_t volume = 0;  // 0..255
    int8_t finetune = 0;  // 1/128 semitone
    uint8_t type = 0;     // loop mode in bits 0-1, kSample16Bit
    uint8_t panning = 0;  // 0..255
    int8_t relativeNote = 0;
    uint16_t volumeEnvelope = 0;  // 1-based, 0 = none
    uint16_t panningEnvelope = 0;
    uint16_t pitchEnvelope = 0;
    uint8_t vibratoType = 0;
    uint8_t vibratoSweep = 0;
    uint8_t vibratoDepth = 0;
    uint8_t vibratoRate = 0;
    uint16_t fadeout = 0;
    char name[33] = {};

    // ---- Impulse Tracker (kModuleImpulseRules) ----
    // The frames of these songs are kept exactly as decoded: a forward loop that ends
    // before the sample end gets no guard frames written over the frames after it.
    // Hz of C-5 (model note 61); finetune and relativeNote (at the engine's reference note
    // 49) are set to give that rate too. 0 as stored.
    uint32_t c5Speed = 0;
    uint8_t globalVolume = 64;   // 0..64
    uint8_t defaultVolume = 64;  // 0..64 (also in volume, scaled)
    uint8_t defaultPanning = 32; // 0..64, used when usesDefaultPanning
    bool usesDefaultPanning = false;
    // The sustain loop, played while the key is held; kSampleLoopNone, Forward or PingPong.
    uint32_t sustainStart = 0;
    uint32_t sustainLength = 0;
    uint8_t sustainMode = kSampleLoopNone;
    uint8_t autoVibratoSpeed = 0;     // 0..64, position step per tick
    uint8_t autoVibratoDepth = 0;     // 0..64
    uint8_t autoVibratoSweep = 0;     // depth growth per tick in 1/256 (0: no auto-vibrato)
    uint8_t autoVibratoWaveform = kWaveSine;

    // The int8_t or int16_t frames, or null for a sample without data. Not owned: it points
    // into one of the module's sample blocks (Module::allocSampleData), which stay put until
    // the module is cleared; the mixer reads the frames through it.
    void* data = nullptr;

    bool is16Bit() const { return (type & kSample16Bit) != 0; }
    uint8_t loopMode() const { return type & kSampleLoopMask; }
    int8_t* data8() const { return static_cast<int8_t*>(data); }
    int16_t* data16() const { return static_cast<int16_t*>(data); }
};

// A channel's state at the start of an Impulse Tracker song.
struct ChannelSetting {
    uint8_t volume = 64;   // 0..64
    uint8_t panning = 32;  // 0..64
    uint8_t flags = 0;     // kChannelSurround, kChannelMuted
};

struct Pattern {
    uint16_t rows = 0;
    uint8_t numEffects = 0;   // 1..4 slots per cell
    uint8_t numChannels = 0;  // channels stored per row
    // rows x numChannels cells, owned by the pattern; null while the pattern has no cells.
    // Only Module::allocPatternData gives a pattern its cells (zero-filled).
    std::unique_ptr<uint8_t[]> data;

    size_t cellSize() const { return 2u + 2u * numEffects; }
    size_t dataSize() const { return static_cast<size_t>(rows) * numChannels * cellSize(); }
    uint8_t* cell(unsigned row, unsigned channel) const {
        return data.get() + (static_cast<size_t>(row) * numChannels + channel) * cellSize();
    }
};

// The module owns all its storage: the fixed tables of instruments, samples and patterns
// are members (nothing to allocate, nothing that can be missing), the pattern cells, the
// sample memory and the envelopes are containers that clear() and the destructor release.
class Module {
public:
    Module() = default;

    // A number no other Module of this run has: tells a song from one made later at the
    // same address, for those that keep a pointer to the song they showed.
    const uint64_t serial = nextSerial();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Releases everything a load produced; the module is then as freshly constructed.
    bool clear();
    uint8_t isLoaded() const { return loaded; }

    // Hands out a zero-filled block of sample memory owned by the module (at least one
    // byte, so that every block has an address of its own), with kSampleGuardBytes of
    // zeros before and after it (see kSampleGuardFrames). The block stays where it is
    // until clear(), however many blocks follow. Null when the allocation fails or all 256
    // blocks are in use; the caller fails with -7.
    void* allocSampleData(size_t bytes);

    // Allocates zeroed cell data for a pattern (freeing what it held) and sets its
    // rows, channels and effect slots. False when the allocation fails.
    bool allocPatternData(unsigned index, unsigned rows, unsigned channels, unsigned effects);

    // Appends one envelope to a list. False when memory runs out; the list is then as it was.
    bool appendVolumeEnvelope(const Envelope& e) { return appendEnvelope(volumeEnvelopes, e); }
    bool appendPanningEnvelope(const Envelope& e) { return appendEnvelope(panningEnvelopes, e); }
    bool appendPitchEnvelope(const Envelope& e) { return appendEnvelope(pitchEnvelopes, e); }

    void setDefaultPanning();
    // Keeps every loop inside its sample data and writes the guard frames that let an
    // interpolating mixer read one frame past a loop end or sample end.
    void fixupSampleLoops();

    // What an order naming a pattern beyond the file's patterns (numPatterns) plays.
    enum class MissingPatterns {
        Skipped,     // nothing: the order becomes a skip marker
        PlayEmpty,   // an empty 64-row pattern, as Fasttracker II plays it
    };

    // The last step of every loader: fixes up loops, deals with orders that name a pattern
    // beyond the file's patterns as `missing` says, gives the other orders that name a
    // pattern without cells an empty 64-row pattern, checks the structural limits the
    // replay engine relies on, and marks the module loaded. Returns 0, -7 or -8.
    ErrorCode finishLoading(MissingPatterns missing = MissingPatterns::Skipped);

    // Whether moving to `order` ends a song: past the stored orders, or onto an end marker
    // behind the first song (inside it, an order 255 names a pattern, as in MOD or XM).
    int storedOrders() const { return orderListLength > songLength ? orderListLength : songLength; }
    bool endsSongAt(int order) const {
        return order >= storedOrders() || order >= kMaxOrders ||
               (order >= songLength && orders[order] == kOrderEndMarker);
    }

    // The part of the order list that holds `order`: the first song's orders
    // [0, songLength) (also for an order outside the list), or a later section between end
    // markers, [first, end).
    struct OrderSection {
        int first = 0;
        int end = 0;
    };
    OrderSection sectionOf(int order) const;

    void getTitle(char* buffer) const;        // 33 bytes
    void getTrackerName(char* buffer) const;  // 33 bytes
    void getSignature(char* buffer) const;    // 16 bytes
    // The texts decoded to UTF-8 from the song's text encoding, without control bytes;
    // empty while nothing is loaded.
    std::string titleText() const;
    std::string trackerNameText() const;
    std::string signatureText() const;
    std::string messageText() const;                       // lines end in '\n'
    std::string instrumentNameText(unsigned index) const;  // 0-based
    std::string sampleNameText(unsigned index) const;

    static void copyName(char* destination, const char* source, size_t length);

    // Sets trackerName from a text (at most 32 characters kept).
    void setTrackerName(const char* text);

    uint8_t loaded = 0;
    // Set by loadModule: the format that read the song (null for a song a loader filled
    // directly) and the code page its texts are in.
    const FormatRow* format = nullptr;
    TextEncoding textEncoding = TextEncoding::Cp437;
    // The sample memory: at most kMaxSampleBlocks blocks, each of the size asked for (at
    // least one byte; the size serves bounds checks). Sample::data points into them; adding
    // a block moves only the outer list, never the bytes of a block.
    std::vector<std::vector<uint8_t>> sampleBlocks;

    // Header fields: zeroed together by the constructor and clear.
    char signature[17] = {};
    char title[33] = {};
    char trackerName[32] = {};
    uint16_t version = 0;
    uint16_t songLength = 0;
    // Orders stored: the first song's `songLength`, then, for a format that ends songs with
    // end markers, the further sections of its list, each after an end marker (the songs a
    // straight play of the first never reaches). Trailing end markers are not kept; a
    // value below songLength (a model built by hand) counts as songLength: read it through
    // storedOrders().
    uint16_t orderListLength = 0;
    uint16_t restartPosition = 0;
    uint16_t numChannels = 0;
    uint16_t numPatterns = 0;
    uint16_t numInstruments = 0;
    uint16_t numSamples = 0;
    uint16_t numVolumeEnvelopes = 0;
    uint16_t numPanningEnvelopes = 0;
    uint16_t numPitchEnvelopes = 0;
    uint16_t flags = 0;
    // Bit 0: volume slides also act on a row's first tick (the classic rules of S3M);
    // kFastVolumeSlidesByFile: the song itself asks for that.
    uint16_t fastVolumeSlides = 0;
    uint16_t initialSpeed = 0;
    uint16_t initialTempo = 0;
    uint16_t initialGlobalVolume = 0;
    uint8_t orders[kMaxOrders] = {};
    uint8_t channelPanning[kMaxChannels] = {};
    // The pannings the song's tracker itself starts the channels with, where the file
    // gives more than channelPanning holds (S3M's channel settings, stereo flag and pan
    // table): read by the rules that play the song as its tracker does (playback_rules.h).
    uint8_t trackerChannelPanning[kMaxChannels] = {};
    bool hasTrackerChannelPanning = false;
    // The tempo the song's tracker itself starts it at, where it differs from the
    // initialTempo the classic rules have always used (0: none); read by the rules that
    // play the song as its tracker does.
    uint16_t trackerInitialTempo = 0;

    // ---- Impulse Tracker (kModuleImpulseRules) ----
    uint16_t compatibleVersion = 0;  // the oldest tracker version that reads the file
    uint8_t globalVolume = 128;      // 0..128 (initialGlobalVolume holds it scaled to 0..255)
    uint8_t mixingVolume = 128;      // 0..128
    uint8_t separation = 128;        // stereo separation 0..128
    uint8_t pitchWheelDepth = 0;
    std::array<ChannelSetting, kMaxChannels> channelSettings{};
    // The song message as stored (in textEncoding), its lines separated by '\n'.
    std::string message;
    // The embedded MIDI configuration: 153 strings of 32 bytes (9 global macros, SF0..SFF,
    // Z80..ZFF); empty when the file has none and the default configuration applies.
    std::string midiConfiguration;
    // What the loader had to leave out of a damaged file, one sentence each naming the
    // place ("sample 3 is cut short: ..."). The song plays; these are shown with it.
    std::vector<std::string> loadWarnings;

    std::array<Instrument, kMaxInstruments> instruments{};
    std::array<Sample, kMaxSamples> samples{};
    std::array<Pattern, kMaxPatterns> patterns{};

    // Envelopes, numbered from 1 by Sample::volumeEnvelope etc. (0 = none).
    std::vector<Envelope> volumeEnvelopes;
    std::vector<Envelope> panningEnvelopes;
    std::vector<Envelope> pitchEnvelopes;

private:
    static uint64_t nextSerial();
    static bool appendEnvelope(std::vector<Envelope>& list, const Envelope& envelope);
    void resetHeader();
};

// Checks every invariant the replay engine relies on. Returns an empty string when the
// module is sound, otherwise a description of the first violation found.
std::string validateModule(const Module& module);

}  // namespace quorvia
