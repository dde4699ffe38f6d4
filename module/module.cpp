/*
 * Manages the storage of one song, repairs what a loader put into it and decides whether it may be
 * played. A loader fills the header fields and tables, takes sample memory and pattern cells from
 * the two alloc methods, and ends with finishLoading, which clamps counts, runs fixupSampleLoops,
 * settles orders without cells and submits the result to validateModule. Only after that is
 * `loaded` set, and until then the title, tracker name, signature and message getters give empty
 * text. Samples hold raw pointers into sampleBlocks, so the two must be reset together, as clear
 * does.
 */
#include "module/module.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "module/pattern_cell.h"

namespace quorvia {
namespace {

// 32 frames of 2 bytes, so 64 bytes: enough for 16-bit frames, and twice the frames needed for
// 8-bit ones.
constexpr size_t kGuardBytes = kSampleGuardBytes;

}  // namespace

// The texts are literals, so the caller must not free them. A code without a case, kOk among them,
// gives a null pointer, which has to be tested before printing.
const char* errorMessage(ErrorCode code) {
    switch (code) {
        case kErrNoFreeDevice: return "Can't find free device";
        case kErrNoDeviceId: return "Can't get device ID";
        case kErrNoDeviceCaps: return "Can't get device capabilities";
        case kErrBadFormat: return "Device can't handle requested format";
        case kErrCloseDevice: return "Can't close device";
        case kErrOpenDevice: return "Can't open device";
        case kErrOutOfMemory: return "Out of memory!";
        case kErrLoaderFailed: return "Loader failed\n(corrupt file maybe?)";
        case kErrFileNotFound: return "File not found!";
        default: return nullptr;
    }
}

// Must stay in step with the member initializers in the class, since clear promises a module like
// a new one: most fields go to zero, but the three 0..128 levels go to 128 and the channel
// settings to their own defaults. It leaves `loaded` alone; clear resets that itself.
void Module::resetHeader() {
    std::memset(signature, 0, sizeof signature);
    std::memset(title, 0, sizeof title);
    std::memset(trackerName, 0, sizeof trackerName);
    version = 0;
    songLength = 0;
    orderListLength = 0;
    restartPosition = 0;
    numChannels = 0;
    numPatterns = 0;
    numInstruments = 0;
    numSamples = 0;
    numVolumeEnvelopes = 0;
    numPanningEnvelopes = 0;
    numPitchEnvelopes = 0;
    flags = 0;
    fastVolumeSlides = 0;
    initialSpeed = 0;
    initialTempo = 0;
    initialGlobalVolume = 0;
    std::memset(orders, 0, sizeof orders);
    std::memset(channelPanning, 0, sizeof channelPanning);
    std::memset(trackerChannelPanning, 0, sizeof trackerChannelPanning);
    hasTrackerChannelPanning = false;
    trackerInitialTempo = 0;
    compatibleVersion = 0;
    globalVolume = 128;
    mixingVolume = 128;
    separation = 128;
    pitchWheelDepth = 0;
    channelSettings.fill(ChannelSetting{});
    std::string().swap(message);
    std::string().swap(midiConfiguration);
    std::vector<std::string>().swap(loadWarnings);
    format = nullptr;
    textEncoding = TextEncoding::Cp437;
}

// Counting starts at 1, so 0 is never handed out. Relaxed order is enough because callers need
// only distinct numbers, and no other memory is published through the counter. The serial is a
// const member and survives clear.
uint64_t Module::nextSerial() {
    static std::atomic<uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

bool Module::clear() {
    // The containers give their memory back (a cleared vector would keep its capacity).
    std::vector<Envelope>().swap(volumeEnvelopes);
    std::vector<Envelope>().swap(panningEnvelopes);
    std::vector<Envelope>().swap(pitchEnvelopes);
    // Every pattern's cells are freed, not only those below numPatterns: a loader that
    // failed part-way may have allocated patterns it never counted.
    for (Pattern& p : patterns) p = Pattern{};
    // From here until the samples are reset below, every Sample::data that pointed into a block
    // dangles, so nothing may read a sample in between.
    std::vector<std::vector<uint8_t>>().swap(sampleBlocks);
    resetHeader();
    // Instruments and samples can be filled from one copied value; patterns own their cells
    // through unique_ptr, cannot be copied, and so are reset one by one above.
    instruments.fill(Instrument{});
    samples.fill(Sample{});
    loaded = 0;
    return true;
}

// The pointer returned lies 64 bytes into its block. A request for 200 bytes makes a block of 328
// with the data at offset 64; a request for 0 makes one of 129.
void* Module::allocSampleData(size_t bytes) {
    if (sampleBlocks.size() >= kMaxSampleBlocks) return nullptr;
    try {
        // Zero-filled so that data a damaged file does not deliver reads as silence.
        std::vector<uint8_t> block((bytes ? bytes : 1) + 2 * kGuardBytes);
        // Moving the vector hands over its buffer, so the address computed below stays valid when
        // later calls make the outer list grow.
        sampleBlocks.push_back(std::move(block));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    return sampleBlocks.back().data() + kGuardBytes;
}

// The old cells are freed before the new ones are requested. If the allocation fails, the pattern
// keeps the new dimensions but has null data, and validateModule passes over such a pattern.
bool Module::allocPatternData(unsigned index, unsigned rows, unsigned channels, unsigned effects) {
    if (index >= kMaxPatterns) return false;
    Pattern& p = patterns[index];
    p.data.reset();
    // The three fields must be set before dataSize is called, as it computes from them: 64 rows of
    // 4 channels with 1 effect slot take 4 bytes a cell, 1024 bytes in all.
    p.rows = static_cast<uint16_t>(rows);
    p.numChannels = static_cast<uint8_t>(channels);
    p.numEffects = static_cast<uint8_t>(effects);
    // Even a pattern of no bytes gets cells (of no size): it then counts as stored, and the
    // checks in finishLoading judge its row and channel counts.
    p.data.reset(new (std::nothrow) uint8_t[p.dataSize()]());
    return p.data != nullptr;
}

// Only the list grows. The matching num...Envelopes field is the loader's to set, and
// validateModule rejects a count larger than its list.
bool Module::appendEnvelope(std::vector<Envelope>& list, const Envelope& envelope) {
    try {
        list.push_back(envelope);  // leaves the list as it was when it throws
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Needs numChannels to be set first; the entries from numChannels upwards keep their values.
void Module::setDefaultPanning() {
    for (unsigned c = 0; c < numChannels && c < kMaxChannels; ++c)
        channelPanning[c] = (c & 1) ? 192 : 64;
}

// Lengths, type bits and data pointers must be final before this runs, because the guard frames
// are placed from them. Only the first numSamples entries are visited.
void Module::fixupSampleLoops() {
    for (unsigned i = 0; i < numSamples && i < kMaxSamples; ++i) {
        Sample& s = samples[i];
        if (!s.data) {
            // Nothing to play: a sample without data has no length and no loop.
            s.length = s.loopStart = s.loopLength = 0;
            s.type &= static_cast<uint8_t>(~kSampleLoopMask);
            continue;
        }
        // Comparing the length with what is left after the start avoids a sum that could wrap in
        // 32 bits. With 1000 frames, a start of 900 and a length of 200, only 100 frames are left,
        // so the sustain loop is dropped. The main loop below is tested the same way.
        if (s.sustainMode != kSampleLoopNone &&
            !(s.sustainLength > 0 && s.sustainStart < s.length && s.sustainLength <= s.length - s.sustainStart)) {
            s.sustainMode = kSampleLoopNone;
            s.sustainStart = s.sustainLength = 0;
        }
        uint8_t mode = s.loopMode();
        if (mode != kSampleLoopNone) {
            // A loop that does not lie wholly inside the data (or is empty) cannot be
            // played: the sample then plays once.
            bool fits = s.loopLength > 0 && s.loopStart < s.length &&
                        s.loopLength <= s.length - s.loopStart;
            if (!fits) {
                s.type &= static_cast<uint8_t>(~kSampleLoopMask);
                s.loopStart = 0;
                s.loopLength = 0;
                mode = kSampleLoopNone;
            }
        }
        // The branches below copy the last frame, which an empty sample does not have: the copy
        // would read from before the data.
        if (s.length == 0) continue;
        size_t frameBytes = s.is16Bit() ? 2 : 1;
        auto* bytes = static_cast<uint8_t*>(s.data);
        // Impulse Tracker samples keep their frames: the guard of a forward loop is written
        // only where it lies behind the sample end.
        const bool keepFrames = (flags & kModuleImpulseRules) != 0;
        if (mode == kSampleLoopForward && keepFrames && s.loopStart + s.loopLength < s.length) {
            size_t end = s.length * frameBytes;
            // The loop ends earlier, so what follows the sample end is only reached when playing
            // on to the end; repeating the last frame avoids a jump to silence there.
            std::memcpy(bytes + end, bytes + end - frameBytes, frameBytes);
        } else if (mode == kSampleLoopForward) {
            // The two frames after the loop end become copies of the first two in the loop, so
            // reading across the end already sees the wrap. For a 16-bit loop from frame 10 of
            // length 5, bytes 20..23 go to 30..33, that is frames 10 and 11 to 15 and 16. When the
            // loop ends before the sample does, this overwrites stored frames.
            size_t from = s.loopStart * frameBytes;
            size_t to = (static_cast<size_t>(s.loopStart) + s.loopLength) * frameBytes;
            // The guard room holds at least 2 frames past the end; a 1-frame loop copies
            // its one frame twice.
            for (size_t k = 0; k < 2 * frameBytes; ++k) {
                size_t src = from + k;
                // Reached only by a 1-frame loop: in 16 bits from byte 20, k = 2 and 3 would read
                // bytes 22 and 23, and fall back to 20 and 21.
                if (src >= to) src = from + (k % frameBytes);
                bytes[to + k] = bytes[src];
            }
        } else if (mode == kSampleLoopNone || mode == kSampleLoopPingPong) {
            size_t end = s.length * frameBytes;
            std::memcpy(bytes + end, bytes + end - frameBytes, frameBytes);
        }
    }
}

// The steps build on each other: songLength is clamped before it serves as the lower bound for
// orderListLength, and loops are repaired before validateModule, which would reject the song for
// them. On an error return `loaded` is not set, and what the loader stored stays until clear.
ErrorCode Module::finishLoading(MissingPatterns missing) {
    // A bad channel count is refused rather than clamped like the other counts, since the size of
    // the empty patterns made below depends on it.
    if (numChannels < 1 || numChannels > kMaxChannels) return kErrLoaderFailed;
    if (songLength > kMaxOrders) songLength = kMaxOrders;
    orderListLength = std::clamp<uint16_t>(orderListLength, songLength, kMaxOrders);
    while (orderListLength > songLength && orders[orderListLength - 1] == kOrderEndMarker) --orderListLength;
    if (numInstruments > kMaxInstruments) numInstruments = kMaxInstruments;
    if (numSamples > kMaxSamples) numSamples = kMaxSamples;
    fixupSampleLoops();

    // An order naming a pattern the file never stored plays as an empty 64-row pattern,
    // or, beyond the file's patterns, is skipped when the format asks so.
    for (int i = 0; i < storedOrders(); ++i) {
        uint8_t p = orders[i];
        // The value 255 ends a section only behind the first song; inside it, it is pattern 255
        // and goes through the same steps as any other number.
        if (p == kOrderSkipMarker || patterns[p].data || (i >= songLength && p == kOrderEndMarker)) continue;
        // With numPatterns at 10, an order naming pattern 12 becomes 254 under Skipped. Under
        // PlayEmpty it gets 64 empty rows and numPatterns rises to 13, while 10 and 11 stay
        // without cells unless an order names them too.
        if (missing == MissingPatterns::Skipped && p >= numPatterns) {
            orders[i] = kOrderSkipMarker;
            continue;
        }
        if (!allocPatternData(p, 64, numChannels, 1)) return kErrOutOfMemory;
        if (p >= numPatterns) numPatterns = static_cast<uint16_t>(p + 1);
    }
    // Runs on the repaired song, so a failure here is something the steps above do not mend. The
    // description is dropped and only the error code goes back.
    if (!validateModule(*this).empty()) return kErrLoaderFailed;
    loaded = 1;
    return kOk;
}

// Take songLength 3 and orders 0, 1, 2, 255, 5, 6, 7. Order 5 walks back to 4, where the marker at
// 3 stops it, and forward to the end of the list, giving [4, 7). Order 3, the marker itself, gives
// the empty section [3, 3).
Module::OrderSection Module::sectionOf(int order) const {
    const int stored = std::min(storedOrders(), kMaxOrders);
    if (order < songLength || order >= stored) return {0, songLength};
    int first = order;
    while (first > songLength && orders[first - 1] != kOrderEndMarker) --first;
    int end = order;
    while (end < stored && orders[end] != kOrderEndMarker) ++end;
    return {first, end};
}

// The destination needs length + 1 bytes, as the terminator may land at index length. The source
// needs no terminator: reading stops at a zero or after length bytes.
void Module::copyName(char* destination, const char* source, size_t length) {
    std::memset(destination, 0, length);
    size_t n = 0;
    while (n < length) {
        char c = source[n];
        if (c == 0) break;
        // The signed cast makes bytes from 128 up negative on every platform, so they turn into
        // spaces just like control bytes. A tab inside a name becomes a space too, while one at
        // its end is trimmed below.
        destination[n] = static_cast<signed char>(c) < 32 ? ' ' : c;
        ++n;
    }
    // Trim trailing spaces and control bytes.
    while (n > 0 && static_cast<signed char>(destination[n - 1]) <= 32) --n;
    destination[n] = 0;
}

void Module::getTitle(char* buffer) const {
    if (!loaded) { std::memset(buffer, 0, 33); return; }
    copyName(buffer, title, 32);
}

void Module::getTrackerName(char* buffer) const {
    if (!loaded) { std::memset(buffer, 0, 32); return; }
    copyName(buffer, trackerName, 32);
}

void Module::getSignature(char* buffer) const {
    if (!loaded) { std::memset(buffer, 0, 15); return; }
    copyName(buffer, signature, 15);
}

std::string Module::titleText() const { return loaded ? decodeName(title, 32, textEncoding) : std::string(); }

std::string Module::trackerNameText() const {
    return loaded ? decodeName(trackerName, sizeof trackerName, textEncoding) : std::string();
}

std::string Module::signatureText() const { return loaded ? decodeName(signature, 15, textEncoding) : std::string(); }

std::string Module::messageText() const { return loaded ? decodeMessage(message, textEncoding) : std::string(); }

// The index is checked against the whole table, not numInstruments, so a slot past the count can
// be read as well.
std::string Module::instrumentNameText(unsigned index) const {
    if (index >= instruments.size()) return {};
    return decodeName(instruments[index].name, sizeof instruments[index].name, textEncoding);
}

std::string Module::sampleNameText(unsigned index) const {
    // The name holds 32 characters; its 33rd byte is the terminator.
    if (index >= samples.size()) return {};
    return decodeName(samples[index].name, sizeof samples[index].name - 1, textEncoding);
}

// A text of 32 or more characters fills the array and leaves no terminator, so readers must stop
// at the array size, as getTrackerName and trackerNameText do. The text must not lie in
// trackerName itself, which is zeroed before it is read.
void Module::setTrackerName(const char* text) {
    std::memset(trackerName, 0, sizeof trackerName);
    std::memcpy(trackerName, text, std::min(std::strlen(text), sizeof trackerName));
}

// Changes nothing and stops at the first violation. The counts are checked first because later
// loops use them as bounds for the fixed tables.
std::string validateModule(const Module& m) {
    auto fail = [](const std::string& s) { return s; };
    if (m.numChannels < 1 || m.numChannels > kMaxChannels) return fail("channel count out of range");
    if (m.songLength > kMaxOrders) return fail("song length above 256");
    if (m.orderListLength > kMaxOrders) return fail("order list above 256");
    if (m.numPatterns > kMaxPatterns) return fail("pattern count above 256");
    if (m.numInstruments > kMaxInstruments) return fail("instrument count above 256");
    if (m.numSamples > kMaxSamples) return fail("sample count above 256");
    if (m.sampleBlocks.size() > kMaxSampleBlocks) return fail("sample block count above 256");
    if (m.numVolumeEnvelopes > m.volumeEnvelopes.size()) return fail("volume envelope count");
    if (m.numPanningEnvelopes > m.panningEnvelopes.size()) return fail("panning envelope count");
    if (m.numPitchEnvelopes > m.pitchEnvelopes.size()) return fail("pitch envelope count");
    // Patterns at or above numPatterns are checked too, since an order can name any of the 256.
    for (int p = 0; p < kMaxPatterns; ++p) {
        const Pattern& pat = m.patterns[p];
        if (!pat.data) continue;
        std::string where = "pattern " + std::to_string(p) + ": ";
        // A pattern may store fewer channels than the song has, but not more.
        if (pat.numChannels < 1 || pat.numChannels > m.numChannels) return fail(where + "channel count");
        if (pat.numEffects < 1 || pat.numEffects > kMaxEffectSlots) return fail(where + "effect slots");
        if (pat.rows < 1) return fail(where + "no rows");
    }
    for (int i = 0; i < m.storedOrders(); ++i) {
        uint8_t p = m.orders[i];
        if (i >= m.songLength && p == kOrderEndMarker) continue;
        if (p != kOrderSkipMarker && !m.patterns[p].data)
            return fail("order " + std::to_string(i) + " names pattern " + std::to_string(p) +
                        " without cells");
    }
    for (unsigned i = 0; i < m.numInstruments; ++i) {
        const Instrument& ins = m.instruments[i];
        if (ins.numSamples == 0) continue;
        for (int n = 0; n < kNotesPerInstrument; ++n)
            if (ins.noteToSample[n] >= kMaxSamples) return fail("note map out of range");
    }
    for (int i = 0; i < kMaxSamples; ++i) {
        const Sample& s = m.samples[i];
        std::string where = "sample " + std::to_string(i) + ": ";
        if (s.data) {
            // The frames and the guard frames before and after them must lie inside one of
            // the module's blocks.
            const size_t frameBytes = s.is16Bit() ? 2 : 1;
            // Counts the frames and the guard behind them; the guard in front is tested through
            // `before`. A 16-bit sample of 100 frames needs 264 bytes from its first frame on,
            // exactly what a 200-byte request to allocSampleData leaves there: 328 less the 64 in
            // front.
            const size_t need = (static_cast<size_t>(s.length) + kSampleGuardFrames) * frameBytes;
            const size_t before = kSampleGuardFrames * frameBytes;
            bool owned = false;
            for (const std::vector<uint8_t>& block : m.sampleBlocks) {
                const uint8_t* start = block.data();
                const uint8_t* end = start + block.size();
                auto* p = static_cast<const uint8_t*>(s.data);
                if (p >= start + before && p <= end && need <= static_cast<size_t>(end - p)) owned = true;
            }
            if (!owned) return fail(where + "data does not fit in a block of the module");
        } else if (s.length != 0 && i < m.numSamples) {
            // A sample without data plays nothing; a length without data is harmless only
            // if nothing reads it, so require 0.
            return fail(where + "length without data");
        }
        if (s.loopMode() != kSampleLoopNone) {
            if (s.loopLength == 0 || s.loopStart >= s.length || s.loopLength > s.length - s.loopStart)
                return fail(where + "loop outside the sample");
        }
        if (s.sustainMode != kSampleLoopNone) {
            if (s.sustainLength == 0 || s.sustainStart >= s.length || s.sustainLength > s.length - s.sustainStart)
                return fail(where + "sustain loop outside the sample");
        }
        // Envelope numbers start at 1, so a number equal to the list size is the last valid one
        // and 0 passes as none.
        if (s.volumeEnvelope > m.volumeEnvelopes.size()) return fail(where + "volume envelope index");
        if (s.panningEnvelope > m.panningEnvelopes.size()) return fail(where + "panning envelope index");
        if (s.pitchEnvelope > m.pitchEnvelopes.size()) return fail(where + "pitch envelope index");
    }
    for (unsigned i = 0; i < m.numInstruments; ++i) {
        const Instrument& ins = m.instruments[i];
        // Sample numbers here start at 1 as well, so numSamples itself is allowed, and an empty
        // slot with note 0 and sample 0 passes.
        for (const KeyboardSlot& slot : ins.keyboard)
            if (slot.note > kNoteLast || slot.sample > m.numSamples) return fail("keyboard slot out of range");
        for (const NodeEnvelope* e : {&ins.volumeEnvelope, &ins.panningEnvelope, &ins.pitchEnvelope}) {
            // An envelope without points passes as long as it is switched off. Once it has points,
            // all four node numbers must be below the count, even if the loops are off. The count
            // is limited to 25 before the tick loop uses it as an index bound.
            const int n = e->numPoints;
            if (n > kMaxNodeEnvelopePoints || ((e->flags & kNodeEnvelopeOn) && n < 1) ||
                (n > 0 && (e->loopStart >= n || e->loopEnd >= n || e->sustainStart >= n || e->sustainEnd >= n)))
                return fail("instrument " + std::to_string(i) + ": envelope nodes");
            // Equal ticks on neighbouring nodes are allowed; only a step backwards fails.
            for (int k = 1; k < n; ++k)
                if (e->nodes[k].tick < e->nodes[k - 1].tick)
                    return fail("instrument " + std::to_string(i) + ": envelope ticks");
        }
    }
    // Every envelope in a list is checked, including those past the num...Envelopes count, because
    // samples refer to them by list position.
    auto checkEnvelopes = [&](const std::vector<Envelope>& list, const char* what) -> std::string {
        for (size_t i = 0; i < list.size(); ++i) {
            const Envelope& e = list[i];
            if ((e.type & kEnvelopeOn) && e.numPoints < 1)
                return std::string(what) + " envelope " + std::to_string(i) + " on without points";
        }
        return {};
    };
    if (auto r = checkEnvelopes(m.volumeEnvelopes, "volume"); !r.empty()) return r;
    if (auto r = checkEnvelopes(m.panningEnvelopes, "panning"); !r.empty()) return r;
    if (auto r = checkEnvelopes(m.pitchEnvelopes, "pitch"); !r.empty()) return r;
    return {};
}

}  // namespace quorvia
