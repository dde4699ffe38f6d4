// The behaviour songs of the MOD, S3M, XM and IT suites (one playback behaviour each, built
// against the original trackers) and the outcome each has today under the tracker rules. A change of any outcome
// fails: a song that starts to pass moves to Pass here, one that stops passing is a
// regression. docs/playback-differences.md explains every song that does not pass.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cli/module_json.h"
#include "tests/behaviour_check.h"
#include "tests/test_support.h"

namespace quorvia {
namespace {

using test::BehaviourCase;
using test::Design;
using test::Outcome;

TEST(Behaviour, ModSuite) {
    const BehaviourCase table[] = {
        {"AmigaLimitsFinetune.mod", Outcome::ByEar},  // one melody, to be heard in tune (it is: 2:1 throughout)
        {"DelayBreak.mod", Outcome::Differs},  // unjudgeable: recorded from a player that skips E9x on a first tick without a note
        {"InstrDelay.mod", Outcome::Differs, Design::LeftEqualsRightButForAnOffset},  // 1 of 37 frames: the recording's decay after a note
        {"NoteDelay-NextRow.mod", Outcome::Differs},
        {"PatternDelaysRetrig.mod", Outcome::Pass},
        {"PortaSmpChange.mod", Outcome::Differs},  // unjudgeable: its sides agree only where the old sample keeps playing, not where Protracker swaps it
        {"PortaTarget.mod", Outcome::ByEar},  // one channel, to be heard (its pitches follow the description)
        {"PTInstrVolume.mod", Outcome::Pass, Design::FirstEqualsFourthChannel},
        {"PTRetrigger.mod", Outcome::Pass, Design::LeftEqualsRightButForAnOffset},
        {"PTSwapEmpty.mod", Outcome::Pass},
        {"TempoChange.mod", Outcome::Differs, Design::LeftEqualsRightButForAnOffset},  // 1 of 31 frames: a volume cut ramped over 4 ms where the recording cuts at once
    };
    test::checkBehaviourSuite("behaviour/mod", table);
}

TEST(Behaviour, S3mSuite) {
    const BehaviourCase table[] = {
        {"AdlibZeroVolumeNote.s3m", Outcome::Silent},
        {"FreqLimits.s3m", Outcome::ByEar},  // one channel, to be heard
        {"NoCombinedSlidesOnFirstTick-Fast.s3m", Outcome::Pass},
        {"NOP.s3m", Outcome::Silent},
        {"OffsetPastSampleEnd.s3m", Outcome::Pass},
        {"OxxMemoryWithRetrig.s3m", Outcome::ByEar},  // a voice counts
        {"PatternDelays.s3m", Outcome::Differs, Design::LeftEqualsRightButForAnOffset},  // 4 of 142 frames: the recording ends a note 20 ms late at 1.72 s, 10 ms elsewhere
        {"PeriodLimit.s3m", Outcome::Pass},
        {"PortaAfterArp.s3m", Outcome::Pass},
        {"RetrigAfterNoteCut.s3m", Outcome::Pass},
        {"TonePortamentoWithAdlibNote.s3m", Outcome::Silent},
        {"weirdloop.s3m", Outcome::ByEar},  // a voice counts
    };
    test::checkBehaviourSuite("behaviour/s3m", table);
}

TEST(Behaviour, XmSuite) {
    const BehaviourCase table[] = {
        {"3xx-no-old-samp-noft.xm", Outcome::Pass},
        {"3xxins.xm", Outcome::Differs},
        {"ArpeggioClamp.xm", Outcome::Pass},
        {"ArpSlide.xm", Outcome::Pass},
        {"AutoVibratoSweepKeyOff.xm", Outcome::Pass},
        {"delay1.xm", Outcome::ByEar},  // a drum beat to be heard
        {"delay3.xm", Outcome::Differs},
        {"delaycut.xm", Outcome::Pass},
        {"E90.xm", Outcome::Pass},
        {"EnvOff.xm", Outcome::Pass},
        {"Finetune-Precision.xm", Outcome::Pass},
        {"FineVol-LinkMem.xm", Outcome::Pass, Design::SilentButForAnOffset},  // the two voices cancel but for a constant
        // Plays no recording (samples 2 and 3 are unused) and from row 8 sounds on one side
        // only: its sides cannot agree.
        {"FT2PanLaw.xm", Outcome::Differs},
        {"GlobalVolume.xm", Outcome::Differs},
        {"keyoff+instr.xm", Outcome::Pass},
        {"lowest.xm", Outcome::Pass},
        {"NoteLimit2.xm", Outcome::Differs},  // one frame of 19, where the exact clock moves a note end
        {"NoteOff2.xm", Outcome::Pass},
        {"NoteOffFadeNoEnv.xm", Outcome::Pass},
        {"NoteOffVolume.xm", Outcome::Pass},
        {"OffDelay.xm", Outcome::Pass},
        {"PanMemory.xm", Outcome::ByEar},  // every note is meant to sound on the right only
        {"PanOff.xm", Outcome::Pass},
        // Holds the tracker's left and right outputs at the two edges, where they add to ours:
        // a panning played right leaves the sides equal only at the centre.
        {"PanSlideZero.xm", Outcome::Differs},
        {"pathead.xm", Outcome::Pass},
        // Its recorded side plays about 150 ppm slow: from 27 s its note starts fall 7 ms and
        // more behind ours, and the check runs to 60 s: SongsPassBesideTheirUnjudgeableParts
        {"PatLoop-Infinite.xm", Outcome::Differs},
        {"PatLoop-Nested.xm", Outcome::Differs},  // unjudgeable: loops of two channels on one row, random in Fasttracker 2
        {"PatLoop-Various.xm", Outcome::Pass},
        {"PatternDelay-NoteDelay.xm", Outcome::Pass},
        {"PatternDelaysRetrig.xm", Outcome::Pass},
        {"porta-delay.xm", Outcome::Pass},
        {"Porta-LinkMem_old.xm", Outcome::Pass},
        {"Porta-Pickup.xm", Outcome::Differs},
        {"PortaJustStoppedNote.xm", Outcome::Pass},
        {"retrig.xm", Outcome::Differs},
        {"RetrigTick0.xm", Outcome::Pass},
        {"SamplePortaInInstrument.xm", Outcome::Pass},
        {"TonePortamentoMemory.xm", Outcome::Pass},
        {"TremoloWaveforms.xm", Outcome::Pass},
        {"TremorInstr.xm", Outcome::Differs},  // one frame of 33 at a note end the recording's clock moves: SongsPassBesideTheirUnjudgeableParts
        {"VibratoCombinations.xm", Outcome::Pass},
        {"VibratoWaveforms.xm", Outcome::Pass},
    };
    test::checkBehaviourSuite("behaviour/xm", table);
}

TEST(Behaviour, ItSuite) {
    const BehaviourCase table[] = {
        {"Autovibrato-Reset.it", Outcome::Pass},
        {"BidiPrecision.it", Outcome::Pass},
        {"cut-carry.it", Outcome::Pass},
        {"DNA-NoInstr.it", Outcome::Differs, Design::SilentWhenRight},  // only its first frame sounds: SongsPassBesideTheirUnjudgeableParts
        {"DoubleSlideCompatGxx.it", Outcome::Pass},
        {"emptyslot.it", Outcome::Pass},
        {"EnvLoopEscape.it", Outcome::Pass},
        {"EnvOffLength.it", Outcome::Pass},
        {"extreme-filter-test-1.it", Outcome::ByEar},  // to be heard free of scratches
        {"Fade-Porta.it", Outcome::Pass},
        {"filter-nna.it", Outcome::Pass, Design::RecordedAtFullScale},
        {"filter-reset-envelope.it", Outcome::Pass, Design::SilentWhenRight},
        {"FilterEnvReset.it", Outcome::Pass, Design::RecordedAtFullScale},
        {"FilterPortaSmpChange.it", Outcome::Pass},
        {"FineVolColSlide.it", Outcome::Pass},
        {"fltmacro.it", Outcome::Pass},
        {"globalvol-invalid.it", Outcome::Pass, Design::SilentWhenRight},
        {"GlobalVolume-Macro.it", Outcome::Differs},  // unjudgeable in two parts: SongsPassBesideTheirUnjudgeableParts
        {"gxsmp2.it", Outcome::Differs},  // one frame of 28, a step of the recording after the notes end: SongsPassBesideTheirUnjudgeableParts
        {"InitialNoteMemory.it", Outcome::Pass},
        {"ins-flt-porta-reset.it", Outcome::Pass},
        {"ins-ox.it", Outcome::Differs},  // sound card output, unjudgeable at note starts and in its second pattern: SongsPassBesideTheirUnjudgeableParts
        {"ins-xx.it", Outcome::Differs},  // sound card output, unjudgeable at note starts: SongsPassBesideTheirUnjudgeableParts
        {"InstrumentNumberChange.it", Outcome::Pass},
        {"LinearSlides.it", Outcome::Pass},
        {"LoopStartAfterPatternEnd.it", Outcome::Pass},
        {"MacroExtendedParam.it", Outcome::Pass, Design::SilentButForAnOffset},
        {"NoMap.it", Outcome::Pass},
        {"NoSlide.it", Outcome::Pass},
        {"NoteFade-SmpMode.it", Outcome::Pass},
        {"noteoff3.it", Outcome::Pass},
        {"Off-Porta-CompatGxx.it", Outcome::Pass},
        {"OffsetWithInstr.it", Outcome::Pass},
        {"PanReset.it", Outcome::Pass, Design::SilentWhenRight},  // the two channels cancel
        {"PatternDelay-NoteDelay.it", Outcome::Pass},
        {"PatternDelaysRetrig.it", Outcome::Pass},
        {"porta-offset.it", Outcome::Pass},
        {"PortaInsNum.it", Outcome::Pass},
        {"PortaJustStoppedNote.it", Outcome::Pass},
        {"PortaResetAfterRetrigger.it", Outcome::Pass},
        {"PortaSampleCompat.it", Outcome::Pass},
        {"RandomWaveform.it", Outcome::ByEar},  // random panbrello: only how long a value holds can match
        {"ResetEnvNoteOffOldFx2.it", Outcome::Pass},
        {"retrig.it", Outcome::Pass},
        {"s7xinsnum.it", Outcome::Pass, Design::RecordedAtFullScale},
        {"SampleSustainAfterPorta.it", Outcome::Pass},
        {"SampleSustainAfterPortaInstrMode.it", Outcome::Pass},
        {"scx.it", Outcome::Pass},
        {"SmpInsPanSurround.it", Outcome::ByEar},  // both channels play alike, panned fully left, then right
        {"surround-pan.it", Outcome::Pass},
        {"SwapNNA.it", Outcome::Pass},
        {"swing1.it", Outcome::Pass},
        {"swing3.it", Outcome::ByEar},  // random swing: only its statistics can match
        {"swing5.it", Outcome::ByEar},  // random swing: only its statistics can match
        {"tremolo.it", Outcome::Differs, Design::RecordedAtFullScale},  // random from 12.07 s: SongsPassBesideTheirUnjudgeableParts
        {"vibrato.it", Outcome::Pass},
        {"VibratoSweep0.it", Outcome::Pass},
        {"VolColMemory.it", Outcome::Pass},
        {"weirdloop.it", Outcome::ByEar},  // a voice counts
        {"ZxxSecrets.it", Outcome::Pass},
    };
    test::checkBehaviourSuite("behaviour/it", table);
}

// The check that takes one gain out first still finds what really differs: a song whose
// level differs by more than one gain (GlobalVolume-Macro.it, whose recorded side gets the
// global volume twice in some rows and a random volume in others), and a full-scale
// recording whose right side is faded out over the song.
TEST(Behaviour, TakingOutOneGainStillFindsRealDifferences) {
    auto macro = test::testdataFile("behaviour/it/GlobalVolume-Macro.it");
    auto recorded = test::testdataFile("behaviour/it/s7xinsnum.it");
    if (!macro || !recorded) GTEST_SKIP() << "behaviour songs not present";

    test::StereoRender render = test::renderSides(test::readFileBytes(*macro));
    EXPECT_EQ(test::compareSides(test::removeOneGain(render.frames), render.sampleRate).outcome, Outcome::Differs);

    render = test::renderSides(test::readFileBytes(*recorded));
    double gainDb = 0;
    EXPECT_EQ(test::compareSides(test::removeOneGain(render.frames, &gainDb), render.sampleRate).outcome, Outcome::Pass);
    EXPECT_NEAR(gainDb, 4.1, 0.3);
    const size_t frames = render.frames.size() / 2;
    for (size_t i = 0; i < frames; ++i) {
        const double fade = 1.0 - 0.9 * static_cast<double>(i) / static_cast<double>(frames);
        render.frames[2 * i + 1] = static_cast<int16_t>(render.frames[2 * i + 1] * fade);
    }
    EXPECT_EQ(test::compareSides(test::removeOneGain(render.frames), render.sampleRate).outcome, Outcome::Differs);
}

// Songs that cannot pass as a whole, shown to play right everywhere but in the parts that no
// comparison can judge: with those parts silenced on both sides (and the recording's one
// gain taken out) they pass.
// - tremolo.it from 12.07 s: the random waveform's pattern, whose values come from our own
//   generator.
// - GlobalVolume-Macro.it, rows 11 to 13 and 24 to 35 of both patterns (0.12 s a row): in
//   the first the V commands turn down the recording's own channel too, so the recorded side
//   gets the global volume twice (6 dB under ours at V40, 12 dB at V20); the second plays an
//   instrument with a random volume swing of 100 %.
// - ins-ox.it and ins-xx.it, 30 ms around each of their note starts (every 16 rows of 0.0987
//   s): these two are recorded from a sound card, whose notes start at full level at once,
//   where the tracker's own output (that of the other recordings) glides in over about 15
//   ms; and ins-ox.it's second pattern, where the sound card restarts the envelopes of each
//   new note that the tracker's output carries on (the song's description says so).
// - gxsmp2.it, 0.747 to 0.76 s: the notes end at 0.747 s on both sides, and the recording
//   then holds one step of its 8 bits for 5 ms.
// - DNA-NoInstr.it (silent when right), its first frame: the recording holds the tracker's
//   glide in of the first note, and played as a sample it glides in once more.
// - TremorInstr.xm, 1.48 to 1.50 s: the tremor silences the note at 1.486 s here and 1.2 ms
//   later in the recording, so the analysis frame that starts at 1.486 s holds 14 frames of
//   the note on our side and 67 on the recording's. The recording's ticks last 1722.3 frames
//   (its tremor's edges over 78 ticks), between the 1722.66 of exact ticks at tempo 64 and
//   the 1722 of ticks that drop the fraction, as Fasttracker 2's rules here do: whichever the
//   rule, a note end drifts against the recording by about a third of a frame a tick.
TEST(Behaviour, SongsPassBesideTheirUnjudgeableParts) {
    struct Case {
        const char* file;
        std::vector<std::pair<double, double>> aside;  // seconds
        bool takeOutOneGain = true;  // false: compared as they stand (no full-scale recording)
        bool silentWhenRight = false;
    };
    constexpr double kRow = 0.12, kPattern = 36 * kRow;
    constexpr double kInsRow = 6 * 2.5 / 152, kInsSection = 16 * kInsRow;
    std::vector<std::pair<double, double>> insStarts;
    for (int n = 1; n < 12; ++n) insStarts.emplace_back(n * kInsSection - 0.01, n * kInsSection + 0.02);
    std::vector<std::pair<double, double>> insOxAside = insStarts;
    insOxAside.emplace_back(64 * kInsRow, 128 * kInsRow);
    const Case cases[] = {
        {"behaviour/it/tremolo.it", {{12.07, 1e9}}},
        {"behaviour/it/GlobalVolume-Macro.it",
         {{11 * kRow, 14 * kRow}, {24 * kRow, kPattern}, {kPattern + 11 * kRow, kPattern + 14 * kRow},
          {kPattern + 24 * kRow, 1e9}}},
        {"behaviour/it/ins-xx.it", insStarts, false},
        {"behaviour/it/ins-ox.it", insOxAside, false},
        {"behaviour/it/DNA-NoInstr.it", {{0.0, 2048.0 / 44100}}, false, true},
        {"behaviour/it/gxsmp2.it", {{0.7466, 0.76}}, false},
        {"behaviour/xm/TremorInstr.xm", {{1.48, 1.50}}, false},
        {"behaviour/xm/PatLoop-Infinite.xm", {{26.8, 1e9}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto file = test::testdataFile(c.file);
        if (!file) GTEST_SKIP() << "behaviour songs not present";
        test::StereoRender render = test::renderSides(test::readFileBytes(*file));
        ASSERT_EQ(render.loadResult, 0);
        auto judged = [&c, &render] {
            const Outcome o =
                test::compareSides(c.takeOutOneGain ? test::removeOneGain(render.frames) : render.frames, render.sampleRate)
                    .outcome;
            if (!c.silentWhenRight) return o;
            return o == Outcome::Silent ? Outcome::Pass : Outcome::Differs;
        };
        EXPECT_EQ(judged(), Outcome::Differs);
        for (const auto& [from, to] : c.aside) {
            const size_t first = static_cast<size_t>(from * render.sampleRate) * 2;
            const size_t last = std::min(render.frames.size(), static_cast<size_t>(std::min(to, 1e4) * render.sampleRate) * 2);
            for (size_t k = first; k < last; ++k) render.frames[k] = 0;
        }
        EXPECT_EQ(judged(), Outcome::Pass);
    }
}

// The classic rules never change: every MOD, S3M and XM suite song renders under them to
// the PCM it always has (tests/golden/classic_behaviour.txt), so a rule field that leaks
// into the classic rules shows here by its song. Only a loader that now reads a song
// differently may write the file anew (QV_UPDATE_GOLDEN=1), saying so.
TEST(Behaviour, ClassicRulesPlayTheSuitesAsTheyAlwaysHave) {
    const auto golden = std::filesystem::path(QV_SOURCE_DIR) / "tests/golden/classic_behaviour.txt";
    std::map<std::string, std::string> expected;
    {
        std::ifstream in(golden);
        std::string key, hash;
        while (in >> key >> hash) expected[key] = hash;
    }
    std::map<std::string, std::string> got;
    for (const char* suite : {"behaviour/mod", "behaviour/s3m", "behaviour/xm"}) {
        auto descriptions = test::testdataFile(std::string(suite) + "/DESCRIPTIONS.md");
        if (!descriptions) GTEST_SKIP() << "behaviour songs not present";
        for (const auto& entry : std::filesystem::directory_iterator(descriptions->parent_path())) {
            if (entry.path().filename() == "DESCRIPTIONS.md") continue;
            const test::StereoRender render =
                test::renderSides(test::readFileBytes(entry.path()), 200, 60.0, 0, PlaybackRules::Classic);
            ASSERT_EQ(render.loadResult, 0) << entry.path();
            got[std::string(suite) + "/" + entry.path().filename().string()] =
                cli::sha256Hex(render.frames.data(), render.frames.size() * sizeof(int16_t));
        }
    }
    if (std::getenv("QV_UPDATE_GOLDEN")) {
        std::ofstream out(golden);
        for (const auto& [key, hash] : got) out << key << " " << hash << "\n";
        return;
    }
    for (const auto& [key, hash] : got) EXPECT_EQ(hash, expected[key]) << key;
    EXPECT_EQ(got.size(), expected.size()) << "songs added to or taken from the suites";
}

}  // namespace
}  // namespace quorvia
