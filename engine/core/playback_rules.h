// Which rules a song plays by. The user chooses between two rule sets:
//
//   classic  one engine for every format but IT: ticks on the 4 ms sub-block clock, a
//            backward jump ignored when the song is played once, the song's end where
//            its order list runs out;
//   tracker  each format played the way its tracker plays it: ticks of exactly
//            2.5 / tempo seconds, every jump, break and loop followed, the song's end
//            where playback would come back to a row it has already played (or where
//            its order list runs out).
//
// Impulse Tracker songs have no classic rules: they always play by their tracker's.
//
// What a rule set means for a song's format family is one row of the table in
// playback_rules.cpp, found with replayRulesFor; the engine and the core read the rules
// from that row and nowhere test the format themselves.
//
//   const ReplayRules& r = replayRulesFor(module, PlaybackRules::Tracker);
//   if (r.exactClock) ...
#pragma once

#include <optional>
#include <string_view>

#include "engine/core/tables.h"
#include "engine/core/tick_clock.h"

namespace quorvia {

class Module;

enum class PlaybackRules { Classic, Tracker };

inline constexpr PlaybackRules kDefaultPlaybackRules = PlaybackRules::Tracker;

// "classic" or "tracker": the names the command line and the settings file use.
const char* playbackRulesName(PlaybackRules rules);
std::optional<PlaybackRules> parsePlaybackRules(std::string_view name);

// The families of formats whose trackers play them alike. A family without rows of its
// own in the table plays by Other's.
enum class FormatFamily {
    Impulse,        // IT
    Protracker,     // MOD
    Fasttracker,    // XM
    ScreamTracker,  // S3M, STM, PTM, PSM
    Other,          // MDL, and songs whose format is not known
    // DSM, AMF: Protracker's effects as PC trackers play them.
    ProtrackerEffects,
    // MTM: the same, without a tempo command.
    MultiTracker,
};

// The engine that plays a song's rows and ticks.
enum class RowEngine {
    Classic,  // one channel per voice, the classic effect set (engine/classic/)
    Impulse,  // host channels over a voice pool (engine/tracker/)
};

// How the channels are panned when a song starts.
enum class ChannelPanningOrder {
    AsLoaded,                 // as the loader left the song's channel pannings
    AmigaLeftRightRightLeft,  // the Amiga's hardware order: left, right, right, left, repeated
    // As the song's tracker starts them (Module::trackerChannelPanning) where the loader
    // read them, else as loaded.
    AsTheTrackerStarts,
};

// How a set panning command's operand (8xx) reads.
enum class SetPanningRange {
    Byte,  // 0..255, 0x80 the centre
    // 0..0x80 (0x40 the centre) in a song whose every operand stays within 0x80; 0..255 in
    // a song that goes beyond.
    HalfWhereTheSongStaysWithin,
};

// What a pattern delay (EEx, SEx) does to its row.
enum class PatternDelayKind {
    LongerRow,  // the row lasts (x + 1) times its ticks, counted on from its first tick
    // The row is played x more times: each repetition counts its ticks from 0 and repeats
    // the fine slides, note delays and retriggers, but reads no new notes; after a delayed
    // row a pattern break lands one row past its target. The row's last delay counts (of
    // the channels from left to right), a delay of 0 included.
    RepeatedRow,
    // The row's ticks are played x more times: each repetition counts its ticks from 0 and
    // plays its note delays again, but its first tick is no first tick (it reads no notes,
    // runs none of the row's first-tick effects and runs the per-tick ones). The row's last
    // delay counts, a delay of 0 included.
    RepeatedTicks,
};

// How a voice's panning divides its level between the sides.
enum class PanLaw {
    FullAtCentre,  // both sides full from the centre, one falling to 0 toward the other edge
    SquareRoot,    // each side the square root of its share: a centred voice 3 dB down on each
};

// Which note an arpeggio (0xy) plays on a tick.
enum class ArpeggioOrder {
    TickModThree,       // note, note + x, note + y by tick mod 3
    TicksLeftModThree,  // by (speed - tick) mod 3: tick 0 the note, then y before x at speeds 3, 6, ...
};

// One rule set as it applies to one format family.
struct ReplayRules {
    const char* name;      // "classic", "impulse", ...: for traces and tests
    FormatFamily family;
    PlaybackRules set;     // the rule set this row belongs to
    RowEngine engine;
    // Ticks last 2.5 / tempo seconds at the output rate with the fraction carried from
    // tick to tick; else a tick falls on the next 4 ms sub-block boundary.
    bool exactClock;
    // Under the exact clock: whether a tick's leftover fraction of a frame goes to the next.
    TickRounding rounding;
    // Backward jumps are followed however the song plays, and a song played once ends
    // where it would come back to a row already played; else a backward jump counts only
    // when the song repeats. Either way a song played once ends past its last order.
    bool followJumps;

    // The rules below default to the classic engine's, so a row names only where it differs.

    // Frequency = amigaClock / period for Amiga periods (in quarters of the tracker's own
    // period units: C-2 is period 1712, the Amiga's 428).
    uint32_t amigaClock = kAmigaClock;
    ChannelPanningOrder channelPanning = ChannelPanningOrder::AsLoaded;
    SetPanningRange setPanning = SetPanningRange::Byte;
    // A tempo set on a tick takes effect from the next tick: the tick that sets it keeps the
    // old tempo's length (at speed 1 the change is heard from the next row); only the song's
    // first tick, after which the timer starts, lasts the tempo it sets. Else the tick that
    // sets it already lasts the new tempo's length.
    bool tempoFromNextTick = false;
    // A sample offset at or past the end of an unlooped sample stops the channel; else the
    // new note is dropped and the old sound keeps playing.
    bool offsetPastEndStops = false;
    // Only the first pattern delay of a row counts; else each one multiplies the row's
    // length.
    bool firstPatternDelayOnly = false;
    PatternDelayKind patternDelay = PatternDelayKind::LongerRow;
    // A note retrigger (E9x) also acts on a row's first tick when the cell has no note;
    // else it acts from the second tick.
    bool retriggerOnFirstTickWithoutNote = false;
    PanLaw panLaw = PanLaw::FullAtCentre;
    ArpeggioOrder arpeggioOrder = ArpeggioOrder::TickModThree;
    // Fine volume slides up and down (XM EAx, EBx, the volume column's fine slides) remember
    // one operand between them; else each direction remembers its own.
    bool fineVolumeSlidesShareMemory = true;
    // Under offsetPastEndStops: a looped sample's end is its loop's end, so an offset at or
    // past it stops the channel too; else a forward loop takes the offset into the loop.
    bool offsetPastLoopEndStops = false;
    // The vibrato waveform command (E4x) chooses the vibrato's wave: 0 sine, 1 a ramp (the
    // pitch falling through the cycle), 2 and 3 square; with 4 added a new note keeps the
    // position, else it starts the wave again. Else vibrato is always a sine.
    bool vibratoWaveforms = false;
    // The same for tremolo and its waveform command (E7x); the tremolo's ramp turns at the
    // half of the cycle the vibrato's position is in, as the recordings of Fasttracker 2 show.
    bool tremoloWaveforms = false;
    // The volume column's tone portamento (slot 0, XM's Mx) moves 16 times its operand and
    // shares one memory with the effect column's 3xx and 5xy; beside it in the same cell a
    // 3xx operand is ignored (both then step, so Mx moves twice as fast). Else each slot
    // remembers its own operand as it stands.
    bool volumeColumnTonePortaShared = false;
    // An instrument number without a note (or beside a tone portamento, or on the first tick
    // of a delayed note) takes its sample's volume and finetune at once, and the sample the
    // channel plays is swapped at the sounding sample's loop end: a looped sound goes on
    // there with the new sample's loop, or stops when the new sample has no loop; an unlooped
    // sound plays to its end. A channel left silent by such a swap, or by a note on an empty
    // sample, starts the new sample's loop at once. Else the number sets the volume of the
    // sample that plays and the instrument of the next note.
    bool sampleSwapAtLoopEnd = false;
    // A note delayed past the row's last tick is not played; when the next row has no note,
    // the channel takes the delayed note's pitch on that row's first tick, its sound going on
    // as it is. Else such a note is dropped.
    bool noteDelayPastRowSetsPitch = false;
    // Notes in Protracker's three octaves (C-1..B-3) of a sample on one of its sixteen
    // finetune steps take Protracker's own period for that step, a set finetune command (E5x)
    // moves the channel to step x (for the row's note as well), and portamento up and down
    // (1xx, 2xx, E1x, E2x) stop at the step's B-3 and C-1; with glissando on (E3x, x > 0) a
    // tone portamento is heard in the step's semitones, the first whose period is at or
    // below the sliding one. Else periods come from the engine's table in 1/128 semitones,
    // E5x and E3x are ignored, and slides stop only at 50.
    bool protrackerPeriods = false;
    // Portamento up and down, volume slides and the fine slides (1xx, 2xx, Axy, 5xy and 6xy's
    // slide, E1x, E2x, EAx, EBx) keep no memory: each acts on its own operand, 0 doing
    // nothing. Else an operand of 0 takes the slot's last one.
    bool slidesWithoutMemory = false;
    // A tone portamento that reaches its target forgets it: a later 3xx (after a slide has
    // moved the pitch away) does not slide back. Else the target stays until the next note
    // beside a tone portamento.
    bool tonePortaTargetClearedOnArrival = false;
    // A new note on a sounding channel starts at once: the old sound fades out beside it on a
    // second voice of the channel. Else the old sound fades out first and the new one starts
    // after it (about 4 ms later).
    bool noteStartsAtOnce = false;
    // Once the key is released (key off), the fade-out runs whether the volume envelope is on
    // or not: a volume set after a key off is heard fading. Else it runs only under an
    // envelope that is on.
    bool fadeoutWithoutEnvelope = false;
    // A key off under a note delay releases nothing and starts no fade-out: it restarts the
    // volume and panning envelopes from their first point (and, without a volume envelope,
    // silences the channel as a key off does); a set panning in the volume column (slot 0)
    // beside it is ignored. Else it acts as an undelayed key off.
    bool delayedKeyOffRestartsEnvelopes = false;
    // Tremor (XM's Txy) turns the channel off and on: x + 1 ticks heard, then y + 1 silent,
    // counted on from row to row while it runs (from the row's second tick) with its
    // operand remembered (0 repeats the last); an instrument number starts the count again.
    // Else tremor is stored only.
    bool tremor = false;
    // Key off at a tick (XM's Kxx) acts on tick xx as a key off note does; set envelope
    // position (XM's Lxx) moves the volume and panning envelopes to tick xx (after a note
    // beside it has started them). Else both are stored only.
    bool keyOffAndEnvelopePositionCommands = false;
    // With volume ramping on, how a voice's gain follows a change: 0, it reaches the new
    // target within one mixing call (a piece of at most one sub-block, about 4 ms), and a
    // new note on a sounding voice fades the old sound out over one call before the new
    // one rises over the next. Above 0, the gain approaches each target exponentially
    // with this time constant in microseconds (a note rises, and a cut note dies away,
    // over about three of them), and a new note starts at once on a voice of its own
    // while the old sound dies away beside it.
    int32_t gainGlideMicroseconds = 0;
    // XM's volume column commands with an operand of 0 (fx::kVolumeColumnZeroOperand) act:
    // set panning 0 pans hard left, vibrato and tone portamento go on with their memories,
    // panning slide left pans hard left from the row's second tick, the others (the
    // volume slides, vibrato speed, panning slide right) do nothing as they remember
    // nothing. Else every such command is nothing.
    bool volumeColumnZeroOperands = false;
    // A note delay (EDx, x > 0) in a cell without a note plays the channel's last note again
    // at its tick; the cell's other slots run their per-tick effects from the row's first
    // tick on. Else a delayed cell without a note takes only its instrument and effects at
    // the delay's tick.
    bool noteDelayReplaysLastNote = false;
    // The multi-retrigger (Rxy) counts the channel's ticks from the last instrument number
    // (one beside a note-off excepted), on from row to row: every y-th counted tick
    // retriggers and starts the count again. A row's first tick is counted too unless
    // another slot of the cell (XM's volume column) sets a volume above 0, so a note's first
    // retrigger falls one tick before y. Else it retriggers on the row's ticks that are
    // multiples of y, the first excepted.
    bool multiRetriggerCountsTicks = false;
    // One operand memory for most effects of a channel (S3M's D, E, F, I, J, K, L, Q and R):
    // an operand of 0 takes the last non-zero operand any of them was given. Else each
    // effect remembers its own.
    bool sharedEffectMemory = false;
    // Volume slides (S3M's Dxy) also act on a row's first tick only in a song that asks for
    // it (kFastVolumeSlidesByFile in Module::fastVolumeSlides); else wherever the module's
    // bit 0 says.
    bool fastVolumeSlidesByFile = false;
    // A cut note (the note cut, a note cut command) stays silent through a retrigger (S3M's
    // Qxy) until a new note; else a retrigger starts its sample again.
    bool retriggerLeavesCutNotes = false;
    // An arpeggio (S3M's Jxy) plays the note, note + x and note + y at their own periods,
    // whatever a slide has made of the channel's, and a portamento up or down (S3M's E and
    // F) on the row after it slides on from the note it played last. Else the arpeggio adds
    // its intervals to the channel's period as it stands and leaves it as it was.
    bool arpeggioSetsThePeriod = false;
    // The voice plays no period below 64 (a higher pitch plays at period 64's), and a slide
    // up that takes the period to 0 or below stops the channel; else slides stop at period 50.
    bool periodFloor64 = false;
    // Under tremor: the count runs from a row's first tick on, and the silence lasts only
    // while a tremor runs (S3M's Ixy). Else the count runs from the second tick and a
    // silence stays until a volume is set.
    bool tremorFromFirstTick = false;
    // The channels a song switches off in its channel settings (kChannelMuted in
    // Module::channelSettings) are silent; else they play.
    bool switchedOffChannelsSilent = false;
    // The song starts at the tempo its tracker starts it at (Module::trackerInitialTempo)
    // where the loader gives one; else at Module::initialTempo.
    bool tempoAsTheTrackerStarts = false;
    // A note without an instrument number or an offset command starts where the channel's
    // last note started (its offset; 0 after an instrument number); else at the sample's
    // start.
    bool offsetKeptForNotesWithoutInstrument = false;
    // Under tremoloWaveforms: the tremolo's ramp turns at the half of its own cycle (S3M's
    // S4x); else at the half the vibrato's position is in.
    bool tremoloRampByItsOwnPosition = false;
    // A fine pattern delay (S3M's S6x) lengthens its row by x ticks, the delays of a row's
    // channels added, in each repetition a pattern delay (SEx) makes; else it is ignored.
    bool finePatternDelay = false;
    // An instrument number beside a tone portamento names the playing instrument, whatever
    // its number; an instrument number with no note to start (alone or beside a tone
    // portamento; not beside a key off) restarts the playing sample's envelopes and
    // fade-out and holds the key again. Else the number is taken as it stands and, without
    // a note, only sets the volume and panning.
    bool instrumentNumberRestartsEnvelopes = false;
    // Each channel keeps its own pattern loop: E60 marks its start row, E6x (x > 0) counts
    // x repetitions on the channel's own counter and jumps back to its start. The start
    // row stays from pattern to pattern (a loop without an E60 of its own in the pattern
    // goes back to the row the last one marked). Else one loop for the song, its start
    // and count cleared when a pattern ends or a loop is done.
    bool patternLoopPerChannel = false;
    // A pattern loop's start (E60) is also the row the next pattern starts at when the
    // pattern ends by running out of rows; a pattern break or position jump after it clears
    // that. Else every pattern that follows on starts at row 0.
    bool loopStartCarriesToNextPattern = false;
    // With volume ramping on, what a volume envelope (and the fade-out beside it) changes
    // moves in a straight line over the whole tick; a change of the channel's own volume (a
    // command, a slide, tremolo, tremor, a note) and every change without an envelope within
    // a mixing call (about 4 ms), as otherwise.
    bool volumeRampOverTick = false;
    // The fade-out takes its step before the tick's volume is worked out, so the tick of a
    // key off is already quieter; else after it, heard from the next tick.
    bool fadeoutBeforeVolume = false;
    // A note whose real note (the pattern's note plus the sample's relative note) lies
    // outside 1..119 still starts the sample, at the channel's period as it stands (0 before
    // any note: the sample holds its first frame). Else the note is limited to that range.
    bool outOfRangeNoteKeepsPeriod = false;
    // Above 0, the highest real note an arpeggio reaches: a note + x or note + y whose real
    // note and finetune lie past this note's top (15/16 of a semitone above it) plays at that
    // top, whatever the finetune (Fasttracker 2's 96, B-7). 0: no such limit.
    int32_t arpeggioHighestNote = 0;
    // The volume a tremolo's tick gives holds on a row's first tick and after the tremolo
    // ends, until an instrument number or a volume command sets the volume again; else each
    // row's first tick (and a row without tremolo) is heard at the channel's own volume.
    bool tremoloVolumeHolds = false;
    // A volume envelope's value between two points goes in whole steps of the 0..64 its
    // points are stored in (the fraction dropped); else in steps of 1/256.
    bool envelopeWholeSteps = false;
    // Portamento down (2xx) and its fine and extra fine forms (E2x, X2x) each remember their
    // own operand, apart from the same slides up (1xx, E1x, X1x). Else up and down share one.
    bool portamentoDownMemoriesApart = false;
    // Under noteStartsAtOnce: a new note is heard at its full level from its first frame, as
    // the Amiga's hardware starts it, instead of its level ramping up from silence.
    bool attackWithoutRamp = false;
    // A set speed command (Fxx) of 20h and above sets the tempo; else it does nothing (a
    // tracker whose Fxx sets only the speed, its songs keeping 125 throughout).
    bool speedCommandSetsTempo = true;
};

// By the format the song was loaded from (Module::format); IT's rules also for a song
// that asks for them by its flags.
FormatFamily formatFamilyOf(const Module& module);
// The rules a song plays by under the chosen set.
const ReplayRules& replayRulesFor(const Module& module, PlaybackRules rules);
const ReplayRules& replayRulesFor(FormatFamily family, PlaybackRules rules);

// Whether every set panning operand (8xx) in the song's patterns is at most `limit`.
bool setPanningOperandsWithin(const Module& module, unsigned limit);
// The channel panning (0..255) a song starts with on channel `channel` under `rules`.
uint8_t startPanning(const ReplayRules& rules, const Module& module, int channel);

}  // namespace quorvia
