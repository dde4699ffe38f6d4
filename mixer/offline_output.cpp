/*
 * Feeds queued buffers to a sink on the caller's thread, through a two-slot ring of borrowed
 * pointers. run() and drainAndReset() both go through playOldest(), whose report to the owner can
 * come back into write() and so keep the loop supplied. A non-null owner_ marks the output as
 * open, so write() refuses buffers until open() succeeds.
 */
#include "mixer/offline_output.h"

#include <algorithm>

#include "mixer/mixer.h"

namespace quorvia {

ErrorCode OfflineOutput::open(int sampleRate, Mixer* owner) {
    if (sampleRate != 48000 && sampleRate != 44100 && sampleRate != 22050 && sampleRate != 11025) return kErrBadFormat;
    if (!owner) return kErrOpenDevice;
    if (isOpen()) return kErrOpenDevice;
    ErrorCode code = openSink(sampleRate);
    if (code != kOk) return code;
    // Set only after the sink has opened, so a failed open still reads as closed.
    owner_ = owner;
    rate_ = sampleRate;
    head_ = count_ = 0;
    paused_ = false;
    framesSunk_ = position_ = 0;
    return kOk;
}

int OfflineOutput::write(const int16_t* data, int frames) {
    if (!isOpen() || !data || frames < 1 || count_ == kSlots) return -1;
    // With head_ 1 and count_ 1 the new buffer wraps to slot 0.
    queue_[(head_ + count_) % kSlots] = {data, frames};
    ++count_;
    return 0;
}

void OfflineOutput::playOldest() {
    Pending buffer = queue_[head_];
    // The slot is freed before the report, or a refill could find the ring full and be refused.
    head_ = (head_ + 1) % kSlots;
    --count_;
    sink(buffer.data, buffer.frames);
    // The owner refills while playing, which queues the next buffer.
    owner_->bufferDone(buffer.frames);
}

void OfflineOutput::sink(const int16_t* data, int frames) {
    // With a limit of 1000 and 900 sunk, a buffer of 512 is cut to 100 and later ones to 0.
    if (frameLimit_ >= 0) frames = static_cast<int>(std::clamp<int64_t>(frameLimit_ - framesSunk_, 0, frames));
    if (frames > 0) consume(data, frames);
    framesSunk_ += frames;
    position_ += frames;
}

bool OfflineOutput::writeThrough(const int16_t* data, int frames) {
    if (!isOpen() || sinkFailed()) return false;
    if (data && frames > 0) sink(data, frames);
    return !sinkFailed();
}

int64_t OfflineOutput::run(const std::function<bool()>& stop) {
    if (!isOpen()) return -1;
    int64_t before = framesSunk_;
    while (isOpen() && !paused_ && count_ > 0 && !limitReached() && !sinkFailed()) {
        if (stop && stop()) break;
        playOldest();
    }
    return framesSunk_ - before;
}

// Ignores the pause; if the owner still refilled, the loop would not run dry.
int OfflineOutput::drainAndReset() {
    while (isOpen() && count_ > 0) playOldest();
    position_ = 0;
    return 0;
}

ErrorCode OfflineOutput::close() {
    if (!isOpen()) return kOk;
    // The pointers are dropped here because the mixer may free its buffers after closing.
    head_ = count_ = 0;
    owner_ = nullptr;
    return closeSink();
}

int OfflineOutput::pause() {
    paused_ = true;
    return 0;
}

int OfflineOutput::restart() {
    paused_ = false;
    return 0;
}

int32_t OfflineOutput::getPosition() {
    if (!isOpen()) return -1;
    return static_cast<int32_t>(position_);
}

int OfflineOutput::setVolume(uint32_t volume) {
    volume_ = volume;
    return 0;
}

int64_t runOffline(AudioOutput& output, const std::function<bool()>& stop) {
    auto* offline = dynamic_cast<OfflineOutput*>(&output);
    if (!offline) return -1;
    return offline->run(stop);
}

}  // namespace quorvia
