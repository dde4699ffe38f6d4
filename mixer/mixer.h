// The base of the replay engine: voices, buffers, output settings and the output device.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "mixer/audio_output.h"
#include "mixer/interpolation.h"
#include "mixer/rising_amplification.h"
#include "mixer/voice_filter.h"
#include "module/error_code.h"

namespace quorvia {

// Voice flag bits.
inline constexpr uint32_t kVoiceLoopMask = 0x003;
inline constexpr uint32_t kVoice16Bit = 0x004;
inline constexpr uint32_t kVoiceActive = 0x100;
inline constexpr uint32_t kVoiceBackward = 0x200;
inline constexpr uint32_t kVoiceFadeIn = 0x400;
inline constexpr uint32_t kVoiceNoteChange = 0x800;
// The voice plays through its resonant low-pass filter (Voice::filter).
inline constexpr uint32_t kVoiceFiltered = 0x1000;
// A ping-pong loop turns at its ends the way Impulse Tracker's mixer turns it: the step
// past an end is reflected back into the loop with its fraction (see mix_routines.cpp),
// so the loop lasts exactly as long as its frames say. Without the flag the position
// stops at the end frame and starts back from there.
inline constexpr uint32_t kVoicePingPongExact = 0x2000;
// Impulse Tracker's pan law: each side in proportion to the panning's distance from the
// other edge, so a centred voice is half as loud on each side as at an edge. Such a voice
// takes volumes up to 1024: at 1024 it is as loud at the centre as other voices at 512.
inline constexpr uint32_t kVoicePanLinear = 0x4000;
// With kVoicePanLinear: the right side plays inverted (surround).
inline constexpr uint32_t kVoiceSurround = 0x8000;
// Set by the routines of the kinds that read several frames around a position (cubic,
// sinc) once the voice has gone round its loop: the frames before the loop start are then
// the loop's end, not the frames stored there. A note start clears it with the flags, and
// so does a change of loop (setVoiceLoop).
inline constexpr uint32_t kVoiceLooped = 0x10000;
// The square-root pan law: each side sqrt(its share) of the full level, the left side's
// share (256 - panning) / 256 and the right side's panning / 256, so a centred voice is
// about 3 dB down on each side and no panning leaves the left side silent.
inline constexpr uint32_t kVoicePanSquareRoot = 0x20000;
// The voice's gains start on their targets at its next mix instead of ramping there: a new
// sound heard at full level from its first frame, as the Amiga's hardware starts a note.
// The mix clears it.
inline constexpr uint32_t kVoiceAttackAtOnce = 0x40000;

// Stereo separation: how far the pannings the song sets are spread from the centre, in
// percent. 100 keeps them as they are, 0 puts every voice in the centre (mono), 200
// doubles every panning's distance from the centre, clamped to the sides (so 64 and 192
// become 0 and 255).
inline constexpr int32_t kDefaultStereoSeparation = 100;
inline constexpr int32_t kMaxStereoSeparation = 200;
inline int32_t separatedPanning(int32_t panning, int32_t percent) {
    if (percent == kDefaultStereoSeparation) return panning;
    int32_t spread = (panning - 128) * percent / 100;
    return std::clamp(128 + spread, 0, 255);
}

// One sounding sample, written by the replay engine and read by the mixing routines.
// Cleared with one fill of zero bytes.
struct Voice {
    uint32_t flags;
    const void* data;
    int32_t position;
    int32_t positionFrac;     // 0..0xFFFF
    int32_t step;             // 16.16, direction from kVoiceBackward
    uint32_t stepReciprocal;  // 0xFFFFFFFF / step, 0 when step is 0
    int32_t loopEnd;
    int32_t loopStart;
    int32_t volumeRight;
    int32_t volumeLeft;
    int32_t volume;   // target volume 0..255
    int32_t panning;  // 0..255, 128 centre
    int32_t rampRight;
    int32_t rampLeft;
    // Above 0, the ramped routines move the gains toward their targets exponentially, with
    // this time constant in frames: each call goes the share 1 - exp(-frames / glideFrames)
    // of the way (linearly within the call), and lands on the target once little is left.
    // 0: each call reaches the target.
    int32_t glideFrames;
    // Above 0 (and without a glide), the ramped routines move the gains toward their
    // targets in a straight line that reaches them this many frames after the call starts,
    // counting the frames down as they mix: a change set once a tick ramps over the tick.
    // 0: each call reaches the target.
    int32_t rampFrames;
    // Read only while kVoiceFiltered is set. A note change that switches in the pending
    // sound starts the filter from silence; the settings stay the voice's, as the step does.
    VoiceFilter filter;
};

// Sets a voice's 16.16 step (below 2^31) and the reciprocal the mixing routines divide by
// (0 for a step of 0).
inline void setVoiceStep(Voice& voice, uint32_t step) {
    voice.step = static_cast<int32_t>(step);
    voice.stepReciprocal = step ? 0xFFFFFFFFu / step : 0;
}

class Mixer;
using MixRoutine = void (*)(Mixer& mixer, int numChannels, int32_t* out, int frames);

class Mixer {
public:
    Mixer(int numVoices, int sampleRate, int bufferFrames);
    virtual ~Mixer();
    Mixer(const Mixer&) = delete;
    Mixer& operator=(const Mixer&) = delete;

    // The three places where the replay engine (Player) fills in what a plain mixer cannot
    // know, in this order:
    // - fillBuffer produces the next buffer: mixes it and hands it to the output. The output
    //   calls it through bufferDone (on its own thread for a device), and the Player's
    //   start and play call it to queue the first two buffers; the Player's version holds
    //   audioLock() while it runs.
    // - setSampleRate and setBufferSize are called by the user interface and the CLI to
    //   change the output settings; both close the output first. The base versions set
    //   the rate and reallocate the buffers for a size in frames; the Player's versions
    //   take the buffer size in sub-blocks, keep the sub-block length in step with the
    //   rate, then call these.
    virtual void fillBuffer() = 0;
    virtual ErrorCode setSampleRate(int rate);
    virtual ErrorCode setBufferSize(int frames);

    // The output the mixer plays through; it must outlive the mixer's use of it. Changing
    // it closes the current one first.
    void setOutput(AudioOutput* output);
    AudioOutput* output() const { return device; }

    void clearVoices();
    // Stopping and closing wait until the output has handed back every queued buffer (a
    // refill that is running finishes first), so the caller must not hold audioLock() while
    // calling stopDevice, closeDevice, setSampleRate, setBufferSize or setOutput.
    ErrorCode openDevice();
    ErrorCode stopDevice();
    ErrorCode closeDevice();
    ErrorCode pauseDevice();
    ErrorCode resumeDevice();
    int getPlayPosition();
    // Safe to call from the UI thread while the audio side converts into the buffers: the
    // samples are read and written as relaxed atomics (a sample may be a buffer newer than
    // its neighbours, which a display does not mind). Channel 0 left, 1 right; 0 for any
    // other channel.
    int16_t getOutputSample(int frame, int channel) const;
    void convertOutput();
    int writeOutput();
    // False after a failed setBufferSize: nothing may be mixed or converted until a later
    // one succeeds.
    bool buffersReady() const { return bufferFrames > 0 && mixBuffer && outputBuffers[0] && outputBuffers[1]; }

    // Called by the output (on its own thread for a device) when it has finished a buffer
    // of `frames` frames: counts them and, while playing, refills.
    void bufferDone(int frames);

    // Guards the voices and channel state: held by the audio side for one fillBuffer and
    // by the UI side around operations that rewrite voices while output runs.
    std::mutex& audioLock() { return audioLock_; }

    AudioOutput* device = nullptr;
    bool deviceOpen = false;
    std::atomic<bool> playing{false};
    int32_t numVoices = 0;
    int32_t sampleRate = 0;
    int32_t rateScale = 0;
    std::atomic<int32_t> ampShift{1};  // 0, 1 or 2
    // When set (by an output that keeps the song until its end), convertOutput raises
    // ampShift as far as each buffer needs not to clip before converting it.
    RisingAmplification* risingAmplification = nullptr;
    // While set (the player's Auto amplification), convertOutput raises ampShift as far as
    // each buffer needs not to clip; it is never lowered here.
    std::atomic<bool> autoAmplify{false};
    int16_t* outputBuffers[2] = {nullptr, nullptr};
    int32_t* mixBuffer = nullptr;
    int32_t bufferFrames = 0;
    std::atomic<int32_t> currentOutput{0};  // written by the audio side, read by the display
    std::atomic<int32_t> framesPlayed{0};
    std::atomic<int32_t> framesDone{0};
    Voice* voices = nullptr;
    Voice* pendingVoices = nullptr;
    // How the voices are mixed: read anew for every sub-block (mixRoutineFor).
    InterpolationChoice interpolation{Interpolation::None};
    std::atomic<bool> volumeRamping{false};
    // Stereo separation in percent, 0..200 (see separatedPanning); read by the replay
    // engine once per voice update.
    std::atomic<int32_t> stereoSeparation{kDefaultStereoSeparation};

private:
    std::mutex audioLock_;
};

// The voice-mixing routines, one per interpolation kind without and with volume ramping.
// Each plays a voice with kVoiceFiltered set through its filter, whose coefficients it
// makes for the mixer's rate when they are out of date.
void mixPlain(Mixer& mixer, int numChannels, int32_t* out, int frames);               // none
void mixRamped(Mixer& mixer, int numChannels, int32_t* out, int frames);
void mixInterpolated(Mixer& mixer, int numChannels, int32_t* out, int frames);        // linear
void mixInterpolatedRamped(Mixer& mixer, int numChannels, int32_t* out, int frames);
void mixCubic(Mixer& mixer, int numChannels, int32_t* out, int frames);
void mixCubicRamped(Mixer& mixer, int numChannels, int32_t* out, int frames);
void mixSinc(Mixer& mixer, int numChannels, int32_t* out, int frames);
void mixSincRamped(Mixer& mixer, int numChannels, int32_t* out, int frames);
MixRoutine mixRoutineFor(Interpolation kind, bool ramping);

}  // namespace quorvia
