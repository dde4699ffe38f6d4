// Outputs that take buffers as fast as the CPU produces them: for rendering to a file,
// measuring, taking a display snapshot and testing. They have no thread and no clock; the
// caller drives them with runOffline():
//
//     NullOutput output;                       // or FileOutput, ...
//     player.setOutput(&output);
//     player.start(...);                       // opens the output, queues two buffers
//     runOffline(output, [&] { return player.songEnded; });
//     player.stop();                           // hands the still queued buffers on
//
// Each step of runOffline hands the oldest queued buffer to the sink (a file, nothing, ...)
// and reports it done to the owner (Mixer::bufferDone), which counts it and, while playing,
// refills and queues the next buffer. So the song advances one buffer per step, without
// recursion, on the caller's thread. An offline output is used from one thread only.
#pragma once

#include <cstdint>
#include <functional>

#include "mixer/audio_output.h"

namespace quorvia {

class OfflineOutput : public AudioOutput {
public:
    ~OfflineOutput() override = default;

    // Accepts 48000, 44100, 22050 and 11025 Hz (-4 otherwise), then opens the sink (its code on
    // failure, nothing left open).
    ErrorCode open(int sampleRate, Mixer* owner) override;
    // Queues a buffer; the pointer is kept until the buffer is reported done. At most two
    // buffers wait at a time. Nonzero when the output is closed, the queue is full or
    // frames < 1.
    int write(const int16_t* data, int frames) override;
    // Hands every queued buffer to the sink (as a device plays out its queue) and reports
    // each done; the owner has cleared `playing`, so nothing is refilled. Resets the
    // position. Safe to call from within the owner's fillBuffer.
    int drainAndReset() override;
    // Discards the queue without reporting it, closes the sink. -5 if the sink fails to close.
    ErrorCode close() override;
    // While paused, runOffline returns at once.
    int pause() override;
    int restart() override;
    // Frames handed to the sink since open or the last reset.
    int32_t getPosition() override;
    // The value is kept for the owner (who may mute a device while stopping) but not
    // applied: offline outputs always receive the mix at full level.
    uint32_t getVolume() override { return volume_; }
    int setVolume(uint32_t volume) override;
    bool isOffline() const override { return true; }

    // Drives the output (see the top of this file): until nothing is queued (the owner
    // stopped playing), the frame limit is reached, the output is paused or closed, the
    // sink failed, or `stop` (asked before each buffer, if given) returns true. Returns the
    // frames handed to the sink by this call, or -1 when the output is not open.
    int64_t run(const std::function<bool()>& stop = {});

    // Hands frames straight to the sink, as a played buffer would be (within the frame
    // limit, counted in framesSunk) but without the queue and without reporting to the
    // owner: for an output that passes on sound another output kept. False when the output
    // is not open or the sink has failed.
    bool writeThrough(const int16_t* data, int frames);

    // At most this many frames in total reach the sink after open (the buffer that crosses
    // the limit is cut); buffers beyond it are still reported done. Negative: no limit.
    void setFrameLimit(int64_t frames) { frameLimit_ = frames; }
    int64_t frameLimit() const { return frameLimit_; }
    bool limitReached() const { return frameLimit_ >= 0 && framesSunk_ >= frameLimit_; }
    // Frames handed to the sink since open.
    int64_t framesSunk() const { return framesSunk_; }
    bool isOpen() const { return owner_ != nullptr; }
    int sampleRate() const { return rate_; }
    int queuedBuffers() const { return count_; }

protected:
    // The sink: opened at open() (0 or an error code), fed with interleaved stereo frames,
    // closed at close() (0 or -5).
    virtual ErrorCode openSink(int sampleRate) = 0;
    virtual void consume(const int16_t* data, int frames) = 0;
    virtual ErrorCode closeSink() = 0;
    // True once the sink can take nothing more (a failed write): run() then stops.
    virtual bool sinkFailed() const { return false; }

private:
    struct Pending {
        const int16_t* data;
        int frames;
    };
    // Hands the oldest queued buffer to the sink, then reports it done.
    void playOldest();
    // Hands frames to the sink within the frame limit and counts them.
    void sink(const int16_t* data, int frames);

    static constexpr int kSlots = 2;
    Pending queue_[kSlots] = {};
    int head_ = 0;
    int count_ = 0;
    Mixer* owner_ = nullptr;
    int rate_ = 0;
    bool paused_ = false;
    uint32_t volume_ = 0xFFFFFFFFu;
    int64_t frameLimit_ = -1;
    int64_t framesSunk_ = 0;
    int64_t position_ = 0;
};

// Drives `output` as OfflineOutput::run does. Returns -1 when the output is not an offline
// one or not open.
int64_t runOffline(AudioOutput& output, const std::function<bool()>& stop = {});

}  // namespace quorvia
