// Row-start and per-tick effects: a cell in, the channel or voice tick by tick out.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/classic/classic_engine.h"
#include "tests/song_fixture.h"

namespace quorvia {
namespace {

using test::CellFixture;
using test::Fx;
using test::SongBuilder;

// The step the voice gets for an Amiga period at 44100 Hz.
int32_t stepOfPeriod(int32_t period) {
    // Gives 16.16 fixed-point sample frames per output frame, cutting the fraction at each step.
    // Period 1712 gives 14317056 / 1712 = 8362 Hz, then 8362 * 48695 >> 15 = 12426. The tests
    // compare exactly, so reordering the divisions would break them. The product needs 64 bits,
    // since it passes the signed 32-bit range for frequencies above 44100.
    int64_t frequency = 14317056 / period;
    return static_cast<int32_t>((frequency * (0x7FFFFFFF / 44100)) >> 15);
}

// One row of a table-driven test. The length of expected decides how many ticks of the last row
// are played, and the trailing members have defaults, so a case names them only when it needs
// them.
struct EffectCase {
    std::string name;
    std::vector<CellFixture> rows;  // channel 0, rows 0, 1, ...
    std::function<int(Player&)> probe;
    std::vector<int> expected;  // probe after each tick, from tick 0 of the last given row
    // Runs before the first tick, so row 0 already sees the state it leaves.
    std::function<void(Player&)> setup = nullptr;
    uint8_t sampleVolume = 255;
    uint16_t fastVolumeSlides = 0;
};

void runEffectCase(const EffectCase& c) {
    SCOPED_TRACE(c.name);
    SongBuilder b;
    // The loop spans the whole sample, so the voice cannot run out during a case.
    b.orders({0}).sample(1, 2000, 0, 2000, c.sampleVolume);
    b.module().fastVolumeSlides = c.fastVolumeSlides;
    for (size_t r = 0; r < c.rows.size(); ++r) b.cell(0, static_cast<unsigned>(r), 0, c.rows[r]);
    auto song = b.take();
    auto player = test::preparedPlayer(*song);
    if (c.setup) c.setup(*player);
    // Plays the rows before the last one in full, at 6 ticks each, without probing. Writing r + 1
    // < size keeps an empty list from wrapping around.
    for (size_t r = 0; r + 1 < c.rows.size(); ++r)
        for (int t = 0; t < 6; ++t) player->advanceTick();
    std::vector<int> got;
    for (size_t t = 0; t < c.expected.size(); ++t) {
        // Advance comes before the probe: the first call plays tick 0, so got[0] is the state
        // right after the row starts.
        player->advanceTick();
        got.push_back(c.probe(*player));
    }
    // Comparing whole lists shows the full tick sequence on a failure, not just the first wrong
    // tick.
    EXPECT_EQ(got, c.expected);
}

// The voice volume of a channel volume with no envelope, full fade, global and master.
int fullVoiceVolume(int v) { return (((v * 256) >> 7) * 255 * 256) >> 16; }

// Channel 0 as if a note had left it at `period` with `instrument`.
void setChannel(Player& p, int32_t period, int32_t instrument) {
    ChannelState& c = p.classicEngine()->channel(0);
    c.period = period;
    c.instrument = instrument;
}

int volumeOf(Player& p) { return p.view().channel(0).volume; }
int periodOf(Player& p) { return p.view().channel(0).period; }
int stepOf(Player& p) { return p.voices[0].step; }
// 1 when the sample was (re)started on this tick, then forgets it.
int restarted(Player& p) {
    bool r = (p.voices[0].flags & kVoiceNoteChange) != 0;
    p.voices[0].flags &= ~kVoiceNoteChange;
    return r ? 1 : 0;
}

TEST(Effects, SlidesAndCutsTickByTick) {
    auto at100 = [](Player& p) { setChannel(p, 100, 1); };
    auto at2000 = [](Player& p) { setChannel(p, 2000, 1); };
    // Most slides move by four times their operand on each tick but tick 0: volume slide 0x04
    // takes 255 to 239, and porta 0x10 takes 2000 to 1936. The extra fine, half extra fine and
    // by-value forms and the E-form volume slide leave out the factor, so value 5 takes 2000 to
    // 1995 and E3 adds 3. Fine forms act once, on tick 0. Limits clamp: 100 - 128 stops at 50, and
    // the tone slide's last step from 1744 stops at 1712, the period of note 49.
    const std::vector<EffectCase> cases = {
        {"volume slide down 4 per tick", {{49, 1, {{fx::kVolumeSlide, 0x04}}}}, volumeOf, {255, 239, 223, 207, 191, 175}},
        {"volume slide up", {{49, 1, {{fx::kVolumeSlide, 0x40}}}}, volumeOf, {64, 80, 96, 112, 128, 144}, nullptr, 64},
        {"volume slide x wins over y", {{49, 1, {{fx::kVolumeSlide, 0x44}}}}, volumeOf, {64, 80, 96, 112, 128, 144}, nullptr, 64},
        {"volume slide memory", {{49, 1, {{fx::kVolumeSlide, 0x20}}}, {0, 0, {{fx::kVolumeSlide, 0}}}}, volumeOf,
         {104, 112, 120, 128, 136, 144}, nullptr, 64},
        {"porta up stops at 50", {{0, 0, {{fx::kPortaUp, 0x20}}}}, periodOf, {100, 50, 50}, at100},
        {"porta down has no factor limit", {{0, 0, {{fx::kPortaDown, 0x20}}}}, periodOf, {100, 228, 356}, at100},
        {"tone portamento reaches its target", {{49, 0, {{fx::kTonePorta, 0x10}}}}, periodOf,
         {2000, 1936, 1872, 1808, 1744, 1712}, at2000},
        {"tone portamento with volume slide", {{49, 0, {{fx::kTonePortaVolSlide, 0x01}}}}, volumeOf,
         {200, 196, 192, 188, 184, 180}, [&](Player& p) { at2000(p); p.classicEngine()->channel(0).volume = 200; }},
        {"note cut on tick 3", {{49, 1, {{fx::kNoteCut, 3}}}}, volumeOf, {255, 255, 255, 0, 0, 0}},
        {"note cut 0 never cuts", {{49, 1, {{fx::kNoteCut, 0}}}}, volumeOf, {255, 255, 255, 255, 255, 255}},
        {"combined slide 0x0F falls except on tick 0", {{49, 1, {{fx::kCombinedVolumeSlide, 0x0F}}}}, volumeOf,
         {255, 195, 135, 75, 15, 0}},
        {"combined slide fine form acts once", {{49, 1, {{fx::kCombinedVolumeSlide, 0x2F}}}}, volumeOf,
         {72, 72, 72}, nullptr, 64},
        {"combined slide on tick 0 with fast slides", {{49, 1, {{fx::kCombinedVolumeSlide, 0x01}}}}, volumeOf,
         {60, 56, 52}, nullptr, 64, 1},
        {"multi retrigger every 3 ticks, volume kept", {{49, 1, {{fx::kMultiRetrigger, 0x83}}}}, restarted,
         {0, 0, 0, 1, 0, 0}},
        {"multi retrigger lowers the volume first", {{49, 1, {{fx::kMultiRetrigger, 0x13}}}}, volumeOf,
         {255, 255, 255, 251, 251, 251}},
        {"retrigger note every 2 ticks", {{49, 1, {{fx::kRetriggerNote, 2}}}}, restarted, {0, 0, 1, 0, 1, 0}},
        {"fine porta up once", {{0, 0, {{fx::kFinePortaUp, 2}}}}, periodOf, {1992, 1992, 1992}, at2000},
        {"extra fine porta down once", {{0, 0, {{fx::kExtraFinePortaDown, 3}}}}, periodOf, {2003, 2003}, at2000},
        {"half extra fine porta E5 halves", {{0, 0, {{fx::kPortaUpHalfFine, 0xE5}}}}, periodOf, {1998, 1998}, at2000},
        {"fine-capable porta F2 is 4y once", {{0, 0, {{fx::kPortaDownFine, 0xF2}}}}, periodOf, {2008, 2008}, at2000},
        {"fine-capable porta below E0 slides", {{0, 0, {{fx::kPortaUpFine, 0x02}}}}, periodOf, {2000, 1992, 1984}, at2000},
        {"porta by value has no factor 4", {{0, 0, {{fx::kPortaUpByValue, 5}}}}, periodOf, {2000, 1995, 1990}, at2000},
        {"fine volume slide E-form up by y", {{49, 1, {{fx::kVolumeSlideUpFine, 0xE3}}}}, volumeOf, {67, 67}, nullptr, 64},
        {"volume down by value", {{49, 1, {{fx::kVolumeDownByValue, 10}}}}, volumeOf, {54, 54}, nullptr, 64},
        {"fine volume up 4x", {{49, 1, {{fx::kFineVolumeUp, 2}}}}, volumeOf, {72, 72}, nullptr, 64},
    };
    for (const auto& c : cases) runEffectCase(c);
}

TEST(Effects, VibratoArpeggioAndTremoloDriveTheVoiceOnly) {
    // Vibrato x = 4, y = 8: positions 0, 4, 8, 12, 16 on ticks 1..5.
    const std::vector<EffectCase> cases = {
        {"vibrato", {{49, 1, {{fx::kVibrato, 0x48}}}}, stepOf,
         {stepOfPeriod(1712), stepOfPeriod(1712), stepOfPeriod(1712 + 24), stepOfPeriod(1712 + 44),
          stepOfPeriod(1712 + 56), stepOfPeriod(1712 + 60)}},
        {"fine vibrato has a quarter of the depth", {{49, 1, {{fx::kFineVibrato, 0x48}}}}, stepOf,
         {stepOfPeriod(1712), stepOfPeriod(1712), stepOfPeriod(1712 + 6), stepOfPeriod(1712 + 11)}},
        {"arpeggio cycles note, +3, +7", {{49, 1, {{fx::kArpeggio, 0x37}}}}, stepOf,
         {stepOfPeriod(1712), stepOfPeriod(1440), stepOfPeriod(1140), stepOfPeriod(1712), stepOfPeriod(1440)}},
        {"vibrato leaves the channel period", {{49, 1, {{fx::kVibrato, 0x48}}}}, periodOf, {1712, 1712, 1712, 1712, 1712}},
        {"tremolo moves the voice volume", {{49, 1, {{fx::kTremolo, 0x48}}}},
         [](Player& p) { return p.voices[0].volume; },
         {fullVoiceVolume(64), fullVoiceVolume(64), fullVoiceVolume(64 + 48), fullVoiceVolume(64 + 88),
          fullVoiceVolume(64 + 116)}},
        {"tremolo leaves the channel volume", {{49, 1, {{fx::kTremolo, 0x48}}}}, volumeOf, {64, 64, 64, 64}, nullptr, 64},
    };
    // A copy, because the voice case has to start at volume 64 to match its expected values and
    // the table is const.
    for (auto c : cases) {
        if (c.name.rfind("tremolo moves", 0) == 0) c.sampleVolume = 64;
        runEffectCase(c);
    }
}

// Each effect slot keeps its own memory.
TEST(Effects, MemoryIsPerSlot) {
    // The second argument gives each cell two effect slots. Row 0 slides in slot 0 and row 1
    // repeats the slide with operand 0 in slot 1.
    SongBuilder b(4, 2);
    b.orders({0}).sample(1, 2000, 0, 2000, 64);
    b.cell(0, 0, 0, {49, 1, {{fx::kVolumeSlide, 0x20}, {fx::kNone, 0}}});
    b.cell(0, 1, 0, {0, 0, {{fx::kNone, 0}, {fx::kVolumeSlide, 0}}});
    auto song = b.take();
    auto player = test::preparedPlayer(*song);
    for (int t = 0; t < 6; ++t) player->advanceTick();
    int afterRow0 = player->view().channel(0).volume;
    // Operand 0x20 adds 8 on ticks 1 to 5, so 64 becomes 104. A memory shared by the slots would
    // carry row 1 on to 144.
    EXPECT_EQ(afterRow0, 64 + 5 * 8);
    for (int t = 0; t < 6; ++t) player->advanceTick();
    EXPECT_EQ(player->view().channel(0).volume, afterRow0);  // slot 1 has no memory yet
}

// check runs after the first tick of row 1, so it sees only what the row start did.
struct RowStartCase {
    std::string name;
    CellFixture second;  // row 1 of channel 0, after a note 49 with instrument 1 on row 0
    std::function<void(Module&)> prepareSong;
    std::function<void(Player&)> check;
};

TEST(Effects, RowStartNotesInstrumentsAndCuts) {
    // Row 0 leaves volume 10 while the sample's own volume is 200, so a reset by the instrument is
    // told apart from a kept volume. The portamento target 3424 is twice 1712, one octave below
    // note 49. The envelope case uses a flat curve at 256, so that the envelope cannot move the
    // volume by itself.
    const std::vector<RowStartCase> cases = {
        {"instrument without note resets the volume, keeps the sound", {0, 1, {}}, nullptr,
         [](Player& p) {
             EXPECT_EQ(p.view().channel(0).volume, 200);
             EXPECT_EQ(p.voices[0].flags & kVoiceNoteChange, 0u);
         }},
        {"note without instrument restarts the sample", {51, 0, {}}, nullptr,
         [](Player& p) {
             EXPECT_EQ(p.view().channel(0).volume, 10);
             EXPECT_NE(p.voices[0].flags & kVoiceNoteChange, 0u);
             EXPECT_TRUE(p.view().channel(0).keyOn);
         }},
        {"tone portamento note sets only the target", {37, 0, {{fx::kTonePorta, 0}}}, nullptr,
         [](Player& p) {
             EXPECT_EQ(p.view().channel(0).targetPeriod, 3424);
             EXPECT_EQ(p.view().channel(0).note, 49);
             EXPECT_EQ(p.voices[0].flags & kVoiceNoteChange, 0u);
         }},
        {"key off without envelope silences, voice runs", {kNoteKeyOff, 0, {}}, nullptr,
         [](Player& p) {
             EXPECT_EQ(p.view().channel(0).volume, 0);
             EXPECT_FALSE(p.view().channel(0).keyOn);
             EXPECT_NE(p.voices[0].flags & kVoiceActive, 0u);
         }},
        {"note cut without envelope stops the voice", {kNoteCut, 0, {}}, nullptr,
         [](Player& p) {
             EXPECT_EQ(p.view().channel(0).volume, 0);
             EXPECT_EQ(p.voices[0].flags & kVoiceActive, 0u);
         }},
        {"note cut with an active volume envelope does nothing", {kNoteCut, 0, {}},
         [](Module& m) {
             Envelope e;
             e.numPoints = 2;
             e.points[1] = {10, 256};
             e.points[0] = {0, 256};
             e.type = kEnvelopeOn;
             m.appendVolumeEnvelope(e);
             m.numVolumeEnvelopes = 1;
             m.samples[0].volumeEnvelope = 1;
         },
         [](Player& p) {
             EXPECT_EQ(p.view().channel(0).volume, 10);
             EXPECT_NE(p.voices[0].flags & kVoiceActive, 0u);
         }},
        {"values from 123 up are no note", {123, 0, {}}, nullptr,
         [](Player& p) {
             EXPECT_EQ(p.view().channel(0).note, 49);
             EXPECT_EQ(p.voices[0].flags & kVoiceNoteChange, 0u);
         }},
        {"note 255 with an instrument reads no map entry", {255, 1, {}}, nullptr,
         [](Player& p) { EXPECT_EQ(p.view().channel(0).note, 49); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SongBuilder b;
        b.orders({0}).sample(1, 2000, 0, 2000, 200);
        // Must follow sample(), since the envelope case writes to samples[0].
        if (c.prepareSong) c.prepareSong(b.module());
        // The set-volume effect overrides the 200 that instrument 1 brings.
        b.cell(0, 0, 0, {49, 1, {{fx::kSetVolume, 10}}});
        b.cell(0, 1, 0, c.second);
        auto song = b.take();
        auto player = test::preparedPlayer(*song);
        for (int t = 0; t < 6; ++t) player->advanceTick();
        // Both checks confirm the starting point; without them a case that expects no change could
        // pass on a channel that never played.
        ASSERT_EQ(player->view().channel(0).volume, 10);
        ASSERT_NE(player->voices[0].flags & kVoiceActive, 0u);
        // Drops the flag from row 0's note, so a set flag can only come from row 1.
        player->voices[0].flags &= ~kVoiceNoteChange;
        player->advanceTick();
        c.check(*player);
    }
}

TEST(Effects, SampleOffsetStartsDropsOrWraps) {
    struct Case {
        std::string name;
        unsigned length, loopStart, loopLength;
        std::vector<Fx> effects;
        bool starts;
        int position;
    };
    // An operand counts 256 frames: 0x10 is offset 4096. In the loop from 1000 to 2000 the part
    // past the loop start wraps, 3096 % 1000 = 96, so the voice starts at 1096. The long form
    // reads the next slot's operand even though that slot's code is kNone: 2 * 256 + 1 * 65536 =
    // 66048, inside the 70000 frames.
    const std::vector<Case> cases = {
        {"inside an unlooped sample", 8000, 0, 0, {{fx::kSampleOffset, 0x10}}, true, 4096},
        {"past the end of an unlooped sample is dropped", 2000, 0, 0, {{fx::kSampleOffset, 0x10}}, false, 0},
        {"past a forward loop wraps into it", 3000, 1000, 1000, {{fx::kSampleOffset, 0x10}}, true, 1000 + 3096 % 1000},
        {"long offset: operand x 256 + next slot x 65536", 70000, 0, 0, {{fx::kLongSampleOffset, 2}, {fx::kNone, 1}}, true,
         512 + 65536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SongBuilder b(4, 2);
        b.orders({0}).sample(1, c.length, c.loopStart, c.loopLength);
        b.cell(0, 0, 0, {49, 1, c.effects});
        auto song = b.take();
        auto player = test::preparedPlayer(*song);
        player->advanceTick();
        EXPECT_EQ((player->voices[0].flags & kVoiceActive) != 0, c.starts);
        if (c.starts) {
            // Only ticks are advanced and no audio is rendered, so the position is still the start
            // position.
            EXPECT_EQ(player->voices[0].position, c.position);
        }
    }
}

// A looped sample whose loop holds no frames (as a model may carry one that no loader
// made) never divides by its loop length.
TEST(Effects, ZeroLengthLoopWithOffset) {
    SongBuilder b;
    b.orders({0}).sample(1, 100);
    b.cell(0, 0, 0, {49, 1, {{fx::kSampleOffset, 0x01}}});
    auto song = b.take();
    // Set on the finished song because the sample was built without a loop. Wrapping offset 256
    // into this loop would compute a remainder by 0.
    Sample& s = song->samples[0];
    s.type = kSampleLoopForward;
    s.loopStart = 10;
    s.loopLength = 0;
    auto player = test::preparedPlayer(*song);
    player->advanceTick();
    EXPECT_EQ(player->voices[0].flags & kVoiceActive, 0u);  // offset 256 is past the 100 frames
    // Second round: the sample is now empty but still marked as looped. The reset makes row 0 and
    // its offset play again from the start.
    s.length = 0;
    player->reset(0);
    player->advanceTick();
    EXPECT_EQ(player->voices[0].flags & kVoiceActive, 0u);
}

}  // namespace
}  // namespace quorvia
