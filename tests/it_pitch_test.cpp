// Impulse Tracker pitch: note frequencies, linear and Amiga slides with their limits, exact
// offsets and the mixer step.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/tracker/it_pitch.h"

namespace quorvia {
namespace {

// Notes count from 0 here, with 60 sounding at c5Speed itself, so 72 doubles it and 48 halves it,
// rounded down from 4181.5. Notes outside 0 to 119 are held at the nearest end, and a frequency
// too high to represent gives 0.
TEST(ItPitch, NoteFrequencies) {
    struct Case {
        int note;
        uint32_t c5Speed, expected;
    };
    for (const Case& c : {Case{60, 8363, 8363}, {72, 8363, 16726}, {48, 8363, 4181}, {61, 8363, 8860}, {0, 8363, 261},
                          {119, 44100, 1331995}, {-5, 8363, 261}, {500, 44100, 1331995}, {60, 0, 0},
                          {119, 0xFFFFFFFFu, 0}}) {
        SCOPED_TRACE(std::to_string(c.note) + " " + std::to_string(c.c5Speed));
        EXPECT_EQ(itNoteFrequency(c.note, c.c5Speed), c.expected);
    }
}

TEST(ItPitch, SlidesByUnits) {
    struct Case {
        std::string name;
        uint32_t frequency;
        int32_t units;
        bool linear;
        uint32_t expected;
    };
    // Linear slides have 64 units to a semitone and 768 to an octave. Amiga slides go through a
    // period, 1712 at 8363 Hz: 16 units up leave 1696, and 8363 * 1712 / 1696 is 8441. At 1000000
    // Hz the period is only about 14.3, so 15 units use it up and the result is 0.
    const std::vector<Case> cases = {
        {"F10: a semitone up", 8363, 64, true, 8860},
        {"E10: a semitone down", 8363, -64, true, 7893},
        {"no slide", 8363, 0, true, 8363},
        {"extra fine FE1 by the fine table", 100000, 1, true, 100090},
        {"extra fine EE1", 100000, -1, true, 99909},
        {"from 16 units in steps of four: 17 is 16", 100000, 17, true, 101454},
        {"22 units slide as 20", 100000, 22, true, 101821},
        {"four octaves in three table steps", 1000, 3072, true, 15993},
        {"too high stops the voice", 0x40000000, 1020, true, 0},
        {"down to nothing", 1, -64, true, 0},
        {"Amiga up: the period falls", 8363, 16, false, 8441},
        {"Amiga down: the period rises", 8363, -16, false, 8285},
        {"Amiga period at 0 stops the voice", 1000000, 15, false, 0},
        {"Amiga from 0 Hz stays stopped", 0, -4, false, 0},
        {"Amiga: any slide up far enough stops", 0xFFFFFFFFu, INT32_MAX, false, 0},
        {"Amiga: any slide down far enough nears 0 Hz", 0xFFFFFFFFu, INT32_MIN, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(itSlide(c.frequency, c.units, c.linear), c.expected);
    }
}

TEST(ItPitch, ExactShiftsAndVibrato) {
    EXPECT_EQ(itShiftLinear(8363, 768), 16726u);
    EXPECT_EQ(itShiftLinear(8363, -768), 4181u);
    EXPECT_EQ(itShiftLinear(8363, 384), 11827u);
    EXPECT_EQ(itShiftLinear(8363, -1), 8355u);  // down one unit and rounded down, not a whole octave
    // An exact shift stops at kItMaxFrequency, whereas a slide that goes too high returns 0 and so
    // ends the voice.
    EXPECT_EQ(itShiftLinear(8363, 768 * 30), kItMaxFrequency);
    EXPECT_EQ(itShiftLinear(8363, -768 * 30), 0u);
    EXPECT_EQ(itShiftLinear(0, 7680), 0u);
    EXPECT_EQ(itShiftLinear(8363, INT32_MIN), 0u);
    EXPECT_EQ(itShiftLinear(8363, INT32_MAX), kItMaxFrequency);
    // Unlike a slide, 22 units are 22 units.
    EXPECT_GT(itShiftLinear(100000, 22), itLinearSlide(100000, 22));

    // Vibrato uses the slide's coarse steps, so 22 units act as 20.
    EXPECT_EQ(itVibratoFrequency(100000, 22, true), itLinearSlide(100000, 20));
    EXPECT_EQ(itVibratoFrequency(8363, 16, false), 8441u);
    // A vibrato peak that would stop the voice leaves the pitch as it is.
    EXPECT_EQ(itVibratoFrequency(1000000, 15, false), 1000000u);
}

TEST(ItPitch, MixerSteps) {
    // Steps are 16.16 fixed point: 0x10000 advances one sample frame per output frame. A rate of 0
    // gives a step of 0 instead of a division by zero.
    EXPECT_EQ(itFrequencyStep(44100, 44100), 0x10000);
    EXPECT_EQ(itFrequencyStep(22050, 44100), 0x8000);
    EXPECT_EQ(itFrequencyStep(8363, 0), 0);
    EXPECT_EQ(itFrequencyStep(kItMaxFrequency, 8000), 0x7FFFFFFF);
    Voice v{};
    itSetVoiceStep(v, 88200, 44100);
    EXPECT_EQ(v.step, 0x20000);
    EXPECT_EQ(v.stepReciprocal, 0xFFFFFFFFu / 0x20000u);
    // A stopped voice must also get a reciprocal of 0, as dividing by its zero step is not
    // possible.
    itSetVoiceStep(v, 0, 44100);
    EXPECT_EQ(v.step, 0);
    EXPECT_EQ(v.stepReciprocal, 0u);
}

}  // namespace
}  // namespace quorvia
