// The behaviour songs of the MOD, S3M and XM suites (one playback behaviour each, built
// against the original trackers) and the outcome each has today. A change of any outcome
// fails: a song that starts to pass moves to Pass here, one that stops passing is a
// regression. docs/playback-differences.md explains every song that does not pass.
#include <gtest/gtest.h>

#include "tests/behaviour_check.h"

namespace quorvia {
namespace {

using test::BehaviourCase;
using test::Design;
using test::Outcome;

TEST(Behaviour, ModSuite) {
    const BehaviourCase table[] = {
        {"AmigaLimitsFinetune.mod", Outcome::ByEar},  // one melody, to be heard in tune
        {"DelayBreak.mod", Outcome::Differs},
        {"InstrDelay.mod", Outcome::Differs},
        {"NoteDelay-NextRow.mod", Outcome::Differs},
        {"PatternDelaysRetrig.mod", Outcome::Differs},
        {"PortaSmpChange.mod", Outcome::Differs},
        {"PortaTarget.mod", Outcome::ByEar},  // one channel, to be heard in tune
        {"PTInstrVolume.mod", Outcome::Differs},
        {"PTRetrigger.mod", Outcome::Differs},
        {"PTSwapEmpty.mod", Outcome::Differs},
        {"TempoChange.mod", Outcome::Differs},
    };
    test::checkBehaviourSuite("behaviour/mod", table);
}

TEST(Behaviour, S3mSuite) {
    const BehaviourCase table[] = {
        {"AdlibZeroVolumeNote.s3m", Outcome::Silent},
        {"FreqLimits.s3m", Outcome::ByEar},  // one channel, to be heard
        {"NoCombinedSlidesOnFirstTick-Fast.s3m", Outcome::Differs},
        {"NOP.s3m", Outcome::Silent},
        {"OffsetPastSampleEnd.s3m", Outcome::Differs},
        {"OxxMemoryWithRetrig.s3m", Outcome::ByEar},  // a voice counts
        {"PatternDelays.s3m", Outcome::Differs},
        {"PeriodLimit.s3m", Outcome::Differs},
        {"PortaAfterArp.s3m", Outcome::Differs},
        {"RetrigAfterNoteCut.s3m", Outcome::Differs},
        {"TonePortamentoWithAdlibNote.s3m", Outcome::Silent},
        {"weirdloop.s3m", Outcome::ByEar},  // a voice counts
    };
    test::checkBehaviourSuite("behaviour/s3m", table);
}

TEST(Behaviour, XmSuite) {
    const BehaviourCase table[] = {
        {"3xx-no-old-samp-noft.xm", Outcome::Differs},
        {"3xxins.xm", Outcome::Differs},
        {"ArpeggioClamp.xm", Outcome::Differs},
        {"ArpSlide.xm", Outcome::Pass},
        {"AutoVibratoSweepKeyOff.xm", Outcome::Pass},
        {"delay1.xm", Outcome::ByEar},  // a drum beat to be heard
        {"delay3.xm", Outcome::Differs},
        {"delaycut.xm", Outcome::Differs},
        {"E90.xm", Outcome::Pass},
        {"EnvOff.xm", Outcome::Differs},
        {"Finetune-Precision.xm", Outcome::Pass},
        {"FineVol-LinkMem.xm", Outcome::Differs, Design::SilentWhenRight},
        {"FT2PanLaw.xm", Outcome::Differs},
        {"GlobalVolume.xm", Outcome::Differs},
        {"keyoff+instr.xm", Outcome::Differs},
        {"lowest.xm", Outcome::Differs},
        {"NoteLimit2.xm", Outcome::Pass},
        {"NoteOff2.xm", Outcome::Differs},
        {"NoteOffFadeNoEnv.xm", Outcome::Differs},
        {"NoteOffVolume.xm", Outcome::Differs},
        {"OffDelay.xm", Outcome::Differs},
        {"PanMemory.xm", Outcome::ByEar},  // every note is meant to sound on the right only
        {"PanOff.xm", Outcome::Pass},
        {"PanSlideZero.xm", Outcome::Differs},
        {"pathead.xm", Outcome::Pass},
        {"PatLoop-Infinite.xm", Outcome::Differs},
        {"PatLoop-Nested.xm", Outcome::Differs},
        {"PatLoop-Various.xm", Outcome::Pass},
        {"PatternDelay-NoteDelay.xm", Outcome::Differs},
        {"PatternDelaysRetrig.xm", Outcome::Differs},
        {"porta-delay.xm", Outcome::Pass},
        {"Porta-LinkMem_old.xm", Outcome::Differs},
        {"Porta-Pickup.xm", Outcome::Differs},
        {"PortaJustStoppedNote.xm", Outcome::Pass},
        {"retrig.xm", Outcome::Differs},
        {"RetrigTick0.xm", Outcome::Differs},
        {"SamplePortaInInstrument.xm", Outcome::Pass},
        {"TonePortamentoMemory.xm", Outcome::Differs},
        {"TremoloWaveforms.xm", Outcome::Differs},
        {"TremorInstr.xm", Outcome::Differs},
        {"VibratoCombinations.xm", Outcome::Pass},
        {"VibratoWaveforms.xm", Outcome::Differs},
    };
    test::checkBehaviourSuite("behaviour/xm", table);
}

}  // namespace
}  // namespace quorvia
