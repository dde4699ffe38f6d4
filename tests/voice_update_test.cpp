// Periods, frequencies, envelopes, automatic vibrato and the voice values they give.
#include <gtest/gtest.h>

#include "engine/classic/classic_engine.h"
#include "tests/song_fixture.h"

namespace quorvia {
namespace {

using test::SongBuilder;

// A prepared player on a small four-channel song, using linear periods or, with false, the Amiga
// kind. Tests reach the engine's channels and the resulting voices through it.
struct Fixture {
    explicit Fixture(bool linear) {
        SongBuilder b(4, 1, linear);
        b.orders({0}).sample(1, 100);
        song = b.take();
        player = test::preparedPlayer(*song);
        player->advanceTick();  // takes in the pattern: 4 channels to update
    }
    // Declared before the player, so it is destroyed after the player that was prepared from it.
    std::unique_ptr<Module> song;
    std::unique_ptr<Player> player;
};

TEST(VoiceUpdate, NotePeriodsAndFrequenciesInBothModels) {
    struct Case {
        bool linear;
        int note, relativeNote, finetune;
        int period, frequency;
    };
    // Twelve notes up takes 12 x 64 = 768 off a linear period (4608 to 3840) but halves an Amiga
    // one (3424 to 1712); both double the frequency. A linear finetune of -128 is a whole semitone
    // down, 4608 + 64 = 4672.
    const Case cases[] = {
        {true, 49, 0, 0, 4608, 8363},
        {true, 61, 0, 0, 3840, 16726},
        {true, 49, 0, -128, 4672, 0},
        {true, 130, 0, 0, 7680 - 119 * 64, 0},  // limited to note 120
        {false, 37, 0, 0, 3424, 4181},
        {false, 49, 0, 0, 1712, 8362},
        // B with the highest finetune interpolates towards the entry past the table's end.
        {false, 12, 0, 127, 13792 + (15 * (13696 - 13792)) / 16, 0},
        // Finetunes between table entries (eight per semitone) move the period by a
        // sixteenth of an entry per step: -35 is 13/16 of the way from entry 5 to entry 6
        // (entry 8 is the note itself, 27392 = 16 x 1712).
        {false, 49, 0, -35, (28000 + (13 * (27776 - 28000)) / 16) >> 4, 0},
        {false, 49, 0, -48, 28000 >> 4, 0},
        {false, 49, 0, 16, 27200 >> 4, 0},
        {false, 49, 0, 24, (27200 + (8 * (27008 - 27200)) / 16) >> 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.linear ? "linear " : "amiga ") << c.note << " " << c.finetune);
        Fixture f(c.linear);
        int32_t period = f.player->classicEngine()->notePeriod(c.note, c.relativeNote, c.finetune);
        EXPECT_EQ(period, c.period);
        // A frequency of 0 marks a case that checks the period only.
        if (c.frequency) {
            EXPECT_EQ(f.player->classicEngine()->periodFrequency(period), c.frequency);
        }
    }
}

TEST(VoiceUpdate, VoiceVolumeAndPanning) {
    Fixture f(false);
    Player& p = *f.player;
    ChannelState& c = p.classicEngine()->channel(0);
    c.fade = 65536;
    for (auto [volume, expected] : {std::pair{255, 508}, std::pair{128, 255}}) {
        p.classicEngine()->setVoiceVolume(0, volume);
        EXPECT_EQ(p.voices[0].volume, expected);
    }
    // The voice keeps the volume last worked out for it, so setVoiceVolume is called again to see
    // the master volume take effect.
    p.setMasterVolume(0);
    p.classicEngine()->setVoiceVolume(0, 255);
    EXPECT_EQ(p.voices[0].volume, 0);

    // A panning envelope moves the panning only as far as the nearer edge allows.
    Envelope flat;
    // An envelope with a single point holds that point's value, so the number of updates does not
    // matter.
    flat.numPoints = 1;
    flat.type = kEnvelopeOn;
    struct Case {
        int envelope, panning, expected;
    };
    // 128 is the envelope's centre and leaves the panning alone. Panning 64 has 64 of room to the
    // nearer edge, so envelope 0 takes it to 64 - 64 = 0; panning 128 with 256 would reach 256 and
    // is limited to 255.
    for (const Case& k : {Case{256, 128, 255}, Case{256, 255, 255}, Case{0, 64, 0}, Case{128, 40, 40}}) {
        flat.points[0] = {0, static_cast<int16_t>(k.envelope)};
        c.panningEnvelopeState = {&flat, 0, 1, 0};
        c.panning = k.panning;
        p.classicEngine()->updateVoices();
        EXPECT_EQ(p.voices[0].panning, k.expected) << k.envelope << " " << k.panning;
    }
}

// The stereo separation spreads the final panning (after the envelope) around the centre.
TEST(VoiceUpdate, StereoSeparationSpreadsTheFinalPanning) {
    Fixture f(false);
    Player& p = *f.player;
    ChannelState& c = p.classicEngine()->channel(0);
    Envelope flat;
    flat.numPoints = 1;
    flat.type = kEnvelopeOn;
    flat.points[0] = {0, 192};  // halfway to the right from any panning
    struct Case {
        int separation, panning;
        bool envelope;
        int expected;
    };
    // The distance from the centre 128 is scaled by the percentage: 100 at 200% gives 128 - 28 x 2
    // = 72, and 192 at 200% would give 256, limited to 255. In the last case the envelope first
    // moves 64 to 96, and 128 - 32 x 2 = 64; spreading before the envelope would give another
    // result.
    const Case cases[] = {
        {100, 64, false, 64},   {100, 201, false, 201}, {200, 64, false, 0},  {200, 192, false, 255},
        {200, 128, false, 128}, {200, 100, false, 72},  {0, 0, false, 128},   {0, 255, false, 128},
        {150, 64, false, 32},   {50, 255, false, 191},  {200, 64, true, 64},  // 96 after the envelope
    };
    for (const Case& k : cases) {
        p.stereoSeparation = k.separation;
        c.panning = k.panning;
        c.panningEnvelopeState = {k.envelope ? &flat : nullptr, 0, 1, 0};
        p.classicEngine()->updateVoices();
        EXPECT_EQ(p.voices[0].panning, k.expected) << k.separation << "% of " << k.panning;
    }
}

TEST(VoiceUpdate, EnvelopesInterpolateSustainAndLoop) {
    Envelope e;
    e.numPoints = 4;
    e.points[0] = {0, 256};
    e.points[1] = {10, 0};
    e.points[2] = {20, 100};
    e.points[3] = {30, 200};
    e.type = kEnvelopeOn;
    EnvelopeState s{&e, 0, 1, 0};
    std::vector<int> values;
    // The value is read before the advance, so values[t] is the envelope after t ticks. Tick 5
    // lies halfway from 256 to 0, giving 128, and tick 25 halfway from 100 to 200, giving 150.
    for (int t = 0; t <= 40; ++t) {
        values.push_back(ClassicEngine::envelopeValue(s, -1));
        ClassicEngine::advanceEnvelope(s, true);
    }
    EXPECT_EQ(values[0], 256);
    EXPECT_EQ(values[5], 128);
    EXPECT_EQ(values[10], 0);
    EXPECT_EQ(values[25], 150);
    EXPECT_EQ(values[30], 200);
    EXPECT_EQ(values[40], 200);  // holds at the last point

    e.type = kEnvelopeOn | kEnvelopeSustain;
    e.sustainPoint = 1;
    s = {&e, 0, 1, 0};
    for (int t = 0; t < 50; ++t) ClassicEngine::advanceEnvelope(s, true);
    EXPECT_EQ(ClassicEngine::envelopeValue(s, -1), 0);  // held on point 1 while the key is down
    // Five ticks after the release the position is 15, halfway from point 1 (0) to point 2 (100),
    // hence 50.
    for (int t = 0; t < 5; ++t) ClassicEngine::advanceEnvelope(s, false);
    EXPECT_EQ(ClassicEngine::envelopeValue(s, -1), 50);

    e.type = kEnvelopeOn | kEnvelopeLoop;
    e.loopStart = 1;
    e.loopEnd = 3;
    s = {&e, 0, 1, 0};
    // The loop runs from position 10 to 30. The thirtieth tick reaches the end and goes back to 10
    // within the same tick, so the loop repeats every 20 ticks.
    for (int t = 0; t < 30; ++t) ClassicEngine::advanceEnvelope(s, true);
    EXPECT_EQ(s.currentPoint, 1);
    EXPECT_EQ(s.position, 10);
    EXPECT_EQ(ClassicEngine::envelopeValue(s, -1), 0);

    // The state refers to the envelope by pointer, so clearing the type here takes effect without
    // a new state.
    e.type = 0;
    EXPECT_EQ(ClassicEngine::envelopeValue(s, -1), -1);  // off: the default
}

TEST(VoiceUpdate, EnvelopesWithFewerThanTwoPointsHold) {
    Envelope e;
    e.type = kEnvelopeOn | kEnvelopeLoop;
    // These loop points refer to no existing point, so following them would read outside the
    // envelope's used points.
    e.loopStart = 255;
    e.loopEnd = 1;
    EnvelopeState s{&e, 0, 1, 0};
    EXPECT_EQ(ClassicEngine::envelopeValue(s, 77), 77);  // no point: as if there were no envelope
    e.numPoints = 1;
    e.points[0] = {5, 40};
    // Both points share position 5, so interpolating between them would also divide by a distance
    // of zero.
    e.points[1] = {5, 999};  // beyond the points: never read
    for (int t = 0; t < 10; ++t) {
        EXPECT_EQ(ClassicEngine::envelopeValue(s, 77), 40);
        ClassicEngine::advanceEnvelope(s, false);
    }
}

TEST(VoiceUpdate, AutomaticVibratoWaveformsAndSweep) {
    Fixture f(false);
    ChannelState c;
    c.autoVibratoOn = true;
    c.autoVibrato.shape = WaveShape::Square;
    c.autoVibrato.depth = 64;
    // One cycle is 256 positions, the range of the 8-bit counter. The square adds 31 to the period
    // in the first half and takes 31 off in the second; steps of 4 land on both sides of the
    // change, at 124 and 128.
    for (int pos = 0; pos < 256; pos += 4) {
        c.autoVibratoState.position = static_cast<uint8_t>(pos);
        EXPECT_EQ(f.player->classicEngine()->autoVibrato(c, 1000), pos < 128 ? 1031 : 969) << pos;
    }
    c.autoVibrato.sweep = 4;
    // At 2 of 4 sweep steps half the swing applies: 31 / 2 rounds down to 15, giving 1015.
    c.autoVibratoState.sweep = 2;
    c.autoVibratoState.position = 0;
    EXPECT_EQ(f.player->classicEngine()->autoVibrato(c, 1000), 1015);  // half way in
    c.autoVibratoOn = false;
    EXPECT_EQ(f.player->classicEngine()->autoVibrato(c, 1000), 1000);
}

TEST(VoiceUpdate, FadeOutAfterKeyOffWithAnEnvelope) {
    Fixture f(false);
    Player& p = *f.player;
    Envelope e;
    e.numPoints = 1;
    e.points[0] = {0, 256};
    e.type = kEnvelopeOn;
    ChannelState& c = p.classicEngine()->channel(0);
    c.volumeEnvelopeState = {&e, 0, 1, 0};
    c.fade = 65536;
    c.fadeoutStep = 30000;
    c.keyOn = true;
    p.classicEngine()->updateVoices();
    EXPECT_EQ(c.fade, 65536);
    // From here each update takes off 30000: 65536, 35536, 5536. The third step is larger than
    // what is left, so the fade has to stop at 0 instead of going negative.
    c.keyOn = false;
    p.classicEngine()->updateVoices();
    p.classicEngine()->updateVoices();
    p.classicEngine()->updateVoices();
    EXPECT_EQ(c.fade, 0);
}

TEST(VoiceUpdate, PitchEnvelopeNeverGivesANegativeStep) {
    Fixture f(false);
    Player& p = *f.player;
    Envelope e;
    e.numPoints = 1;
    e.points[0] = {0, 0};  // -128 x 63 Hz
    e.type = kEnvelopeOn;
    p.classicEngine()->channel(0).pitchEnvelopeState = {&e, 0, 1, 0};
    p.classicEngine()->setVoicePitch(0, 20000);  // 715 Hz
    // 715 Hz less 128 x 63 = 8064 Hz is below zero, so the step is limited to 0. Its reciprocal
    // must then be set to 0 as well, since dividing by the step is impossible.
    EXPECT_EQ(p.voices[0].step, 0);
    EXPECT_EQ(p.voices[0].stepReciprocal, 0u);
    // 128 is the centre of the pitch envelope and adds no shift, leaving the 8362 Hz of period
    // 1712. The step is that frequency over the 44100 Hz rate with 16 fraction bits: 8362 x 48695
    // >> 15 = 12426, about 0.19 samples per frame.
    e.points[0] = {0, 128};
    p.classicEngine()->setVoicePitch(0, 1712);
    EXPECT_EQ(p.voices[0].step, static_cast<int32_t>((8362LL * (0x7FFFFFFF / 44100)) >> 15));
    EXPECT_EQ(p.voices[0].stepReciprocal, 0xFFFFFFFFu / static_cast<uint32_t>(p.voices[0].step));
}

}  // namespace
}  // namespace quorvia
