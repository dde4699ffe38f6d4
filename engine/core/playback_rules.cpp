#include "engine/core/playback_rules.h"

#include "module/format_table.h"
#include "module/module.h"
#include "module/pattern_cell.h"

namespace quorvia {
namespace {

// Protracker's effect rules in the trackers that brought them to the PC (Multi Tracker,
// DSIK, Asylum): the file's own pannings and the PC's clock, not the Amiga's.
constexpr ReplayRules kProtrackerEffects = {
    .name = "protracker-effects",
    .family = FormatFamily::ProtrackerEffects,
    .set = PlaybackRules::Tracker,
    .engine = RowEngine::Classic,
    .exactClock = true,
    .rounding = TickRounding::Carried,
    .followJumps = true,
    .tempoFromNextTick = true,
    .offsetPastEndStops = true,
    .patternDelay = PatternDelayKind::RepeatedRow,
    .retriggerOnFirstTickWithoutNote = true,
    .sampleSwapAtLoopEnd = true,
    .noteDelayPastRowSetsPitch = true,
};

// Multi Tracker plays the same effects, but its Fxx sets only the speed: a song that writes
// tempos there keeps 125 (absolve.mtm's own message gives its length as about 3:30, which
// it lasts so, and 4:06 with the tempos heard).
constexpr ReplayRules multiTrackerRules() {
    ReplayRules rules = kProtrackerEffects;
    rules.name = "multitracker";
    rules.family = FormatFamily::MultiTracker;
    rules.speedCommandSetsTempo = false;
    return rules;
}

// One row per format family and rule set. A family without a row of a set plays by Other's
// row of it; Impulse Tracker songs have no classic rules and keep their own.
constexpr ReplayRules kRules[] = {
    // Impulse Tracker counts each tick's frames by an integer division (its songs played
    // against recordings of the tracker stay in phase only so), and its voices' volumes
    // glide exponentially to each change, with a time constant of 4.4 ms, as the
    // recordings of its own output show at every note start and cut.
    {.name = "impulse",
     .family = FormatFamily::Impulse,
     .set = PlaybackRules::Tracker,
     .engine = RowEngine::Impulse,
     .exactClock = true,
     .rounding = TickRounding::Dropped,
     .followJumps = true,
     .gainGlideMicroseconds = 4400},
    // Protracker on a PAL Amiga: the PAL clock (period 428 sounds at 8287 Hz), the hardware's
    // channel order, set panning read as other players read such songs, a tempo change heard
    // from the tick after the one that sets it, the sample swap of an instrument number
    // without a note, a note delayed past its row giving the next row its pitch, the vibrato
    // and tremolo waveforms (the tremolo's ramp turning with the vibrato's position), its own
    // period table and its limits, slides without memory, a tone portamento that forgets its
    // target once there, a new note heard at once and at full level, as the hardware starts
    // it, and a pattern loop for each channel, its start kept.
    {.name = "protracker",
     .family = FormatFamily::Protracker,
     .set = PlaybackRules::Tracker,
     .engine = RowEngine::Classic,
     .exactClock = true,
     .rounding = TickRounding::Carried,
     .followJumps = true,
     .amigaClock = 4 * 3546895,
     .channelPanning = ChannelPanningOrder::AmigaLeftRightRightLeft,
     .setPanning = SetPanningRange::HalfWhereTheSongStaysWithin,
     .tempoFromNextTick = true,
     .offsetPastEndStops = true,
     .patternDelay = PatternDelayKind::RepeatedRow,
     .retriggerOnFirstTickWithoutNote = true,
     .vibratoWaveforms = true,
     .tremoloWaveforms = true,
     .sampleSwapAtLoopEnd = true,
     .noteDelayPastRowSetsPitch = true,
     .protrackerPeriods = true,
     .slidesWithoutMemory = true,
     .tonePortaTargetClearedOnArrival = true,
     .noteStartsAtOnce = true,
     .patternLoopPerChannel = true,
     .attackWithoutRamp = true},
    // Fasttracker 2: the square-root pan law, arpeggio by the ticks left in the row, fine
    // volume slides with a memory for each direction, an offset past the sample's end (a
    // looped sample's loop end) silencing the channel, a pattern delay repeating the row's
    // ticks (the row's last one counting), vibrato and tremolo waveforms, one tone portamento
    // memory for the volume and effect columns, note delays replaying the last note; key offs
    // (note 97, Kxx) fading a note without a volume envelope too, under a note delay
    // restarting the envelopes instead; tremor; Lxx; the volume column's commands of 0;
    // instrument numbers without a note restarting the envelopes; per-channel pattern loops;
    // new notes starting at once, envelope changes ramped over the tick and envelopes in whole
    // steps; a tremolo's volume holding; and FT2's note range.
    {.name = "fasttracker",
     .family = FormatFamily::Fasttracker,
     .set = PlaybackRules::Tracker,
     .engine = RowEngine::Classic,
     .exactClock = true,
     .rounding = TickRounding::Dropped,
     .followJumps = true,
     .offsetPastEndStops = true,
     .patternDelay = PatternDelayKind::RepeatedTicks,
     .panLaw = PanLaw::SquareRoot,
     .arpeggioOrder = ArpeggioOrder::TicksLeftModThree,
     .fineVolumeSlidesShareMemory = false,
     .offsetPastLoopEndStops = true,
     .vibratoWaveforms = true,
     .tremoloWaveforms = true,
     .volumeColumnTonePortaShared = true,
     .noteStartsAtOnce = true,
     .fadeoutWithoutEnvelope = true,
     .delayedKeyOffRestartsEnvelopes = true,
     .tremor = true,
     .keyOffAndEnvelopePositionCommands = true,
     .volumeColumnZeroOperands = true,
     .noteDelayReplaysLastNote = true,
     .multiRetriggerCountsTicks = true,
     .instrumentNumberRestartsEnvelopes = true,
     .patternLoopPerChannel = true,
     .loopStartCarriesToNextPattern = true,
     .volumeRampOverTick = true,
     .fadeoutBeforeVolume = true,
     .outOfRangeNoteKeepsPeriod = true,
     .arpeggioHighestNote = 96,
     .tremoloVolumeHolds = true,
     .envelopeWholeSteps = true,
     .portamentoDownMemoriesApart = true},
    // Scream Tracker 3: the channel pannings its channel settings, stereo flag and pan table
    // give, an offset past a sample's end stops it, a row's first pattern delay is the one
    // that counts, the vibrato's and tremolo's waves (S3x, S4x), tremor, one effect memory for most effects,
    // fast volume slides only where the song asks, retriggers that leave cut notes silent, an
    // arpeggio that sets the period, no period below 64 (a slide to 0 stops the channel),
    // channels switched off in the
    // channel settings silent, Scream Tracker 2's own tempo for its songs, notes without an
    // instrument starting at the last offset, and fine pattern delays.
    {.name = "screamtracker",
     .family = FormatFamily::ScreamTracker,
     .set = PlaybackRules::Tracker,
     .engine = RowEngine::Classic,
     .exactClock = true,
     .rounding = TickRounding::Carried,
     .followJumps = true,
     .channelPanning = ChannelPanningOrder::AsTheTrackerStarts,
     .offsetPastEndStops = true,
     .firstPatternDelayOnly = true,
     .vibratoWaveforms = true,
     .tremoloWaveforms = true,
     .tremor = true,
     .sharedEffectMemory = true,
     .fastVolumeSlidesByFile = true,
     .retriggerLeavesCutNotes = true,
     .arpeggioSetsThePeriod = true,
     .periodFloor64 = true,
     .tremorFromFirstTick = true,
     .switchedOffChannelsSilent = true,
     .tempoAsTheTrackerStarts = true,
     .offsetKeptForNotesWithoutInstrument = true,
     .tremoloRampByItsOwnPosition = true,
     .finePatternDelay = true},
    kProtrackerEffects,
    multiTrackerRules(),
    {"classic", FormatFamily::Other, PlaybackRules::Classic, RowEngine::Classic, false, TickRounding::Carried, false},
    {"tracker", FormatFamily::Other, PlaybackRules::Tracker, RowEngine::Classic, true, TickRounding::Carried, true},
};

const ReplayRules* findRules(FormatFamily family, PlaybackRules rules) {
    for (const ReplayRules& row : kRules)
        if (row.family == family && row.set == rules) return &row;
    return nullptr;
}

}  // namespace

const char* playbackRulesName(PlaybackRules rules) {
    return rules == PlaybackRules::Classic ? "classic" : "tracker";
}

std::optional<PlaybackRules> parsePlaybackRules(std::string_view name) {
    if (name == "classic") return PlaybackRules::Classic;
    if (name == "tracker") return PlaybackRules::Tracker;
    return std::nullopt;
}

FormatFamily formatFamilyOf(const Module& module) {
    if (module.flags & kModuleImpulseRules) return FormatFamily::Impulse;
    const std::string_view format = module.format ? module.format->name : "";
    if (format == "MOD") return FormatFamily::Protracker;
    if (format == "XM") return FormatFamily::Fasttracker;
    // Scream Tracker 2's songs play by its successor's rules, and so do the songs of the
    // trackers modelled on Scream Tracker 3: Poly Tracker (PTM) and Epic MegaGames' MASI (both
    // PSMs).
    if (format == "S3M" || format == "STM" || format == "PTM" || format == "PSM") return FormatFamily::ScreamTracker;
    // Multi Tracker, DSIK and Asylum play Protracker's effects on a PC: its effect rules,
    // with the pannings the file gives and the PC's clock; Multi Tracker has no tempo.
    if (format == "MTM") return FormatFamily::MultiTracker;
    if (format == "DSM" || format == "AMF") return FormatFamily::ProtrackerEffects;
    // Digitrakker (MDL) keeps the generic rules: its two effect columns are both full ones,
    // which Fasttracker 2's rules (the nearest tracker with instruments and envelopes) would
    // read as a volume column and an effect column.
    return FormatFamily::Other;
}

const ReplayRules& replayRulesFor(const Module& module, PlaybackRules rules) {
    return replayRulesFor(formatFamilyOf(module), rules);
}

const ReplayRules& replayRulesFor(FormatFamily family, PlaybackRules rules) {
    if (const ReplayRules* row = findRules(family, rules)) return *row;
    if (family == FormatFamily::Impulse) return *findRules(family, PlaybackRules::Tracker);
    return *findRules(FormatFamily::Other, rules);
}

bool setPanningOperandsWithin(const Module& module, unsigned limit) {
    for (const Pattern& p : module.patterns) {
        if (!p.data) continue;
        for (unsigned r = 0; r < p.rows; ++r)
            for (unsigned c = 0; c < p.numChannels; ++c) {
                const uint8_t* cell = p.cell(r, c);
                for (unsigned k = 0; k < p.numEffects; ++k)
                    if (cell[cellEffectOffset(k)] == fx::kSetPanning && cell[cellOperandOffset(k)] > limit)
                        return false;
            }
    }
    return true;
}

uint8_t startPanning(const ReplayRules& rules, const Module& module, int channel) {
    switch (rules.channelPanning) {
    case ChannelPanningOrder::AmigaLeftRightRightLeft:
        return ((channel + 1) & 2) ? 192 : 64;
    case ChannelPanningOrder::AsTheTrackerStarts:
        if (module.hasTrackerChannelPanning) return module.trackerChannelPanning[channel];
        break;
    case ChannelPanningOrder::AsLoaded:
        break;
    }
    return module.channelPanning[channel];
}

}  // namespace quorvia
