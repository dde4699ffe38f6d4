// The classic rules: one ChannelState per pattern channel, channel i driving mixer voice
// i, with the tracker rules of MOD, XM, S3M and the other formats but IT chosen by the
// fields of the song's ReplayRules row.
//
// The replay core (Player) owns one ClassicEngine while such a song is attached: it is
// allocated when the song is prepared (never on the audio thread), and the core hands it
// every tick through ReplayEngine; the engine reaches the core only through ReplayCore
// (engine/core/replay_engine.h). Everything here runs on the audio side under the
// player's audio lock.
//
// The steps are spread over the folder by what they do: row_effects.cpp (a row's cells),
// tick_effects.cpp (the effects of every tick), voice_update.cpp (pitch, volume and the
// voices), classic_engine.cpp (the tick and the move to the next row).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/player.h"  // ChannelState, EnvelopeState
#include "engine/core/replay_engine.h"

namespace quorvia {

class ClassicEngine final : public ReplayEngine {
public:
    // Attaches to the core's song and rules; the core makes it when the song is prepared.
    // Check ready() afterwards: the channel state is allocated here.
    explicit ClassicEngine(ReplayCore& core);

    // Whether the channel state could be allocated.
    bool ready() const { return channels && startOffsets && triggerTicks; }

    // Back to the start of the song: every channel cleared, panned as the song starts.
    void reset() override;
    // One tick: the row's cells on its first tick, the per-tick effects, the move to the
    // next row and order when the row is over, then every voice.
    void tick() override;
    // The position moves elsewhere: the next tick starts a row, and no pattern loop or
    // repeated delayed row of the old position carries over.
    void seek() override;
    // One voice per channel of the pattern playing.
    // Under ReplayRules::noteStartsAtOnce each channel i has a second voice, channelCount_ + i,
    // on which an old sound fades out beside a new note.
    int mixVoiceCount() const override {
        return fadingVoices_ ? channelCount_ + core_.patternChannels() : core_.patternChannels();
    }
    int voiceChannel(int k) const override { return k < channelCount_ ? k : k - channelCount_; }
    const ChannelState& channelState(int channel) const override { return channels[channel]; }

    // ---- Single steps, for tests and tools that set a channel up and run one step on
    // it (under the same rules as the core's audio-side state: between the core's own
    // steps, or holding its audio lock) ----
    // Channel `i`, below the song's channel count.
    ChannelState& channel(int i) { return channels[i]; }
    // Every channel of the pattern playing into its voice: pitch, volume, panning, and
    // the envelopes, fadeout and automatic vibrato moved on by a tick.
    void updateVoices();
    void setVoicePitch(int channel, int32_t period);
    void setVoiceVolume(int channel, int32_t volume);
    // The period of a note under the song's period model, and its frequency in Hz.
    int32_t notePeriod(int note, int relativeNote, int finetune) const;
    // Under ReplayRules::protrackerPeriods: the finetune step (0..15, as a sample header
    // stores it) of a sample's finetune and relative note, or -1 for one of no step; and a
    // portamento's move of the channel's period, kept within the step's B-3 and C-1.
    int protrackerStep(int relativeNote, int finetune) const;
    int32_t slidePeriod(const ChannelState& c, int32_t period) const;
    // The period a glissando sounds for the channel's sliding one: its step's first semitone
    // at or below it (the step's B-3 past the table's end).
    int32_t glissandoPeriod(const ChannelState& c) const;
    int32_t periodFrequency(int32_t period) const;
    // The period with the channel's automatic vibrato added.
    int32_t autoVibrato(const ChannelState& channel, int32_t period) const;
    // An envelope's value at its position (`defaultValue` without one), and its move by a tick.
    static int32_t envelopeValue(const EnvelopeState& state, int32_t defaultValue);
    static void advanceEnvelope(EnvelopeState& state, bool keyOn);

private:

    // The core's mixer voices (or the sounds they switch to next), indexed like an array.
    struct CoreVoices {
        ReplayCore& core;
        bool pending;
        Voice& operator[](int k) const { return pending ? core.pendingVoice(k) : core.voice(k); }
    };

    // ---- Steps (classic_engine.cpp, row_effects.cpp, tick_effects.cpp, voice_update.cpp) ----
    void playTick();
    void processRow();
    // A repetition of a row under PatternDelayKind::RepeatedRow.
    void repeatDelayedRow();
    void processTick();
    void processChannelRow(int channel);
    void applyRowEffect(int channel, int slot);
    void startVoice(int channel);
    // Under sharedEffectMemory: the row's operands of 0 of the effects that share the
    // channel's one memory take it, the others fill it.
    void shareEffectMemory(ChannelState& c);
    // The channel's pitch goes up by `amount` periods: not below period 50, or under
    // periodFloor64 down to 0, where the channel stops.
    void slideUp(int channel, int32_t amount);
    // A key off: the key is released, and without a volume envelope the channel silenced.
    static void releaseKey(ChannelState& c);
    // Tremor's phases (ChannelState::tremorPhase).
    static constexpr uint8_t kTremorNone = 0, kTremorHeard = 1, kTremorSilent = 2;
    // The sample an instrument gives `note`, with its finetune, as the channel's.
    void selectSample(int channel, int note);
    // Under ReplayRules::sampleSwapAtLoopEnd: the channel's sample (just chosen by an
    // instrument number) becomes the sounding voice's next one, or starts at once on a
    // channel silenced by a swap; applySampleSwap makes the swap on the tick before the
    // voice's loop end; takeDelayedInstrument takes a delayed cell's instrument on the row's
    // first tick.
    void scheduleSampleSwap(int channel);
    void applySampleSwap(int channel);
    void takeDelayedInstrument(int channel);
    // Under ReplayRules::noteDelayPastRowSetsPitch, at a row's start: the pitch of the last
    // row's note delayed past its end when this row has no note, and this row's such note.
    void carryDelayedNote(int channel);
    // The ticks the playing row lasts, its pattern and fine pattern delays included.
    int32_t rowTicks() const;
    // The row is over: the next row and order, after breaks, jumps, loops and delays.
    void endRow(int playedRows);

    // ---- The core, as the steps read it ----
    static constexpr int32_t kMaxSpeed = Player::kMaxSpeed;
    const ReplayRules& rules() const { return rules_; }
    // The mixer flag of the rules' pan law (0 for the law the mixer plays by default).
    uint32_t panLawFlag() const { return rules_.panLaw == PanLaw::SquareRoot ? kVoicePanSquareRoot : 0u; }
    int getRow() const { return core_.row(); }
    int getOrderPosition() const { return core_.order(); }
    const uint8_t* cellAt(int rowIndex, int channel) const { return core_.cell(rowIndex, channel); }
    void setTempo(int value) { core_.setTempo(value); }
    int32_t rateScale() const { return core_.rateScale(); }
    bool enterRow(int order, int rowIndex) { return core_.enterRow(order, rowIndex); }
    void loopBack(int first, int last) { core_.loopBack(first, last); }
    bool takesJump(int target) const { return core_.takesJump(target); }
    bool advanceToOrder(int order, OrderMove move = OrderMove::Next) { return core_.moveToOrder(order, move); }

    ReplayCore& core_;
    const ReplayRules& rules_;
    const Module* module;
    CoreVoices voices{core_, false};
    CoreVoices pendingVoices{core_, true};

    // ---- State ----
    std::unique_ptr<ChannelState[]> channels;
    std::unique_ptr<int32_t[]> startOffsets;
    std::unique_ptr<uint8_t[]> triggerTicks;
    int32_t channelCount_ = 0;
    // The pattern playing and the speed, taken from the core at the start of each tick
    // (the speed is handed back at its end).
    int32_t numEffects = 0;
    int32_t numChannels = 0;
    int32_t speed = kDefaultSpeed;
    int32_t globalVolume = 255;
    int32_t currentTick = 0;  // tick within the row, 0..speed-1
    uint8_t breakPending = 0;
    uint8_t breakRow = 0;
    uint8_t jumpPending = 0;
    uint8_t jumpOrder = 0;
    bool patternDelayActive = false;
    int32_t loopRow = 0;
    int32_t loopPending = 0;
    int32_t loopCount = 0;
    int32_t savedSpeed = 0;
    // Set panning reads its operand as 0..0x80 (the rules' SetPanningRange for this song).
    bool halfRangePanning_ = false;
    // Whether old sounds fade out on second voices (ReplayRules::noteStartsAtOnce, for songs
    // with few enough channels for the mixer's voices).
    bool fadingVoices_ = false;
    // Whether new notes start at their full level (ReplayRules::attackWithoutRamp).
    bool attackAtOnce_ = false;
    // The finetune and relative note of each Protracker finetune step.
    struct FinetuneStep {
        int8_t finetune;
        int8_t relativeNote;
    };
    FinetuneStep protrackerSteps_[16] = {};
    // A pattern delay that repeats its row (PatternDelayKind::RepeatedRow): the
    // repetitions still to come, whether one is playing, whether the row was delayed.
    int32_t delayRepeats_ = 0;
    bool repeatingRow_ = false;
    bool rowWasDelayed_ = false;
    // Ticks the row's fine pattern delays (finePatternDelay) add to it.
    int32_t extraRowTicks_ = 0;
    // The row the next pattern starts at when this one runs out of rows
    // (ReplayRules::loopStartCarriesToNextPattern).
    int32_t nextPatternRow_ = 0;
};

}  // namespace quorvia
