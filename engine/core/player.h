// The replay core: a Mixer that produces its buffers by playing a Module. It keeps the
// clock, the song position and the order walk, and the control operations the user
// interface calls; the engine of the song's rules (engine/classic/, engine/tracker/) plays
// the rows and ticks and keeps the channels.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "engine/core/auto_vibrato.h"
#include "engine/core/playback_rules.h"
#include "engine/core/replay_engine.h"
#include "engine/core/row_visits.h"
#include "engine/core/envelope_cursor.h"
#include "engine/core/tick_clock.h"
#include "engine/core/timing.h"
#include "mixer/mixer.h"
#include "module/error_code.h"
#include "module/module.h"

namespace quorvia {

// The running state of one envelope of a channel.
struct EnvelopeState : EnvelopeCursor {
    EnvelopeState() = default;
    EnvelopeState(const Envelope* e, int32_t current, int32_t next, int32_t at) : envelope(e) {
        currentPoint = current;
        nextPoint = next;
        position = at;
    }
    const Envelope* envelope = nullptr;  // null: none
};

// Everything the engine remembers about one channel. All zero after a reset, except the
// panning, which comes from the module.
struct ChannelState {
    int32_t instrument = 0;  // 1-based; 0 = none yet
    int32_t sample = 0;      // index into the module's samples
    int32_t volume = 0;      // 0..255
    int32_t panning = 0;     // 0..255
    int32_t period = 0;
    int32_t targetPeriod = 0;
    int32_t relativeNote = 0;
    int32_t finetune = 0;
    int32_t note = 0;        // last note started, 1..120
    int32_t targetNote = 0;  // last tone portamento target; 0 = none
    uint8_t effects[kMaxEffectSlots] = {};
    uint8_t operands[kMaxEffectSlots] = {};
    // Operand memories, one per effect slot.
    uint8_t portaMemory[kMaxEffectSlots] = {};
    uint8_t tonePortaMemory[kMaxEffectSlots] = {};
    uint8_t finePortaMemory[kMaxEffectSlots] = {};
    uint8_t extraFinePortaMemory[kMaxEffectSlots] = {};
    // The slides down's own memories, under rules that keep them apart from the slides up.
    uint8_t portaDownMemory[kMaxEffectSlots] = {};
    uint8_t finePortaDownMemory[kMaxEffectSlots] = {};
    uint8_t extraFinePortaDownMemory[kMaxEffectSlots] = {};
    uint8_t volumeSlideMemory[kMaxEffectSlots] = {};
    uint8_t fineVolumeMemory[kMaxEffectSlots] = {};
    // Fine volume down's own memory, under rules whose fine slides do not share one.
    uint8_t fineVolumeDownMemory[kMaxEffectSlots] = {};
    uint8_t globalSlideMemory[kMaxEffectSlots] = {};
    uint8_t panningSlideMemory[kMaxEffectSlots] = {};
    uint8_t arpeggioMemory[kMaxEffectSlots] = {};
    uint8_t retriggerMemory[kMaxEffectSlots] = {};
    uint8_t retriggerCount = 0;  // ticks counted toward the next multi-retrigger
    // The channel's own pattern loop, under rules that keep one per channel: its start row
    // and the repetitions still to come (0: none running).
    int32_t patternLoopRow = 0;
    uint8_t patternLoopCount = 0;
    uint8_t offsetMemory[kMaxEffectSlots] = {};
    uint8_t vibratoDepth[kMaxEffectSlots] = {};
    uint8_t vibratoSpeed[kMaxEffectSlots] = {};
    uint8_t vibratoPosition[kMaxEffectSlots] = {};
    uint8_t vibratoWaveform = 0;  // E4x's operand, under rules that read it
    uint8_t tremoloWaveform = 0;  // E7x's
    uint8_t tremoloDepth[kMaxEffectSlots] = {};
    uint8_t tremoloSpeed[kMaxEffectSlots] = {};
    uint8_t tremoloPosition[kMaxEffectSlots] = {};
    bool keyOn = false;
    EnvelopeState volumeEnvelopeState;
    EnvelopeState panningEnvelopeState;
    EnvelopeState pitchEnvelopeState;
    int32_t fade = 0;  // 0..65536
    int32_t fadeoutStep = 0;
    // The auto-vibrato of the last note's sample; a new note restarts the sweep, not the
    // position.
    bool autoVibratoOn = false;
    AutoVibrato autoVibrato;
    AutoVibratoState autoVibratoState;
    // Tremor, under rules that play it: the operand remembered, the ticks left of the
    // current phase, and the phase (kTremor... in the engine: none yet, heard, silent).
    uint8_t tremorMemory = 0;
    uint8_t tremorCount = 0;
    uint8_t tremorPhase = 0;
    // Under rules that ramp a voice over the tick: the channel volume the last voice update
    // set (-1: none, or a tremolo's).
    int32_t rampedVolume = -1;
    // Under rules whose tremolo's volume holds: the volume its last tick gave (-1: none).
    int32_t tremoloVolume = -1;
    // Under ReplayRules::sampleSwapAtLoopEnd: the sample the sounding voice changes to at
    // its loop end (-1: none), and whether the channel was left silent by a swap or by a
    // note on an empty sample.
    int32_t swapSample = -1;
    bool silencedBySwap = false;
    // Under ReplayRules::noteDelayPastRowSetsPitch: the note of the row just played that
    // was delayed past its last tick (0: none).
    uint8_t noteDelayedPastRow = 0;
    // Under ReplayRules::protrackerPeriods: E3x's glissando, a tone portamento heard in
    // semitone steps.
    bool glissando = false;
    // Under rules with one effect memory for most effects: its last non-zero operand.
    uint8_t sharedMemory = 0;
    // The note was cut (the note cut, a note cut command) and no new note has started
    // since: what rules whose retrigger leaves cut notes read.
    bool noteCut = false;
    // The period an arpeggio played on the last tick, 0 when the row had no arpeggio.
    int32_t arpeggioPeriod = 0;
    // Under ReplayRules::offsetKeptForNotesWithoutInstrument: where the channel's notes
    // start, in frames.
    int32_t keptOffset = 0;
};

class Player;
class ItEngine;
class ClassicEngine;

// A read-only look at the state the audio side keeps: the tick within the row, the
// timing and every channel. These values are not atomic: read them between the player's
// own steps (a measurer or trace that advances the player itself, a test) or while no
// fill can run (no output open, or holding audioLock()). What the user interface reads
// while output runs has its own atomic getter on Player (getRow, getOrderPosition, ...).
class PlayerView {
public:
    explicit PlayerView(const Player& player) : player_(player) {}

    const Module* module() const;
    int tick() const;  // tick within the row, 0..speed-1
    int speed() const;
    int tempo() const;
    int globalVolume() const;  // 0..255
    uint32_t phaseStep() const;  // the clock's step per sub-block; 0 once the song ended
    int numChannels() const;     // channels of the pattern playing
    int numEffects() const;      // effect slots of the pattern playing
    // Channel `i`, below the song's channel count, as the engine shows it; only while a
    // song is attached.
    const ChannelState& channel(int i) const;
    // The Impulse Tracker engine while such a song is attached, else null.
    const ItEngine* itEngine() const;
    // The engine playing the attached song, null while none is attached.
    const ReplayEngine* engine() const;

private:
    const Player& player_;
};

class Player : public Mixer {
public:
    // A mixer of kMaxMixVoices voices (one per channel, or the voice pool of an Impulse
    // Tracker song) at `sampleRate` with 4096 frames; call setBufferSize before use.
    explicit Player(int sampleRate);
    ~Player() override;

    // The mixer's virtual slots (see mixer.h), filled by the engine: the buffer is played in
    // sub-blocks, so the rate also sets the sub-block length and the buffer size counts
    // sub-blocks, not frames.
    void fillBuffer() override;
    ErrorCode setSampleRate(int rate) override;
    ErrorCode setBufferSize(int subBlocks) override;  // in sub-blocks

    // ---- Control (user-interface thread) ----
    // Plays a loaded module from `startOrder`: channel state, output opened if needed, two
    // buffers queued. -7 when the channel state cannot be allocated, -1..-6 from the output.
    ErrorCode start(const Module* module, bool repeat, int startOrder);
    // Silences and drains the output, closes it, drops the module. Returns the close result.
    ErrorCode stop();
    ErrorCode pause();
    // Resumes a pause, or restarts the output at the current song position.
    ErrorCode play();
    // Back to the start state of the song at `startOrder` (also used to restart it).
    void reset(int startOrder);
    void setOrder(int position);
    void nextOrder();
    void previousOrder();
    // Whether the song goes back to its restart position after its last order (else it
    // ends there); takes effect at the next order change.
    void setRepeat(bool value) { repeat = value; }
    // The rule set the next start or prepare plays the song by (see playback_rules.h).
    void setPlaybackRules(PlaybackRules value) { requestedRules = value; }
    PlaybackRules getPlaybackRules() const { return requestedRules; }
    // The rules the attached song plays by; the classic rules while none is attached.
    const ReplayRules& rules() const;

    // ---- Read by the user interface (any thread) ----
    bool isPlaying() const { return playing.load(std::memory_order_relaxed); }
    bool isPaused() const { return paused.load(std::memory_order_relaxed); }
    bool hasSongEnded() const { return songEnded.load(std::memory_order_relaxed); }
    bool isRepeating() const { return repeat.load(std::memory_order_relaxed); }
    int getOrderPosition() const { return orderPosition.load(std::memory_order_relaxed); }
    int getRow() const { return row.load(std::memory_order_relaxed); }
    uint64_t getSubBlocksPlayed() const { return subBlocksPlayed.load(std::memory_order_relaxed); }
    int getMasterVolume() const { return masterVolume.load(std::memory_order_relaxed); }
    void setMasterVolume(int value);
    // Channels kept silent, one bit per pattern channel (bit c for channel c): their notes
    // and effects run on, only their voices are not heard. Takes effect within a
    // sub-block.
    void setMutedChannels(uint64_t mask) { mutedChannels_.store(mask, std::memory_order_relaxed); }
    uint64_t getMutedChannels() const { return mutedChannels_.load(std::memory_order_relaxed); }
    // Seconds of output finished by the device since the song started.
    double getElapsedSeconds() const;
    // Song position as a fraction 0..1 of the part of the order list being played:
    // (order + row / rows) / songLength for a song started in the first.
    double getSongFraction() const;
    // Frames the song lasted, counted to the end of the sub-block in which it ended; 0
    // while it has not ended.
    uint64_t getSongEndFrame() const { return songEndFrame.load(std::memory_order_relaxed); }

    // ---- Settings (read and written by the user-interface thread) ----
    // Whether a song is attached (from start until stop).
    bool hasSong() const { return module != nullptr; }
    int getBufferSubBlocks() const { return subBlocksPerBuffer; }
    int getSubBlockFrames() const { return subBlockFrames; }
    // When set, the buffer in which the song ends is cut after the sub-block in which it
    // ended, and output stops there (rendering to a file plays the song exactly once).
    void setStopAtSongEnd(bool stop) { stopAtSongEnd = stop; }

    // ---- Running a song without output: the song measurers and the CLI's row trace ----
    // Attaches a module and resets it without touching the output: what start does
    // before it opens the device. -7 when the channel state cannot be allocated, -8 for
    // a module that is not loaded.
    ErrorCode prepare(const Module* module, bool repeat, int startOrder);
    // Runs the clock for one sub-block without mixing (the ticks that fall in it) and
    // counts the sub-block: what fillBuffer does before it mixes each sub-block.
    void advanceSubBlock();
    // Under the exact clock: runs the tick due now and moves the clock to the start of the
    // next one; returns the tick's frames (0 once the song has ended). Under the
    // sub-block clock it runs sub-blocks until a tick has run and returns their frames.
    uint32_t advanceTick();
    // Whether the row has been played since the start or the last seek (the order walk's
    // record under rules that follow jumps).
    bool rowPlayed(int order, int rowIndex) const { return visits_.visited(order, rowIndex); }
    bool orderPlayed(int order) const { return visits_.orderPlayed(order); }
    const RowVisits& rowsPlayed() const { return visits_; }
    // Whether the song ended because it came back to a row it had played.
    bool songEndedOnRepeat() const { return hasSongEnded() && endedAtRowStart_; }

    // The audio side's state, read-only; see PlayerView for when it may be read.
    PlayerView view() const { return PlayerView(*this); }
    // The classic engine while a song that plays by it is attached, else null: tests and
    // tools set its channels up and run its single steps, when PlayerView may be read.
    ClassicEngine* classicEngine() { return classic_.get(); }

    // Speed is kept at or below this many ticks per row, however many pattern delays
    // multiply it.
    static constexpr int32_t kMaxSpeed = 65535;
    // Mixer voices: one per channel for most songs, the voice pool for Impulse Tracker's.
    static constexpr int kMaxMixVoices = 256;

private:
    friend class PlayerView;
    // The core as its engines see it (engine_side.h): an engine is given this, never the
    // Player itself.
    class EngineSide;

    // The pattern being played, as the tick reads it: a pattern without cells reads as
    // empty rows, so no cell outside stored data is ever read.
    struct PatternView {
        const uint8_t* data = nullptr;  // null: every cell is empty
        int32_t rows = 64;
        int32_t numEffects = 1;
        int32_t numChannels = 0;
        int32_t storedChannels = 0;  // cells per row in data
    };
    PatternView viewPattern(int order) const;
    const uint8_t* cellAt(int rowIndex, int channel) const;

    // ---- The clock and the order walk (audio thread) ----
    // One tick: the pattern of the playing order set up, then the engine's tick.
    void tick();
    void endSong();
    // At the start of a row: records it in the order walk and, under rules that follow
    // jumps, ends a song played once that comes back to a row it has played. False when
    // the song ended here.
    bool enterRow(int order, int rowIndex);
    // A pattern loop goes back from `last` to `first` of the playing order: those rows
    // may play again.
    void loopBack(int first, int last);
    // Whether a jump to `target` from the playing order is taken.
    bool takesJump(int target) const;
    // The exact clock: the frames to advance, running each tick as its start comes.
    void advanceFrames(uint32_t frames);
    void runExactTick();
    // Whether a song that ended has also sent all of its last tick.
    bool songOutputOver() const;
    // The one place that decides "next order, or end of the song": makes `order` the
    // playing order. Past the last order a repeating song continues at its restart
    // position (the first order when that lies outside the list) and any other song
    // ends; skip markers are stepped over, running off the end the same way. Returns false
    // when the song has ended.
    bool advanceToOrder(int order, OrderMove move = OrderMove::Next);
    void setTempo(int32_t value);
    // Silences the voices of the muted channels until the engine sets them again.
    void silenceMutedChannels();

    // Drops the engine of the attached song.
    void freeChannels();
    // Opens the device unless it is open; a device that will not open leaves no song
    // prepared, so nothing plays half set up.
    ErrorCode openDeviceOrRelease();
    void resetLocked(int startOrder);
    void seekLocked(int position);
    int channelCount() const;

    // ---- State ----
    // Written only by the user-interface thread (start, stop, settings).
    const Module* module = nullptr;
    bool stopAtSongEnd = false;
    int32_t subBlockFrames = 0;
    int32_t subBlocksPerBuffer = 0;
    // Shared with the user interface, which reads (and for repeat, paused and the master
    // volume writes) them while output runs.
    std::atomic<bool> paused{false};
    std::atomic<bool> songEnded{false};
    std::atomic<bool> repeat{false};
    std::atomic<int32_t> masterVolume{256};
    std::atomic<uint64_t> subBlocksPlayed{0};
    std::atomic<int32_t> row{0};
    std::atomic<int32_t> orderPosition{0};
    std::atomic<uint64_t> songEndFrame{0};
    std::atomic<uint64_t> mutedChannels_{0};
    // The audio side's own, guarded by audioLock() while output runs.
    int32_t speed = kDefaultSpeed;
    int32_t tempo = kDefaultTempo;
    // What the engine shows of its tick within the row and its global volume.
    int32_t globalVolume = 255;
    int32_t currentTick = kDefaultSpeed - 1;  // 0..speed-1
    int32_t numEffects = 0;
    int32_t numChannels = 0;
    uint32_t phaseStep = 0;
    uint32_t phaseAccumulator = 0;
    // The part of the order list the song was started in (the module's sectionOf): a
    // song started behind an end marker plays the orders up to the next one, and with
    // repeat goes back to the first of them. Written by reset.
    Module::OrderSection section_;
    PatternView view_;
    bool inTick_ = false;
    // The rules: the set asked for (user-interface thread) and the row the attached song
    // plays by (set by prepare).
    PlaybackRules requestedRules = kDefaultPlaybackRules;
    const ReplayRules* rules_ = nullptr;
    // The exact clock: frames clocked since the start, frames left of the running tick,
    // the frame at which it started, and whether the song ended at the start of a row.
    TickClock clock_;
    uint64_t clockFrames_ = 0;
    uint32_t framesToTick_ = 0;
    uint64_t tickStartFrame_ = 0;
    uint64_t framesMixed_ = 0;
    bool endedAtRowStart_ = false;
    uint64_t ticksRun_ = 0;
    RowVisits visits_;
    // The engine of the attached song, one of the two (allocated by prepare): the
    // Impulse Tracker engine for such songs, the classic engine for every other.
    std::unique_ptr<ItEngine> it_;
    std::unique_ptr<ClassicEngine> classic_;
    // The one of them that plays the attached song; null while none is attached.
    ReplayEngine* engine_ = nullptr;
    std::unique_ptr<EngineSide> engineSide_;
};

inline const Module* PlayerView::module() const { return player_.module; }
inline int PlayerView::tick() const { return player_.currentTick; }
inline int PlayerView::speed() const { return player_.speed; }
inline int PlayerView::tempo() const { return player_.tempo; }
inline int PlayerView::globalVolume() const { return player_.globalVolume; }
inline uint32_t PlayerView::phaseStep() const { return player_.phaseStep; }
inline int PlayerView::numChannels() const { return player_.numChannels; }
inline int PlayerView::numEffects() const { return player_.numEffects; }
inline const ChannelState& PlayerView::channel(int i) const { return player_.engine_->channelState(i); }
inline const ItEngine* PlayerView::itEngine() const { return player_.it_.get(); }
inline const ReplayEngine* PlayerView::engine() const { return player_.engine_; }

}  // namespace quorvia
