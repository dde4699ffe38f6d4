/*
 * Checks the Impulse Tracker loader by describing a song as an ItFixture, turning it into bytes
 * with buildIt, loading those through loadBytes and comparing the resulting Module field by field.
 * The built songs start from basicIt and change just what a test is about, so expected values not
 * set in a test come from that basic song. Damage is applied to the description or by cutting the
 * finished bytes, and the shared helpers judge whether the loader refuses or loads the result. The
 * last two tests use loadModule on files from disk instead, and skip themselves when those are
 * absent.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/song_length.h"
#include "module/format_detect.h"
#include "module/loaders/loaders.h"
#include "module/module.h"
#include "module/pattern_cell.h"
#include "tests/it_fixture.h"
#include "tests/test_support.h"
#include "tests/truncation_check.h"

namespace quorvia {
namespace {

using test::ItFixture;
using test::ItSampleFixture;

QV_FUZZ_SEED("module/it-basic") { return test::buildIt(test::basicIt()); }
QV_FUZZ_SEED("module/it-old-instruments") {
    ItFixture desc = test::basicIt();
    // A compatible version below 0x200 selects the old instrument layout, so this word and the
    // record builder below have to change together; a new-format record here would be read with
    // the wrong field positions.
    desc.compatibleWith = 0x0100;
    test::ItOldInstrumentFixture ins;
    ins.flags = 0x07;
    ins.nodes = {{0, 64}, {8, 40}, {16, 0}};
    desc.instruments = {test::itOldInstrumentRecord(ins)};
    // Bit 0 announces the message. Without it the text is not loaded, as the second half of the
    // header test shows with special set to 0.
    desc.special = 0x01;
    desc.message = "seed";
    return test::buildIt(desc);
}

// Calls loadIt on the bytes themselves, with no path involved. Callers dereference the result at
// once, so this suits files that are meant to load.
std::unique_ptr<Module> loadBytes(const std::vector<uint8_t>& bytes, ErrorCode expect = kOk) {
    return test::expectBytesLoad(loadIt, bytes, expect);
}

TEST(ItLoader, ReadsTheHeaderChannelsOrdersAndMessage) {
    ItFixture desc = test::basicIt();
    desc.title = "Header test";
    desc.createdWith = 0x0215;
    desc.compatibleWith = 0x0214;
    // 0x3C is 0x04 + 0x08 + 0x10 + 0x20. Bit 0, stereo, is clear, and that absence is what becomes
    // kModuleMono below.
    desc.flags = 0x3C;  // mono, instruments, linear, old effects, compatible Gxx
    desc.special = 0x0B;  // message, edit history, MIDI configuration
    // The history entries have to be skipped by their count. A wrong skip would shift the MIDI
    // configuration, and the check that it is nothing but the letter m would then fail.
    desc.editHistoryEntries = 3;
    desc.midiConfiguration.assign(4896, 'm');
    desc.globalVolume = 100;
    desc.mixingVolume = 200;  // above 128: kept at 128
    desc.speed = 0;           // none: the default 6
    desc.tempo = 150;
    desc.separation = 64;
    desc.channelPan[0] = 0;
    desc.channelPan[1] = 100;       // surround
    desc.channelPan[2] = 0x80 | 64;  // disabled, right
    desc.channelVolume[1] = 99;     // above 64: kept at 64
    // Three kinds of byte are covered: the carriage return becomes a newline, the control byte 1
    // becomes a space, and 0xB0 stays raw in message until messageText converts it.
    desc.message = "line one\rline two\x01\xB0";
    auto m = loadBytes(test::buildIt(desc));
    EXPECT_EQ(m->titleText(), "Header test");
    EXPECT_EQ(m->signatureText(), "IMPM");
    EXPECT_EQ(m->trackerNameText(), "Impulse Tracker 2.15");
    EXPECT_EQ(m->version, 0x0215);
    EXPECT_EQ(m->compatibleVersion, 0x0214);
    EXPECT_EQ(m->flags, kModuleImpulseRules | kModuleInstrumentMode | kModuleLinearFrequencies | kModuleOldEffects |
                            kModuleCompatibleGxx | kModuleMono);
    EXPECT_EQ(m->globalVolume, 100);
    // Twice the stored value: 100 on the file's scale of 128 becomes 200, while globalVolume above
    // keeps the 100.
    EXPECT_EQ(m->initialGlobalVolume, 200);
    EXPECT_EQ(m->mixingVolume, 128);
    EXPECT_EQ(m->separation, 64);
    EXPECT_EQ(m->initialSpeed, 6);
    EXPECT_EQ(m->initialTempo, 150);
    // Orders stop at 255 and keep the skip marker.
    ASSERT_EQ(m->songLength, 4);
    // The skip marker 254 takes up a place in the length, so 0, 1, 254, 0 makes four orders.
    // Reading four entries relies on the length assertion just before.
    EXPECT_EQ(std::vector<int>(m->orders, m->orders + 4), (std::vector<int>{0, 1, 254, 0}));
    EXPECT_EQ(m->message, "line one\nline two \xB0");  // kept as written, decoded on showing
    EXPECT_EQ(m->messageText(), "line one\nline two \u2591");  // code page 437's light shade
    EXPECT_EQ(m->midiConfiguration, std::string(4896, 'm'));
    // Channels: as many as the patterns use.
    ASSERT_EQ(m->numChannels, 3);
    EXPECT_EQ(m->channelSettings[0].panning, 0);
    EXPECT_EQ(m->channelSettings[1].flags, kChannelSurround);
    EXPECT_EQ(m->channelSettings[1].volume, 64);
    EXPECT_EQ(m->channelSettings[2].flags, kChannelMuted);
    // The stored byte 0x80 | 64 is taken apart: the top bit becomes the muted flag and the
    // remaining 64 stays as the panning. In a mono song these settings still hold the file's
    // values; only channelPanning is moved to the centre.
    EXPECT_EQ(m->channelSettings[2].panning, 64);
    EXPECT_EQ(m->channelPanning[0], 128);  // a mono song plays everything at the centre

    // 0x0D has bit 0 set, so the song is stereo and the stored pans take effect: 0 stays 0, the
    // full right 64 becomes 255, and surround sits at 128. The description still holds its message
    // and MIDI bytes, so the empty results below come from special being 0.
    desc.flags = 0x0D;
    desc.special = 0;
    m = loadBytes(test::buildIt(desc));
    EXPECT_EQ(m->channelPanning[0], 0);
    EXPECT_EQ(m->channelPanning[1], 128);  // surround
    EXPECT_EQ(m->channelPanning[2], 255);
    EXPECT_EQ(m->message, "");
    EXPECT_EQ(m->midiConfiguration, "");
}

TEST(ItLoader, NamesTheTrackerFromTheVersionWord) {
    // Only the created-with word varies. The instrument layout follows the compatible version, so
    // 0x0100 here changes the name and not how the records are read. A version with an unknown
    // first digit is shown as its four hex digits.
    const std::pair<uint16_t, const char*> cases[] = {
        {0x0214, "Impulse Tracker 2.14"},
        {0x0100, "Impulse Tracker 1.00"},
        {0x1050, "Schism Tracker"},
        {0x5117, "OpenMPT"},
        {0xD000, "Impulse Tracker format (D000)"},
    };
    for (const auto& [cwt, name] : cases) {
        ItFixture desc = test::basicIt();
        desc.createdWith = cwt;
        EXPECT_EQ(loadBytes(test::buildIt(desc))->trackerNameText(), name) << std::hex << cwt;
    }
}

TEST(ItLoader, ReadsNewFormatInstruments) {
    ItFixture desc = test::basicIt();
    test::ItInstrumentFixture ins;
    ins.name = "strings";
    ins.newNoteAction = 3;
    ins.duplicateCheckType = 2;
    ins.duplicateCheckAction = 1;
    ins.fadeout = 256;
    ins.pitchPanSeparation = -40;  // kept at -32
    ins.pitchPanCentre = 60;
    ins.globalVolume = 100;
    ins.defaultPan = 20;  // bit 7 clear: used
    ins.randomVolume = 25;
    ins.randomPanning = 10;
    ins.filterCutoff = 0x80 | 90;
    ins.filterResonance = 30;  // bit 7 clear: not used
    // Sample 0 means that a key plays nothing, so the three keys set below are the only ones that
    // could sound. Loaded notes count from 1: stored note 72 is expected as 73, and key 61 with
    // its unusable note 200 falls back to 61 + 1 = 62.
    ins.keyboard.assign(120, {0, 0});
    ins.keyboard[60] = {72, 2};  // C-5 plays C-6 of sample 2
    ins.keyboard[61] = {200, 1};  // a note beyond the keyboard plays the key's own
    ins.keyboard[62] = {62, 9};  // a sample the song lacks plays nothing
    test::ItEnvelopeFixture volume;
    volume.flags = 0x0F;  // on, loop, sustain loop, carry
    // Node ticks may not run backwards: the third node's 5 is raised to the 10 before it. Its
    // value 70 is cut to 64, the top of the volume range.
    volume.nodes = {{0, 64}, {10, 32}, {5, 70}};  // a tick running back, a value above 64
    volume.loopStart = 0;
    volume.loopEnd = 2;
    volume.sustainStart = 1;
    volume.sustainEnd = 1;
    test::ItEnvelopeFixture panning;
    panning.flags = 0x03;
    panning.nodes = {{0, -32}, {4, 32}};
    panning.loopStart = 1;
    // With two nodes the last valid index is 1, so an end of 5 drops the loop flag and leaves the
    // envelope itself on. The expected flags are therefore kNodeEnvelopeOn alone.
    panning.loopEnd = 5;  // beyond the nodes: no loop
    test::ItEnvelopeFixture pitch;
    // Bit 0 switches the envelope on and bit 7 makes it drive the filter. The node value -40 is
    // cut to -32, the lower limit of this envelope.
    pitch.flags = 0x81;  // a filter envelope
    pitch.nodes = {{0, -40}};
    test::ItEnvelopeFixture empty;
    empty.flags = 0x01;  // on, but without nodes
    ins.envelopes = {volume, panning, pitch};
    // The second instrument keeps the fixture's defaults apart from a volume envelope that is
    // switched on but has no nodes. It must load as off, since there would be no node to read a
    // value from.
    desc.instruments = {test::itInstrumentRecord(ins), test::itInstrumentRecord([&] {
                            test::ItInstrumentFixture e;
                            e.envelopes[0] = empty;
                            return e;
                        }())};
    auto m = loadBytes(test::buildIt(desc));
    ASSERT_EQ(m->numInstruments, 2);
    const Instrument& i = m->instruments[0];
    EXPECT_STREQ(i.name, "strings");
    EXPECT_EQ(i.newNoteAction, kNewNoteFade);
    EXPECT_EQ(i.duplicateCheckType, kDuplicateCheckSample);
    EXPECT_EQ(i.duplicateCheckAction, kDuplicateActionOff);
    EXPECT_EQ(i.fadeout, 256);
    EXPECT_EQ(i.pitchPanSeparation, -32);
    EXPECT_EQ(i.pitchPanCentre, 61);
    EXPECT_EQ(i.globalVolume, 100);
    EXPECT_TRUE(i.usesDefaultPanning);
    EXPECT_EQ(i.defaultPanning, 20);
    EXPECT_EQ(i.randomVolume, 25);
    EXPECT_EQ(i.randomPanning, 10);
    EXPECT_TRUE(i.usesFilterCutoff);
    EXPECT_EQ(i.filterCutoff, 90);
    EXPECT_FALSE(i.usesFilterResonance);
    // The value is kept even though the flag says it is not used, so code that applies the
    // resonance has to look at usesFilterResonance first.
    EXPECT_EQ(i.filterResonance, 30);
    EXPECT_EQ(i.keyboard[60].note, 73);
    EXPECT_EQ(i.keyboard[60].sample, 2);
    // noteToSample counts samples from 0 and keyboard from 1, so sample 2 appears as 1 here and as
    // 2 in the line above.
    EXPECT_EQ(i.noteToSample[60], 1);
    EXPECT_EQ(i.keyboard[61].note, 62);
    EXPECT_EQ(i.keyboard[61].sample, 1);
    EXPECT_EQ(i.keyboard[62].sample, 0);
    EXPECT_EQ(i.keyboard[0].sample, 0);
    // The keyboard names samples 1, 2 and 9; the 9 was rejected and does not count.
    EXPECT_EQ(i.numSamples, 2);

    const NodeEnvelope& v = i.volumeEnvelope;
    EXPECT_EQ(v.flags, kNodeEnvelopeOn | kNodeEnvelopeLoop | kNodeEnvelopeSustainLoop | kNodeEnvelopeCarry);
    ASSERT_EQ(v.numPoints, 3);
    EXPECT_EQ(v.nodes[1].tick, 10);
    EXPECT_EQ(v.nodes[2].tick, 10);
    EXPECT_EQ(v.nodes[2].value, 64);
    EXPECT_EQ(v.loopEnd, 2);
    EXPECT_EQ(v.sustainStart, 1);
    EXPECT_EQ(v.sustainEnd, 1);
    EXPECT_EQ(i.panningEnvelope.flags, kNodeEnvelopeOn);
    EXPECT_EQ(i.panningEnvelope.nodes[0].value, -32);
    EXPECT_EQ(i.pitchEnvelope.flags, kNodeEnvelopeOn | kNodeEnvelopeFilter);
    EXPECT_EQ(i.pitchEnvelope.nodes[0].value, -32);
    EXPECT_FALSE(m->instruments[1].volumeEnvelope.isOn());
    // The fixture's default pan 0x80 has bit 7 set, which for an instrument means that the pan is
    // not used.
    EXPECT_FALSE(m->instruments[1].usesDefaultPanning);
}

TEST(ItLoader, ReadsOldFormatInstruments) {
    ItFixture desc = test::basicIt();
    desc.compatibleWith = 0x0100;
    test::ItOldInstrumentFixture ins;
    ins.flags = 0x07;
    // Old records have no node count: a tick of 0xFF ends the list. The node at tick 20 behind it
    // must not be read, which leaves three points.
    ins.nodes = {{0, 64}, {8, 40}, {16, 0}, {0xFF, 3}, {20, 20}};
    ins.loopStart = 0;
    ins.loopEnd = 1;
    ins.sustainStart = 1;
    ins.sustainEnd = 2;
    ins.fadeout = 16;
    ins.newNoteAction = 2;
    ins.duplicateNoteCheck = 1;
    ins.keyboard.assign(120, {48, 2});
    desc.instruments = {test::itOldInstrumentRecord(ins)};
    auto m = loadBytes(test::buildIt(desc));
    const Instrument& i = m->instruments[0];
    EXPECT_STREQ(i.name, "old instrument");
    // The stored 16 is doubled, which brings the old format's fadeout to the scale of the new one.
    EXPECT_EQ(i.fadeout, 32);
    EXPECT_EQ(i.newNoteAction, kNewNoteOff);
    EXPECT_EQ(i.duplicateCheckType, kDuplicateCheckNote);
    EXPECT_EQ(i.duplicateCheckAction, kDuplicateActionCut);
    // The old record has no fields for global volume, default pan or pitch-pan centre, so these
    // three checks are for the values the loader fills in: full volume, no pan, and note 60
    // counted from 1.
    EXPECT_EQ(i.globalVolume, 128);
    EXPECT_FALSE(i.usesDefaultPanning);
    EXPECT_EQ(i.pitchPanCentre, 61);
    EXPECT_EQ(i.keyboard[5].note, 49);
    EXPECT_EQ(i.keyboard[5].sample, 2);
    const NodeEnvelope& v = i.volumeEnvelope;
    EXPECT_EQ(v.flags, kNodeEnvelopeOn | kNodeEnvelopeLoop | kNodeEnvelopeSustainLoop);
    ASSERT_EQ(v.numPoints, 3);  // up to the tick 0xFF
    EXPECT_EQ(v.nodes[1].tick, 8);
    EXPECT_EQ(v.nodes[1].value, 40);
    EXPECT_EQ(v.sustainEnd, 2);
    EXPECT_FALSE(i.panningEnvelope.isOn());
}

// Each kind of stored sample decodes to the same signed frames.
TEST(ItLoader, DecodesEverySampleKind) {
    // The flags bits are 0x01 for data present, 0x02 for 16-bit, 0x04 for stereo and 0x08 for
    // compressed. In convert, 0x01 means signed and 0x04 the second-order deltas of the 2.15
    // compression, so the last argument of encodeItCompressed must agree with that bit.
    struct Case {
        const char* what;
        uint8_t flags;
        uint8_t convert;
        std::vector<uint8_t> data;
        std::vector<int> frames;
    };
    // The lists hold both ends of the range, so a wrong sign or byte order shows up. For example
    // -2 is stored as FE FF when signed, and as FE 7F when unsigned, because 0x8000 is added: -2 +
    // 32768 = 0x7FFE.
    const std::vector<int> eight = {0, 127, -128, -1};
    const std::vector<int> sixteen = {0, 32767, -32768, -2};
    const Case cases[] = {
        {"8-bit signed", 0x01, 0x01, {0x00, 0x7F, 0x80, 0xFF}, eight},
        {"8-bit unsigned", 0x01, 0x00, {0x80, 0xFF, 0x00, 0x7F}, eight},
        {"16-bit signed", 0x03, 0x01, {0, 0, 0xFF, 0x7F, 0x00, 0x80, 0xFE, 0xFF}, sixteen},
        {"16-bit unsigned", 0x03, 0x00, {0, 0x80, 0xFF, 0xFF, 0x00, 0x00, 0xFE, 0x7F}, sixteen},
        {"8-bit stereo: the left side", 0x05, 0x01, {0x00, 0x7F, 0x80, 0xFF, 1, 2, 3, 4}, eight},
        {"8-bit compressed", 0x09, 0x01, test::encodeItCompressed(eight, false, false), eight},
        {"8-bit compressed 2.15", 0x09, 0x05, test::encodeItCompressed(eight, false, true), eight},
        {"16-bit compressed", 0x0B, 0x01, test::encodeItCompressed(sixteen, true, false), sixteen},
        {"16-bit compressed 2.15", 0x0B, 0x05, test::encodeItCompressed(sixteen, true, true), sixteen},
        {"stereo compressed: the first chain", 0x0D, 0x01,
         [&] {
             auto left = test::encodeItCompressed(eight, false, false);
             // The right side is nothing but fives, a value absent from the expected frames, so
             // decoding the wrong chain or mixing the two cannot pass.
             auto right = test::encodeItCompressed({5, 5, 5, 5}, false, false);
             left.insert(left.end(), right.begin(), right.end());
             return left;
         }(),
         eight},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ItFixture desc = test::basicIt();
        ItSampleFixture s;
        s.flags = c.flags;
        s.convert = c.convert;
        // The length counts frames and not bytes: the 16-bit cases store 8 bytes for it, and the
        // stereo case has 4 bytes per side, of which the first 4 are the left.
        s.length = 4;
        s.data = c.data;
        desc.samples = {s};
        auto m = loadBytes(test::buildIt(desc));
        const Sample& loaded = m->samples[0];
        ASSERT_EQ(loaded.length, 4u);
        ASSERT_NE(loaded.data, nullptr);
        std::vector<int> got;
        for (int k = 0; k < 4; ++k) got.push_back(loaded.is16Bit() ? loaded.data16()[k] : loaded.data8()[k]);
        EXPECT_EQ(got, c.frames);
    }
}

TEST(ItLoader, ReadsSampleSettingsLoopsAndSustainLoops) {
    ItFixture desc = test::basicIt();
    ItSampleFixture s;
    s.name = "looped";
    s.globalVolume = 48;
    s.volume = 32;
    // For a sample, bit 7 set means that the default pan is used. This is the reverse of the
    // instrument's pan byte, where the bit must be clear.
    s.defaultPan = 0x80 | 16;
    // 0x10 and 0x20 switch on the normal and the sustain loop, 0x40 and 0x80 make each of them
    // ping-pong. The copy below drops the last two, so its normal loop runs forward.
    s.flags = 0x01 | 0x10 | 0x20 | 0x40 | 0x80;  // both loops ping-pong
    s.length = 100;
    s.loopBegin = 10;
    s.loopEnd = 90;
    s.sustainBegin = 20;
    s.sustainEnd = 200;  // past the end: cut to it
    s.c5Speed = 16726;
    s.vibrato = {8, 16, 32, 3};
    // Each byte equals its index, so the checks on frames 90 and 91 can tell whether loading wrote
    // anything behind the loop end. The values stay below 128 and read the same as signed bytes.
    for (int k = 0; k < 100; ++k) s.data.push_back(static_cast<uint8_t>(k));
    ItSampleFixture forward = s;
    forward.flags = 0x01 | 0x10 | 0x20;
    forward.sustainBegin = 100;  // at the end: no sustain loop
    forward.vibrato = {0, 0, 0, 7};  // an unknown waveform: sine
    ItSampleFixture empty;
    empty.flags = 0;  // a header without data
    empty.length = 50;
    desc.samples = {s, forward, empty};
    auto m = loadBytes(test::buildIt(desc));
    const Sample& a = m->samples[0];
    EXPECT_STREQ(a.name, "looped");
    EXPECT_EQ(a.globalVolume, 48);
    EXPECT_EQ(a.defaultVolume, 32);
    EXPECT_EQ(a.volume, scaleVolume64(32));
    EXPECT_TRUE(a.usesDefaultPanning);
    EXPECT_EQ(a.defaultPanning, 16);
    EXPECT_EQ(a.defaultFlags, kSampleSetsVolume | kSampleSetsPanning);
    EXPECT_EQ(a.loopMode(), kSampleLoopPingPong);
    EXPECT_EQ(a.loopStart, 10u);
    // Loop ends are exclusive: 90 - 10 = 80. The sustain loop also comes to 80, but from its cut
    // end: 100 - 20.
    EXPECT_EQ(a.loopLength, 80u);
    EXPECT_EQ(a.sustainMode, kSampleLoopPingPong);
    EXPECT_EQ(a.sustainStart, 20u);
    EXPECT_EQ(a.sustainLength, 80u);
    EXPECT_EQ(a.c5Speed, 16726u);
    // An octave above the usual C-5 rate: C-5 (note 61) sounds like C-6 at 8363 Hz.
    EXPECT_EQ(a.relativeNote, 0);
    EXPECT_EQ(a.autoVibratoSpeed, 8);
    EXPECT_EQ(a.autoVibratoDepth, 16);
    EXPECT_EQ(a.autoVibratoSweep, 32);
    EXPECT_EQ(a.autoVibratoWaveform, kWaveRandom);
    const Sample& b = m->samples[1];
    EXPECT_EQ(b.loopMode(), kSampleLoopForward);
    EXPECT_EQ(b.sustainMode, kSampleLoopNone);
    EXPECT_EQ(b.autoVibratoWaveform, kWaveSine);
    // The frames behind a loop that ends before the sample end stay as stored.
    EXPECT_EQ(b.data8()[90], 90);
    EXPECT_EQ(b.data8()[91], 91);
    EXPECT_EQ(m->samples[2].data, nullptr);
    // The header claims 50 frames, but with the data bit clear the length must drop to 0, so that
    // no frame is expected behind the null data pointer.
    EXPECT_EQ(m->samples[2].length, 0u);
}

TEST(ItLoader, UnpacksPatternsWithMasksAndLastValues) {
    ItFixture desc = test::basicIt();
    test::ItPatternFixture p;
    p.rows = 4;
    // An entry starts with the channel number plus one. If bit 7 is set, a new mask byte follows;
    // otherwise the channel's last mask applies. Mask bits 0 to 3 read a note, instrument, volume
    // byte and effect pair from the stream, in that order, and bits 4 to 7 repeat the channel's
    // last values instead. A 0 ends the row, so four rows need four such zeros.
    p.packed = {
        // Row 0: channel 0 everything; channel 4 note off; channel 5 note cut with the volume
        // column's panning; channel 6 a note fade with volume column e3.
        0x81, 0x0F, 59, 2, 10, 19, 0xB3, 0x85, 0x01, 255, 0x86, 0x05, 254, 160, 0x87, 0x05, 130, 108, 0,
        // Row 1: channel 0 reuses its mask (all four items read again).
        0x01, 119, 3, 200, 20, 0x10, 0,
        // Row 2: channel 0 takes every item from memory.
        0x81, 0xF0, 0,
        // Row 3: channel 1 an effect beyond Z and a volume byte in no range.
        0x82, 0x0C, 126, 27, 0x55, 0,
    };
    desc.patterns = {p};
    desc.orders = {0, 255};
    auto m = loadBytes(test::buildIt(desc));
    // The highest channel with an entry is 6, counted from 0, which makes seven channels, although
    // channels 1 to 3 are almost or wholly empty.
    ASSERT_EQ(m->numChannels, 7);
    const Pattern& pat = m->patterns[0];
    ASSERT_EQ(pat.rows, 4);
    ASSERT_EQ(pat.numEffects, 2);
    // A cell is six bytes here: note, instrument, then a code and operand for the volume column
    // and another pair for the effect. With a different numEffects the length of 6 would be wrong.
    auto cell = [&](unsigned row, unsigned channel) {
        const uint8_t* c = pat.cell(row, channel);
        return std::vector<int>(c, c + 6);
    };
    EXPECT_EQ(cell(0, 0), (std::vector<int>{60, 2, fx::kItVolumeSet, 10, fx::kPatternLoop, 3}));
    EXPECT_EQ(cell(0, 4), (std::vector<int>{kNoteKeyOff, 0, 0, 0, 0, 0}));
    EXPECT_EQ(cell(0, 5), (std::vector<int>{kNoteCut, 0, fx::kItVolumePanning, 32, 0, 0}));
    EXPECT_EQ(cell(0, 6), (std::vector<int>{kNoteFade, 0, fx::kItVolumePortaDown, 3, 0, 0}));
    // The volume byte 200 falls in the range starting at 193, so its operand is 200 - 193 = 7. The
    // note 119 is the highest key and becomes 120.
    EXPECT_EQ(cell(1, 0), (std::vector<int>{120, 3, fx::kItVolumeTonePorta, 7, fx::kItTempoSlide, 0x10}));
    EXPECT_EQ(cell(2, 0), cell(1, 0));
    EXPECT_EQ(cell(3, 1), (std::vector<int>{0, 0, 0, 0, 0, 0}));
    // Channel 0 has no entry in row 3. Its remembered values must not leak into the row, since
    // memory counts only when a mask asks for it.
    EXPECT_EQ(cell(3, 0), (std::vector<int>{0, 0, 0, 0, 0, 0}));
}

// The volume column's ranges and each effect letter's code, operands as stored.
TEST(ItLoader, ConvertsVolumeColumnAndEffects) {
    struct VolumeCase {
        uint8_t stored;
        uint8_t code, operand;
    };
    // The rows probe the edges of the ranges. The operand is the distance from the start of the
    // range: 74 is 74 - 65 = 9, the last fine slide up, and 75 begins the next range at 0. The
    // bytes 125 and 213 lie just past a range and must give no effect.
    const VolumeCase volumes[] = {
        {0, fx::kItVolumeSet, 0},          {64, fx::kItVolumeSet, 64},       {65, fx::kItVolumeFineUp, 0},
        {74, fx::kItVolumeFineUp, 9},      {75, fx::kItVolumeFineDown, 0},   {85, fx::kItVolumeSlideUp, 0},
        {95, fx::kItVolumeSlideDown, 0},   {105, fx::kItVolumePortaDown, 0}, {115, fx::kItVolumePortaUp, 0},
        {124, fx::kItVolumePortaUp, 9},    {125, fx::kNone, 0},              {128, fx::kItVolumePanning, 0},
        {192, fx::kItVolumePanning, 64},   {193, fx::kItVolumeTonePorta, 0}, {203, fx::kItVolumeVibrato, 0},
        {212, fx::kItVolumeVibrato, 9},    {213, fx::kNone, 0},
    };
    struct EffectCase {
        uint8_t command, operand;
        uint8_t code, outOperand;
    };
    // Command numbers count the letters from A = 1, so 19 is S. Its subcommands B, C, D and E get
    // codes of their own with the low digit as operand (0xB2 becomes a pattern loop of 2), while
    // the others listed keep the whole byte. Command 20 splits at 0x20: from there on it sets the
    // tempo, below it slides. An unknown command loses its operand too.
    const EffectCase effects[] = {
        {1, 0x05, fx::kSetSpeed, 0x05},           {2, 0x03, fx::kPositionJump, 0x03},
        {3, 0x10, fx::kPatternBreak, 0x10},       {4, 0x0F, fx::kCombinedVolumeSlide, 0x0F},
        {5, 0xF2, fx::kPortaDownFine, 0xF2},      {6, 0x20, fx::kPortaUpFine, 0x20},
        {7, 0x08, fx::kTonePorta, 0x08},          {8, 0x48, fx::kVibrato, 0x48},
        {9, 0x21, fx::kTremor, 0x21},             {10, 0x37, fx::kArpeggio, 0x37},
        {11, 0x01, fx::kVibratoVolSlide, 0x01},   {12, 0x10, fx::kTonePortaVolSlide, 0x10},
        {13, 0x40, fx::kItChannelVolume, 0x40},   {14, 0xF1, fx::kItChannelVolumeSlide, 0xF1},
        {15, 0x80, fx::kSampleOffset, 0x80},      {16, 0x0F, fx::kItPanningSlide, 0x0F},
        {17, 0x13, fx::kMultiRetrigger, 0x13},    {18, 0x48, fx::kTremolo, 0x48},
        {19, 0x31, fx::kItExtended, 0x31},        {19, 0x73, fx::kItExtended, 0x73},
        {19, 0x91, fx::kItExtended, 0x91},        {19, 0x00, fx::kItExtended, 0x00},
        {19, 0xB2, fx::kPatternLoop, 2},          {19, 0xC3, fx::kNoteCut, 3},
        {19, 0xD1, fx::kNoteDelay, 1},            {19, 0xE4, fx::kPatternDelay, 4},
        {20, 0x20, fx::kSetTempo, 0x20},          {20, 0x1F, fx::kItTempoSlide, 0x1F},
        {21, 0x44, fx::kFineVibrato, 0x44},       {22, 0x80, fx::kItGlobalVolume, 0x80},
        {23, 0x0F, fx::kItGlobalVolumeSlide, 0x0F}, {24, 0x80, fx::kSetPanning, 0x80},
        {25, 0x48, fx::kItPanbrello, 0x48},       {26, 0x7F, fx::kItMidiMacro, 0x7F},
        {0, 0x33, fx::kNone, 0},                  {31, 0x33, fx::kNone, 0},
    };
    test::ItPatternFixture p;
    // One pattern runs both tables side by side, a case of each per row. There are 36 effects and
    // 17 volume bytes, so rows from 17 on carry an effect alone.
    p.rows = static_cast<uint16_t>(std::max(std::size(volumes), std::size(effects)));
    for (size_t r = 0; r < p.rows; ++r) {
        // The marker 0x81 gives channel 0 a fresh mask in each row, so no row depends on the one
        // before. The volume byte has to be pushed before the effect pair, because that is the
        // order in which the mask's items are read.
        std::vector<uint8_t> entry = {0x81, 0};
        if (r < std::size(volumes)) {
            entry[1] |= 0x04;
            entry.push_back(volumes[r].stored);
        }
        if (r < std::size(effects)) {
            entry[1] |= 0x08;
            entry.push_back(effects[r].command);
            entry.push_back(effects[r].operand);
        }
        p.packed.insert(p.packed.end(), entry.begin(), entry.end());
        p.packed.push_back(0);
    }
    ItFixture desc = test::basicIt();
    desc.patterns = {p};
    desc.orders = {0};
    auto m = loadBytes(test::buildIt(desc));
    const Pattern& pat = m->patterns[0];
    for (size_t r = 0; r < std::size(volumes); ++r) {
        SCOPED_TRACE(static_cast<int>(volumes[r].stored));
        // Slot 0 of a cell holds the volume column and slot 1 the effect column.
        EXPECT_EQ(pat.cell(static_cast<unsigned>(r), 0)[cellEffectOffset(0)], volumes[r].code);
        EXPECT_EQ(pat.cell(static_cast<unsigned>(r), 0)[cellOperandOffset(0)], volumes[r].operand);
    }
    for (size_t r = 0; r < std::size(effects); ++r) {
        SCOPED_TRACE(testing::Message() << "command " << int(effects[r].command) << " operand " << int(effects[r].operand));
        EXPECT_EQ(pat.cell(static_cast<unsigned>(r), 0)[cellEffectOffset(1)], effects[r].code);
        EXPECT_EQ(pat.cell(static_cast<unsigned>(r), 0)[cellOperandOffset(1)], effects[r].outOperand);
    }
}

TEST(ItLoader, SampleModeGivesEachSampleAnInstrument) {
    ItFixture desc = test::basicIt();
    // Bit 0x04 is clear, so the song's own instrument is passed over and one is made for each of
    // the two samples. Each maps its keys straight to its sample: key 30 plays note 31, counted
    // from 1, with sample 2.
    desc.flags = 0x09;  // no instruments
    auto m = loadBytes(test::buildIt(desc));
    EXPECT_EQ(m->flags & kModuleInstrumentMode, 0);
    ASSERT_EQ(m->numInstruments, 2);
    EXPECT_STREQ(m->instruments[1].name, "packed");
    EXPECT_EQ(m->instruments[1].noteToSample[30], 1);
    EXPECT_EQ(m->instruments[1].keyboard[30].note, 31);
    EXPECT_EQ(m->instruments[1].keyboard[30].sample, 2);
}

// Damaged files: offsets, counts and lengths that lie load safely or fail with -8.
// The basic song ends with the sample data: 4 bytes of the 8-bit sample, then the
// compressed 16-bit one.
TEST(ItLoader, EveryCutFallsOnItsSide) {
    const ItFixture desc = test::basicIt();
    const std::vector<uint8_t> good = test::buildIt(desc);
    // The offset where sample data begins, found by counting back from the end. This holds only
    // while buildIt writes the two samples' data last. A cut from here on leaves headers and
    // patterns whole and just shortens samples.
    const size_t data = good.size() - desc.samples[0].data.size() - desc.samples[1].data.size();
    test::expectEveryPrefixFallsOnItsSide(good, loadIt, {{data, good.size()}});
}

TEST(ItLoader, DamagedFilesSayWhy) {
    // Takes a plain function pointer, so the lambdas passed in cannot capture anything. The damage
    // goes into the description before it is built, so the rest of the file stays consistent
    // around it.
    auto damaged = [](void (*damage)(ItFixture&)) {
        ItFixture desc = test::basicIt();
        damage(desc);
        return test::buildIt(desc);
    };
    // A text in the third place is the reason a file is refused. With a null there the file still
    // loads, and the fourth text tells what was lost. In the overlong sample the 13 bytes are its
    // own 4 plus the 9 of the compressed sample behind it: a 2-byte block count and 7 bytes of
    // data.
    test::expectDamagedFilesSayWhy(loadIt, {
        {"not an IT file at all", std::vector<uint8_t>(300, 0), "not a module: no known signature"},
        {"cut in the header", std::vector<uint8_t>(100, 0), "cut short: the header needs 192 bytes, the file has 100"},
        {"a pattern of 0 rows", damaged([](ItFixture& d) { d.patterns[0]->rows = 0; }), "pattern 0 has 0 rows: 1 to 1024 can be played"},
        {"a pattern of 5000 rows", damaged([](ItFixture& d) { d.patterns[0]->rows = 5000; }),
         "pattern 0 has 5000 rows: 1 to 1024 can be played"},
        {"a pattern length beyond the file", damaged([](ItFixture& d) { d.patterns[1]->length = 60000; }),
         "pattern 1 says 60000 bytes, 14 are left"},
        {"an instrument record shorter than its size", damaged([](ItFixture& d) { d.instruments[0].resize(100); }),
         "cut short: instrument 1's header needs 554 bytes from byte 218, the file has 522"},
        {"offsets beyond the file", damaged([](ItFixture& d) {
             // The two pointers lie near the tops of the signed and unsigned 32-bit ranges. A
             // bounds check adding a length in 32 bits could wrap round and accept them:
             // 0xFFFFFFFF + 1 is 0.
             d.samples[0].pointer = 0x7FFFFFF0;
             d.samples[1].pointer = 0xFFFFFFFF;
         }), nullptr, "sample 1 has no data: the file ends before it"},
        {"a sample longer than its data", damaged([](ItFixture& d) { d.samples[0].length = 0xFFFFFFFF; }), nullptr,
         "sample 1 is cut short: 13 of 4294967295 bytes are in the file"},
        // A compressed sample is cut to what its blocks can code: 7 bytes, 56 frames at most.
        {"a compressed sample longer than its blocks", damaged([](ItFixture& d) { d.samples[1].length = 0xFFFFFFF0; }),
         nullptr, "sample 2 is cut short: its compressed data holds 56 of 4294967280 frames"},
        {"orders naming missing patterns", damaged([](ItFixture& d) { d.orders = {7, 200, 0, 255}; }), nullptr},
    });
    ItFixture desc = test::basicIt();
    desc.samples[1].length = 0xFFFFFFF0;
    // A coded frame takes at least one bit, so 7 bytes limit the length to 7 * 8 = 56. The length
    // field must be cut to this before anyone trusts it for memory or playback.
    EXPECT_EQ(loadBytes(test::buildIt(desc))->samples[1].length, 56u);
}

// ---- Real songs -------------------------------------------------------------------------

struct RealIt {
    const char* file;
    const char* title;
    // samplesWithData can be smaller than samples, since a song may hold sample headers with a
    // name and no frames.
    int orders, instruments, samples, samplesWithData, patterns;
    bool instrumentMode;
};

TEST(ItLoader, RealSongsLoadWithTheirCounts) {
    const RealIt songs[] = {
        {"cuyo-data/cuyo.it", "", 9, 2, 2, 2, 7, true},
        // Sample mode: one instrument per sample.
        {"gltron/song_revenge_of_cats.it", "Revenge of the Cats", 68, 53, 53, 39, 60, false},
        {"tomatoes-data/IHaveNoTomatoes.it", "I Have No Tomatoes", 59, 23, 23, 22, 100, false},
    };
    auto dir = test::corpusDir();
    if (!dir) GTEST_SKIP() << "no corpus: run tools/fetch-corpus.sh";
    int found = 0;
    for (const RealIt& song : songs) {
        const std::filesystem::path path = *dir / song.file;
        // A partial corpus is accepted: missing songs are passed over, and the test counts as
        // skipped only when none of them was there.
        if (!std::filesystem::exists(path)) continue;
        ++found;
        SCOPED_TRACE(song.file);
        auto m = std::make_unique<Module>();
        ASSERT_EQ(loadModule(*m, path), 0);
        EXPECT_MODULE_VALID(*m);
        EXPECT_EQ(m->titleText(), song.title);
        EXPECT_EQ(m->songLength, song.orders);
        EXPECT_EQ(m->numInstruments, song.instruments);
        EXPECT_EQ(m->numSamples, song.samples);
        int withData = 0;
        for (int s = 0; s < m->numSamples; ++s) withData += m->samples[s].data != nullptr;
        EXPECT_EQ(withData, song.samplesWithData);
        EXPECT_EQ(m->numPatterns, song.patterns);
        EXPECT_EQ((m->flags & kModuleInstrumentMode) != 0, song.instrumentMode);
        // The song has to reach its end within the limit of 1800. The lower bound of 20 seconds
        // catches a song that loads but stops almost at once, for instance through a misread order
        // list.
        const SongDuration d = measureSongDuration(*m, 1800, kDefaultPlaybackRules);
        EXPECT_TRUE(d.ends);
        EXPECT_GT(d.seconds, 20.0);
    }
    if (found == 0) GTEST_SKIP() << "no IT songs in the corpus";
}

TEST(ItLoader, EveryBehaviourSuiteModuleLoads) {
    // This one file only serves to find the folder; the loop then goes through every .it file
    // beside it, in whatever order the directory gives.
    auto any = test::testdataFile("behaviour/it/tremolo.it");
    if (!any) GTEST_SKIP() << "behaviour suite not present";
    int count = 0;
    for (const auto& e : std::filesystem::directory_iterator(any->parent_path())) {
        if (e.path().extension() != ".it") continue;
        SCOPED_TRACE(e.path().filename().string());
        auto m = std::make_unique<Module>();
        ASSERT_EQ(loadModule(*m, e.path()), 0);
        EXPECT_MODULE_VALID(*m);
        EXPECT_NE(m->flags & kModuleImpulseRules, 0);
        // Unlike the real songs, these need not come to an end within the limit; a duration above
        // zero is enough.
        EXPECT_FALSE(measureSongDuration(*m, 600, kDefaultPlaybackRules).seconds <= 0.0);
        ++count;
    }
    // The count is exact, so adding or removing a module in the folder means changing it here. It
    // also keeps an almost empty folder from passing.
    EXPECT_EQ(count, 60);
}

}  // namespace
}  // namespace quorvia
