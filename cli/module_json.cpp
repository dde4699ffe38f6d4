/*
 * Turns a loaded Module into one JSON tree. moduleToJson writes the song-wide fields first, then
 * instruments, samples, envelopes and patterns, handing the nested parts to helpers that only read
 * the model and share no state. The objects are nlohmann's ordered_json, which keeps keys in
 * insertion order, so the order of the statements is the order of the output and moving one
 * changes the bytes. One flag of the module decides for the whole song whether the extra impulse
 * objects appear. Sample data is hashed in each dump and listed frame by frame only on request.
 */
#include "cli/module_json.h"

#include <nettle/sha2.h>

#include <cstdio>
#include <vector>

#include "module/module.h"

namespace quorvia::cli {
namespace {

using Json = nlohmann::ordered_json;

Json envelopesJson(const std::vector<Envelope>& envelopes) {
    Json list = Json::array();
    for (const Envelope& e : envelopes) {
        Json points = Json::array();
        // The braces give a two-number array [x, y]; nlohmann makes an object of such a list only
        // when its elements are pairs that start with a string.
        for (unsigned p = 0; p < e.numPoints; ++p) points.push_back({e.points[p].x, e.points[p].y});
        list.push_back({{"points", points},
                        {"numPoints", e.numPoints},
                        {"sustainPoint", e.sustainPoint},
                        {"loopStart", e.loopStart},
                        {"loopEnd", e.loopEnd},
                        {"type", e.type}});
    }
    return list;
}

// The point count has no key of its own: it is the length of nodes, which stops at
// kMaxNodeEnvelopePoints even if numPoints is larger.
Json nodeEnvelopeJson(const NodeEnvelope& e) {
    Json nodes = Json::array();
    for (unsigned k = 0; k < e.numPoints && k < kMaxNodeEnvelopePoints; ++k)
        nodes.push_back({e.nodes[k].tick, e.nodes[k].value});
    return {{"flags", e.flags},     {"nodes", nodes},         {"loopStart", e.loopStart},
            {"loopEnd", e.loopEnd}, {"sustainStart", e.sustainStart}, {"sustainEnd", e.sustainEnd}};
}

// The fields only Impulse Tracker songs fill; other songs' dumps leave them out.
Json impulseInstrumentJson(const Instrument& ins) {
    // One [note, sample] pair per keyboard slot, in slot order, so the position in the array is
    // the key.
    Json keyboard = Json::array();
    for (const KeyboardSlot& slot : ins.keyboard) keyboard.push_back({slot.note, slot.sample});
    // Default panning, filter cutoff and filter resonance become null when their uses flag is off.
    // The key stays in place, and a stored number shows only when it is in use.
    return {{"keyboard", keyboard},
            {"newNoteAction", ins.newNoteAction},
            {"duplicateCheckType", ins.duplicateCheckType},
            {"duplicateCheckAction", ins.duplicateCheckAction},
            {"fadeout", ins.fadeout},
            {"pitchPanSeparation", ins.pitchPanSeparation},
            {"pitchPanCentre", ins.pitchPanCentre},
            {"globalVolume", ins.globalVolume},
            {"defaultPanning", ins.usesDefaultPanning ? Json(ins.defaultPanning) : Json()},
            {"randomVolume", ins.randomVolume},
            {"randomPanning", ins.randomPanning},
            {"filterCutoff", ins.usesFilterCutoff ? Json(ins.filterCutoff) : Json()},
            {"filterResonance", ins.usesFilterResonance ? Json(ins.filterResonance) : Json()},
            {"volumeEnvelope", nodeEnvelopeJson(ins.volumeEnvelope)},
            {"panningEnvelope", nodeEnvelopeJson(ins.panningEnvelope)},
            {"pitchEnvelope", nodeEnvelopeJson(ins.pitchEnvelope)}};
}

Json impulseSampleJson(const Sample& s) {
    // Default panning is null when unused, as for instruments. autoVibrato is a plain array, so
    // its order matters to readers: speed, depth, sweep, waveform.
    return {{"c5Speed", s.c5Speed},
            {"globalVolume", s.globalVolume},
            {"defaultVolume", s.defaultVolume},
            {"defaultPanning", s.usesDefaultPanning ? Json(s.defaultPanning) : Json()},
            {"sustainMode", s.sustainMode},
            {"sustainStart", s.sustainStart},
            {"sustainLength", s.sustainLength},
            {"autoVibrato", {s.autoVibratoSpeed, s.autoVibratoDepth, s.autoVibratoSweep, s.autoVibratoWaveform}}};
}

// Frames `from`..`to`-1 of a sample's data as numbers.
Json framesJson(const Sample& s, size_t from, size_t to) {
    // No bounds are checked here. The caller must pass a range the buffer holds, which for guard
    // frames lies beyond the sample's length or loop end.
    Json list = Json::array();
    for (size_t i = from; i < to; ++i) {
        if (s.is16Bit())
            list.push_back(s.data16()[i]);
        else
            list.push_back(s.data8()[i]);
    }
    return list;
}

// The frames the guard fix-up wrote behind the loop end or the sample end.
Json guardFramesJson(const Sample& s) {
    // Without data there is nothing to read, and a sample of length 0 is given no guard frames
    // either.
    if (!s.data || s.length == 0) return Json::array();
    switch (s.loopMode()) {
        case kSampleLoopForward: {
            // Two frames follow a forward loop: with loopStart 100 and loopLength 50 the end is
            // 150, and frames 150 and 151 are listed.
            size_t end = static_cast<size_t>(s.loopStart) + s.loopLength;
            return framesJson(s, end, end + 2);
        }
        case kSampleLoopNone:
        // One frame follows the sample end here, also for ping-pong loops: a length of 200 lists
        // frame 200 alone.
        case kSampleLoopPingPong: return framesJson(s, s.length, s.length + 1);
        default: return Json::array();
    }
}

Json sampleJson(const Module& m, unsigned index, const DumpOptions& options, bool impulse) {
    const Sample& s = m.samples[index];
    Json j;
    j["length"] = s.length;
    j["loopStart"] = s.loopStart;
    j["loopLength"] = s.loopLength;
    j["defaultFlags"] = s.defaultFlags;
    j["volume"] = s.volume;
    j["finetune"] = s.finetune;
    j["type"] = s.type;
    j["panning"] = s.panning;
    j["relativeNote"] = s.relativeNote;
    j["volumeEnvelope"] = s.volumeEnvelope;
    j["panningEnvelope"] = s.panningEnvelope;
    j["pitchEnvelope"] = s.pitchEnvelope;
    j["vibratoType"] = s.vibratoType;
    j["vibratoSweep"] = s.vibratoSweep;
    j["vibratoDepth"] = s.vibratoDepth;
    j["vibratoRate"] = s.vibratoRate;
    j["fadeout"] = s.fadeout;
    j["name"] = m.sampleNameText(index);
    // Needed beside the hash: a sample without data and one of length 0 both hash zero bytes, and
    // this key tells them apart.
    j["hasData"] = s.data != nullptr;
    // Stands before the hash and the frames in the output, and is left out entirely for songs
    // without the Impulse rules.
    if (impulse) j["impulse"] = impulseSampleJson(s);
    // Frames as stored: 16-bit frames little-endian whatever the host.
    std::vector<uint8_t> bytes;
    if (s.data) {
        size_t frameBytes = s.is16Bit() ? 2 : 1;
        bytes.reserve(s.length * frameBytes);
        for (size_t i = 0; i < s.length; ++i) {
            if (s.is16Bit()) {
                // Splitting the value by arithmetic instead of copying memory keeps the hash equal
                // on all hosts: a frame of 0x1234 adds 0x34, then 0x12.
                auto v = static_cast<uint16_t>(s.data16()[i]);
                bytes.push_back(static_cast<uint8_t>(v & 0xFF));
                bytes.push_back(static_cast<uint8_t>(v >> 8));
            } else {
                bytes.push_back(static_cast<uint8_t>(s.data8()[i]));
            }
        }
    }
    // Covers exactly the sample's length in frames; guard frames are not part of it, so a change
    // in the guard fix-up leaves the hash alone.
    j["sha256"] = sha256Hex(bytes.data(), bytes.size());
    if (options.frames) {
        j["frames"] = s.data ? framesJson(s, 0, s.length) : Json::array();
        j["guardFrames"] = guardFramesJson(s);
    }
    return j;
}

Json patternJson(const Pattern& p) {
    Json rows = Json::array();
    // A pattern without data gives an empty cells array, while the rows key still reports its row
    // count.
    for (unsigned r = 0; r < p.rows && p.data; ++r) {
        Json row = Json::array();
        for (unsigned c = 0; c < p.numChannels; ++c) {
            const uint8_t* cell = p.cell(r, c);
            Json slots = Json::array();
            // A cell is two bytes followed by one byte pair per effect slot, so slot 1 is read
            // from bytes 4 and 5. With two slots the cell becomes [b0, b1, [[b2, b3], [b4, b5]]].
            for (unsigned k = 0; k < p.numEffects; ++k) slots.push_back({cell[2 + 2 * k], cell[3 + 2 * k]});
            row.push_back({cell[0], cell[1], slots});
        }
        rows.push_back(std::move(row));
    }
    return {{"rows", p.rows}, {"numEffects", p.numEffects}, {"numChannels", p.numChannels}, {"cells", rows}};
}

}  // namespace

// Gives 64 lower-case digits, two for each of the 32 digest bytes.
std::string sha256Hex(const void* data, size_t size) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, size, static_cast<const uint8_t*>(data));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&context, sizeof digest, digest);
    std::string hex;
    // Two digits and the terminating zero; the zero padding in the format keeps a byte of 10 as
    // "0a", so the text has a fixed length.
    char two[3];
    for (uint8_t byte : digest) {
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

nlohmann::ordered_json moduleToJson(const Module& m, const DumpOptions& options) {
    Json j;
    j["title"] = m.titleText();
    j["trackerName"] = m.trackerNameText();
    j["signature"] = m.signatureText();
    j["version"] = m.version;
    j["songLength"] = m.songLength;
    j["restartPosition"] = m.restartPosition;
    j["numChannels"] = m.numChannels;
    j["numPatterns"] = m.numPatterns;
    j["numInstruments"] = m.numInstruments;
    j["numSamples"] = m.numSamples;
    j["numVolumeEnvelopes"] = m.numVolumeEnvelopes;
    j["numPanningEnvelopes"] = m.numPanningEnvelopes;
    j["numPitchEnvelopes"] = m.numPitchEnvelopes;
    j["flags"] = m.flags;
    j["fastVolumeSlides"] = m.fastVolumeSlides;
    j["initialSpeed"] = m.initialSpeed;
    j["initialTempo"] = m.initialTempo;
    j["initialGlobalVolume"] = m.initialGlobalVolume;
    // The limit keeps the copy inside the orders array even when songLength is larger; the
    // songLength key above still shows the unlimited value.
    j["orders"] = std::vector<int>(m.orders, m.orders + std::min<int>(m.songLength, kMaxOrders));
    // The further songs behind the first one's end marker, for the formats that keep them:
    // the whole stored list, end markers (255) included. Only present when there are any.
    if (m.storedOrders() > m.songLength)
        j["orderList"] = std::vector<int>(m.orders, m.orders + std::min<int>(m.storedOrders(), kMaxOrders));
    j["channelPanning"] = std::vector<int>(m.channelPanning, m.channelPanning + std::min<int>(m.numChannels, kMaxChannels));
    // What a damaged file left out; only present when there is something to say.
    if (!m.loadWarnings.empty()) j["warnings"] = m.loadWarnings;

    // Read once and passed down, so the song, its instruments and its samples agree on having an
    // impulse object.
    const bool impulse = (m.flags & kModuleImpulseRules) != 0;
    if (impulse) {
        Json channels = Json::array();
        for (unsigned c = 0; c < m.numChannels && c < kMaxChannels; ++c) {
            const ChannelSetting& cs = m.channelSettings[c];
            channels.push_back({{"volume", cs.volume}, {"panning", cs.panning}, {"flags", cs.flags}});
        }
        // The message is written out as text, but a MIDI configuration is represented by the hash
        // of its bytes.
        j["impulse"] = {{"compatibleVersion", m.compatibleVersion},
                        {"globalVolume", m.globalVolume},
                        {"mixingVolume", m.mixingVolume},
                        {"separation", m.separation},
                        {"pitchWheelDepth", m.pitchWheelDepth},
                        {"channels", channels},
                        {"message", m.messageText()},
                        {"midiConfiguration", m.midiConfiguration.empty() ? "" : sha256Hex(m.midiConfiguration.data(), m.midiConfiguration.size())}};
    }

    Json instruments = Json::array();
    // Bounded by the array's size as well as the song's count, so numInstruments may exceed the
    // number of entries listed. Samples and patterns are limited the same way.
    for (unsigned i = 0; i < m.numInstruments && i < kMaxInstruments; ++i) {
        const Instrument& ins = m.instruments[i];
        Json ij = {{"name", m.instrumentNameText(i)},
                   {"numSamples", ins.numSamples},
                   {"noteToSample", std::vector<int>(ins.noteToSample, ins.noteToSample + kNotesPerInstrument)}};
        if (impulse) ij["impulse"] = impulseInstrumentJson(ins);
        instruments.push_back(std::move(ij));
    }
    j["instruments"] = instruments;

    Json samples = Json::array();
    for (unsigned i = 0; i < m.numSamples && i < kMaxSamples; ++i) samples.push_back(sampleJson(m, i, options, impulse));
    j["samples"] = samples;

    j["volumeEnvelopes"] = envelopesJson(m.volumeEnvelopes);
    j["panningEnvelopes"] = envelopesJson(m.panningEnvelopes);
    j["pitchEnvelopes"] = envelopesJson(m.pitchEnvelopes);

    Json patterns = Json::array();
    // The range is inclusive and is cut to the patterns that exist: in a song of 8 patterns,
    // -2..20 lists 0 to 7, and a reversed range such as 5..3 lists none.
    int first = options.patterns ? options.patterns->first : 0;
    int last = options.patterns ? options.patterns->second : m.numPatterns - 1;
    for (int p = std::max(first, 0); p <= last && p < m.numPatterns && p < kMaxPatterns; ++p) {
        Json pj = patternJson(m.patterns[p]);
        // The object is rebuilt so that index comes first, ahead of the keys from patternJson. It
        // is the pattern's number in the song, which differs from its array position when a range
        // starts above 0.
        Json withIndex;
        withIndex["index"] = p;
        for (auto& [k, v] : pj.items()) withIndex[k] = v;
        patterns.push_back(std::move(withIndex));
    }
    j["patterns"] = patterns;
    return j;
}

}  // namespace quorvia::cli
