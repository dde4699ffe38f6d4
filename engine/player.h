// The replay engine: a Mixer that produces its buffers by playing a Module. It keeps the
// song position and timing, one ChannelState per channel, and the control operations the
// user interface calls. Channel i of the song drives voice i of the mixer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "mixer/mixer.h"
#include "module/error_code.h"
#include "module/module.h"

namespace quorvia {

// The running state of one envelope of a channel.
struct EnvelopeState {
    const Envelope* envelope = nullptr;  // null: none
    int32_t currentPoint = 0;
    int32_t nextPoint = 0;
    int32_t position = 0;  // ticks since the note started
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
    uint8_t volumeSlideMemory[kMaxEffectSlots] = {};
    uint8_t fineVolumeMemory[kMaxEffectSlots] = {};
    uint8_t globalSlideMemory[kMaxEffectSlots] = {};
    uint8_t panningSlideMemory[kMaxEffectSlots] = {};
    uint8_t arpeggioMemory[kMaxEffectSlots] = {};
    uint8_t retriggerMemory[kMaxEffectSlots] = {};
    uint8_t offsetMemory[kMaxEffectSlots] = {};
    uint8_t vibratoDepth[kMaxEffectSlots] = {};
    uint8_t vibratoSpeed[kMaxEffectSlots] = {};
    uint8_t vibratoPosition[kMaxEffectSlots] = {};
    uint8_t tremoloDepth[kMaxEffectSlots] = {};
    uint8_t tremoloSpeed[kMaxEffectSlots] = {};
    uint8_t tremoloPosition[kMaxEffectSlots] = {};
    bool keyOn = false;
    EnvelopeState volumeEnvelopeState;
    EnvelopeState panningEnvelopeState;
    EnvelopeState pitchEnvelopeState;
    int32_t fade = 0;  // 0..65536
    int32_t fadeoutStep = 0;
    uint8_t autoVibratoType = 0;  // sample's vibratoType + 1; 0 = off
    uint8_t autoVibratoRate = 0;
    uint8_t autoVibratoDepth = 0;
    uint8_t autoVibratoPosition = 0;
    uint8_t autoVibratoSweep = 0;
    uint8_t autoVibratoSweepPosition = 0;
};

class Player : public Mixer {
public:
    // A mixer of 32 voices at `sampleRate` with 4096 frames; call setBufferSize before use.
    explicit Player(int sampleRate);
    ~Player() override;

    // Virtual slots of the mixer.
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

    // ---- Read by the user interface (any thread) ----
    bool isPlaying() const { return playing.load(std::memory_order_relaxed); }
    bool isPaused() const { return paused.load(std::memory_order_relaxed); }
    bool hasSongEnded() const { return songEnded.load(std::memory_order_relaxed); }
    int getOrderPosition() const { return orderPosition.load(std::memory_order_relaxed); }
    int getRow() const { return row.load(std::memory_order_relaxed); }
    uint64_t getSubBlocksPlayed() const { return subBlocksPlayed.load(std::memory_order_relaxed); }
    int getMasterVolume() const { return masterVolume.load(std::memory_order_relaxed); }
    int getTick() const { return currentTick; }
    void setMasterVolume(int value);
    // Seconds of output finished by the device since the song started.
    double getElapsedSeconds() const;
    // Song position as a fraction 0..1: (order + row / rows) / songLength.
    double getSongFraction() const;
    // Frames the song lasted, counted to the end of the sub-block in which it ended; 0
    // while it has not ended.
    uint64_t getSongEndFrame() const { return songEndFrame.load(std::memory_order_relaxed); }

    // When set, the buffer in which the song ends is cut after the sub-block in which it
    // ended, and output stops there (rendering to a file plays the song exactly once).
    void setStopAtSongEnd(bool stop) { stopAtSongEnd = stop; }

    // ---- Engine steps (audio thread; public for the tests and the song measurer) ----
    void tick();
    void skipMarkers();
    void processRow();
    void processTick();
    void updateVoices();
    // Attaches a module and resets it without touching the output: what start does
    // before it opens the device. -7 when the channel state cannot be allocated, -8 for
    // a module that is not loaded.
    ErrorCode prepare(const Module* module, bool repeat, int startOrder);
    // Runs the clock for one sub-block without mixing: a tick when one is due.
    void advanceSubBlock();

    int32_t notePeriod(int note, int relativeNote, int finetune) const;
    int32_t periodFrequency(int32_t period) const;
    int32_t autoVibrato(const ChannelState& channel, int32_t period) const;
    static int32_t envelopeValue(const EnvelopeState& state, int32_t defaultValue);
    static void advanceEnvelope(EnvelopeState& state, bool keyOn);
    void setVoicePitch(int channel, int32_t period);
    void setVoiceVolume(int channel, int32_t volume);

    // ---- State ----
    const Module* module = nullptr;
    std::atomic<bool> paused{false};
    std::atomic<bool> songEnded{false};
    std::unique_ptr<ChannelState[]> channels;
    int32_t globalVolume = 255;
    std::atomic<int32_t> masterVolume{256};
    std::unique_ptr<int32_t[]> startOffsets;
    std::unique_ptr<uint8_t[]> triggerTicks;
    int32_t speed = 6;
    int32_t tempo = 125;
    std::atomic<uint64_t> subBlocksPlayed{0};
    std::atomic<int32_t> row{0};
    std::atomic<int32_t> orderPosition{0};
    int32_t currentTick = 5;  // tick within the row, 0..speed-1
    int32_t pattern = 0;
    int32_t numEffects = 0;
    int32_t numChannels = 0;
    uint8_t breakPending = 0;
    uint8_t breakRow = 0;
    uint8_t jumpPending = 0;
    uint8_t jumpOrder = 0;
    bool patternDelayActive = false;
    int32_t loopRow = 0;
    int32_t loopPending = 0;
    int32_t loopCount = 0;
    int32_t savedSpeed = 0;
    std::atomic<bool> repeat{false};
    uint32_t phaseStep = 0;
    uint32_t phaseAccumulator = 0;
    int32_t subBlockFrames = 0;
    int32_t subBlocksPerBuffer = 0;

    // Speed is kept at or below this many ticks per row, however many pattern delays
    // multiply it.
    static constexpr int32_t kMaxSpeed = 65535;

private:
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

    void processChannelRow(int channel);
    void applyRowEffect(int channel, int slot);
    void startVoice(int channel);
    void endSong();
    void continueAfterLastOrder();
    void setTempo(int32_t value);
    void endRow(const PatternView& played);
    void freeChannels();
    void resetLocked(int startOrder);
    void seekLocked(int position);
    int channelCount() const;

    PatternView view_;
    bool stopAtSongEnd = false;
    bool inTick_ = false;
    std::atomic<uint64_t> songEndFrame{0};
};

}  // namespace quorvia
