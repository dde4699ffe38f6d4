// The sound card, through SDL2's audio callback.
//
// SDL pulls sound in small pieces on its own audio thread; the mixer pushes whole buffers.
// The callback copies from the (at most two) queued buffers, applying the output's volume,
// and plays silence when nothing is queued. When it has used up a buffer it wakes a refill
// thread of ours, which reports the buffer done to the owner (Mixer::bufferDone: count,
// and while playing fillBuffer, which queues the next buffer). So the callback never runs
// the mixer, never allocates and never waits for the owner's locks; it only takes SDL's
// own device lock, which write() and the other operations hold for a few instructions.
//
// Headless machines: SDL_AUDIODRIVER=dummy (paced like a real card, no sound) or
// SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=out.raw (writes what would be heard). Where no
// sound card can be opened, open() fails with its code unless Options::fallbackToDummy is
// set, in which case the output plays through the dummy driver instead.
//
// Threads: open, close, drainAndReset, pause and restart belong to one controlling thread
// (the UI). drainAndReset and close wait for the refill thread, so the controlling thread
// must not hold a lock that fillBuffer takes (Mixer::audioLock) while calling them.
#pragma once

#include <atomic>
#include <cstdint>
#include <semaphore>
#include <string>
#include <thread>

#include "mixer/audio_output.h"

namespace quorvia {

struct SdlLibrary;

class SdlAudioOutput : public AudioOutput {
public:
    struct Options {
        // When the sound card cannot be opened, play through SDL's dummy driver instead.
        bool fallbackToDummy = false;
        // Frames SDL asks for per callback (a power of two).
        int deviceFrames = 1024;
    };

    SdlAudioOutput() : SdlAudioOutput(Options{}) {}
    explicit SdlAudioOutput(Options options);
    ~SdlAudioOutput() override;
    SdlAudioOutput(const SdlAudioOutput&) = delete;
    SdlAudioOutput& operator=(const SdlAudioOutput&) = delete;

    // -4 for a rate other than 48000, 44100, 22050 or 11025; -1 when SDL's audio cannot start or
    // there is no output device; -6 when the device or the refill thread cannot be started.
    // Nothing stays open on failure; errorText() says why.
    ErrorCode open(int sampleRate, Mixer* owner) override;
    int write(const int16_t* data, int frames) override;
    // Waits until every queued buffer has been played and reported done, then resets the
    // position. While paused (or when the device has stopped taking sound for a second),
    // the queued buffers are reported done without being played. Called from within the
    // owner's fillBuffer it cannot wait for itself: the queue is then dropped the same way.
    int drainAndReset() override;
    // Stops the refill thread and closes the device; queued buffers are dropped unreported.
    // -5 when called from the refill thread (it cannot stop itself).
    ErrorCode close() override;
    int pause() override;
    int restart() override;
    // Frames handed to SDL since open or the last reset (the card's own small buffer may
    // still be playing the last of them), or -1 when not open.
    int32_t getPosition() override;
    // SDL has no device volume: the output scales the sound itself, 0..0xFFFF per side
    // (0xFFFF = unchanged), left in the low 16 bits.
    uint32_t getVolume() override { return volume_.load(std::memory_order_relaxed); }
    int setVolume(uint32_t volume) override;

    bool isOpen() const { return device_ != 0; }
    // SDL's audio driver while open ("alsa", "pulseaudio", "dummy", "disk", ...).
    std::string driverName() const;
    bool usingFallback() const { return usingFallback_; }
    const std::string& errorText() const { return errorText_; }

private:
    struct Pending {
        const int16_t* data;
        int frames;
        int offset;
    };
    static void audioCallback(void* self, uint8_t* stream, int length);
    void fill(int16_t* out, int frames);  // SDL's audio thread, device lock held
    void refillLoop();
    void dropQueue();  // device lock held: reports every queued buffer done, unplayed
    void lock();
    void unlock();

    Options options_;
    const SdlLibrary* sdl_ = nullptr;  // set by open
    uint32_t device_ = 0;            // SDL_AudioDeviceID
    Mixer* owner_ = nullptr;
    bool usingFallback_ = false;
    std::string errorText_;

    // Under SDL's device lock: buffers queued for the callback, and the frame counts of
    // buffers it finished that the refill thread has not reported yet.
    static constexpr int kSlots = 2;
    static constexpr int kDoneSlots = 8;
    Pending queue_[kSlots] = {};
    int head_ = 0;
    int count_ = 0;
    int done_[kDoneSlots] = {};
    int doneHead_ = 0;
    int doneCount_ = 0;

    std::counting_semaphore<1024> wake_{0};  // one release per finished buffer, one to quit
    std::atomic<bool> quit_{false};
    std::atomic<bool> paused_{false};
    std::atomic<int64_t> written_{0};   // buffers queued since open
    std::atomic<int64_t> reported_{0};  // buffers reported done since open
    std::atomic<int64_t> position_{0};
    std::atomic<uint32_t> volume_{0xFFFFFFFFu};
    std::thread refill_;
    std::atomic<std::thread::id> refillId_{};  // set by the refill thread itself
};

}  // namespace quorvia
