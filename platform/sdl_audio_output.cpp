/*
 * Passes the owner's buffers to SDL through two rings guarded by the device lock. write() adds to
 * the queue ring; fill(), on SDL's audio thread, copies from it and moves each finished buffer's
 * frame count to the done ring. refillLoop() takes the counts from there and calls the owner,
 * which may write() again. written_ and reported_ are equal when no buffer is outstanding, which
 * is what drainAndReset() waits for.
 */
#include "platform/sdl_audio_output.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

#include "mixer/mixer.h"
#include "platform/sdl_library.h"

namespace quorvia {
namespace {

// Starts SDL's audio, through the dummy driver when asked. 0 on success.
int startSdlAudio(const SdlLibrary& sdl, bool dummy) {
    // SDL would otherwise take over SIGINT and SIGTERM; the program handles its own signals.
    sdl.SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!dummy) return sdl.InitSubSystem(SDL_INIT_AUDIO);
    // Override priority beats an SDL_AUDIODRIVER set in the environment. The driver is chosen
    // during InitSubSystem, so the hint can be reset right after it, and a later open() tries the
    // usual driver again.
    sdl.SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
    int result = sdl.InitSubSystem(SDL_INIT_AUDIO);
    sdl.ResetHint(SDL_HINT_AUDIODRIVER);
    return result;
}

}  // namespace

SdlAudioOutput::SdlAudioOutput(Options options) : options_(options) {}

SdlAudioOutput::~SdlAudioOutput() { close(); }

void SdlAudioOutput::lock() {
    if (isOpen()) sdl_->LockAudioDevice(device_);
}
void SdlAudioOutput::unlock() {
    if (isOpen()) sdl_->UnlockAudioDevice(device_);
}

ErrorCode SdlAudioOutput::open(int sampleRate, Mixer* owner) {
    if (sampleRate != 48000 && sampleRate != 44100 && sampleRate != 22050 && sampleRate != 11025) return kErrBadFormat;
    if (isOpen() || !owner) return kErrOpenDevice;
    errorText_.clear();
    usingFallback_ = false;
    sdl_ = sdlLibrary();
    if (!sdl_) {
        errorText_ = sdlLoadError();
        return kErrNoFreeDevice;
    }

    bool started = startSdlAudio(*sdl_, false) == 0;
    if (!started) {
        errorText_ = std::string("cannot start audio: ") + sdl_->GetError();
        if (!options_.fallbackToDummy) return kErrNoFreeDevice;
    }
    SDL_AudioSpec want{};
    want.freq = sampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = static_cast<Uint16>(std::clamp(options_.deviceFrames, 64, 8192));
    want.callback = audioCallback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // Allowing no changes (the last 0) makes SDL convert to the wanted format itself, so the
    // callback can rely on 4-byte stereo frames.
    SDL_AudioDeviceID device = started ? sdl_->OpenAudioDevice(nullptr, 0, &want, &have, 0) : 0;
    if (!device) {
        ErrorCode code = kErrNoFreeDevice;
        if (started) {
            errorText_ = std::string("cannot open audio device: ") + sdl_->GetError();
            if (sdl_->GetNumAudioDevices(0) > 0) code = kErrOpenDevice;
            // The subsystem must be shut down before the dummy attempt, since a driver is picked
            // only when audio starts afresh.
            sdl_->QuitSubSystem(SDL_INIT_AUDIO);
            started = false;
        }
        if (!options_.fallbackToDummy) return code;
        if (startSdlAudio(*sdl_, true) != 0) return code;
        started = true;
        device = sdl_->OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (!device) {
            sdl_->QuitSubSystem(SDL_INIT_AUDIO);
            return code;
        }
        // errorText_ keeps the reason the real device failed, even though open() now succeeds.
        usingFallback_ = true;
    }

    device_ = device;
    owner_ = owner;
    // SDL opens a device paused, so no callback runs before PauseAudioDevice below and these
    // fields need no lock.
    head_ = count_ = doneHead_ = doneCount_ = 0;
    written_ = reported_ = position_ = 0;
    paused_ = false;
    quit_ = false;
    // Takes back permits left by an earlier session, such as those of buffers that close() dropped
    // unreported.
    while (wake_.try_acquire()) {
    }
    try {
        refill_ = std::thread([this] { refillLoop(); });
    } catch (const std::system_error& e) {
        // Undone by hand: close() would join a thread that never started.
        sdl_->CloseAudioDevice(device_);
        sdl_->QuitSubSystem(SDL_INIT_AUDIO);
        device_ = 0;
        owner_ = nullptr;
        errorText_ = std::string("cannot start the refill thread: ") + e.what();
        return kErrOpenDevice;
    }
    sdl_->PauseAudioDevice(device_, 0);
    return kOk;
}

void SdlAudioOutput::audioCallback(void* self, uint8_t* stream, int length) {
    static_cast<SdlAudioOutput*>(self)->fill(reinterpret_cast<int16_t*>(stream), length / 4);
}

void SdlAudioOutput::fill(int16_t* out, int frames) {
    uint32_t volume = volume_.load(std::memory_order_relaxed);
    // The added 1 makes 0xFFFF a gain of 65536, which the shift by 16 cancels exactly; 0x7FFF
    // gives 32768, so a sample of 1000 becomes 500.
    const int64_t gainLeft = (volume & 0xFFFF) + 1;
    const int64_t gainRight = (volume >> 16) + 1;
    int done = 0;
    while (done < frames && count_ > 0) {
        Pending& p = queue_[head_];
        // A callback may span buffers: asked for 1024 frames with 300 left in the first, it copies
        // 300, then up to 724 from the next.
        int n = std::min(frames - done, p.frames - p.offset);
        const int16_t* src = p.data + 2 * p.offset;
        int16_t* dst = out + 2 * done;
        if (volume == 0xFFFFFFFFu) {
            std::memcpy(dst, src, static_cast<size_t>(n) * 4);
        } else {
            for (int i = 0; i < n; ++i) {
                dst[2 * i] = static_cast<int16_t>((src[2 * i] * gainLeft) >> 16);
                dst[2 * i + 1] = static_cast<int16_t>((src[2 * i + 1] * gainRight) >> 16);
            }
        }
        p.offset += n;
        done += n;
        if (p.offset == p.frames) {
            head_ = (head_ + 1) % kSlots;
            --count_;
            // write() has reserved room in this ring. `p` still names the finished slot after
            // head_ moves, because nobody can refill it while the device lock is held.
            done_[(doneHead_ + doneCount_) % kDoneSlots] = p.frames;
            ++doneCount_;
            wake_.release();
        }
    }
    // Silence is not counted, so the position stands still while the queue is empty.
    position_.fetch_add(done, std::memory_order_relaxed);
    if (done < frames) std::memset(out + 2 * done, 0, static_cast<size_t>(frames - done) * 4);
}

void SdlAudioOutput::dropQueue() {
    while (count_ > 0) {
        // Gives the full frame count even for a buffer partly played; position_ does not move.
        done_[(doneHead_ + doneCount_) % kDoneSlots] = queue_[head_].frames;
        ++doneCount_;
        head_ = (head_ + 1) % kSlots;
        --count_;
        wake_.release();
    }
}

void SdlAudioOutput::refillLoop() {
    refillId_ = std::this_thread::get_id();
    for (;;) {
        wake_.acquire();
        // Checked before the ring, so counts still waiting at close() go unreported.
        if (quit_.load()) return;
        int frames = -1;
        lock();
        if (doneCount_ > 0) {
            frames = done_[doneHead_];
            doneHead_ = (doneHead_ + 1) % kDoneSlots;
            --doneCount_;
        }
        unlock();
        if (frames < 0) continue;
        // Called without the device lock, so the callback never has to wait for the owner's work.
        owner_->bufferDone(frames);  // refills while the owner plays
        // Counted only after bufferDone returns: a buffer queued in there has already raised
        // written_, so drainAndReset() cannot see equal counts too early.
        reported_.fetch_add(1);
    }
}

int SdlAudioOutput::write(const int16_t* data, int frames) {
    if (!isOpen() || !data || frames < 1) return -1;
    lock();
    // The second test keeps a done slot free for each queued buffer: with seven unreported and one
    // queued, the eight slots are spoken for.
    bool full = count_ == kSlots || doneCount_ + count_ >= kDoneSlots;
    if (!full) {
        // Only the pointer is queued, so the samples must stay valid and unchanged until the
        // buffer is reported done.
        queue_[(head_ + count_) % kSlots] = {data, frames, 0};
        ++count_;
        written_.fetch_add(1);
    }
    unlock();
    return full ? -1 : 0;
}

int SdlAudioOutput::drainAndReset() {
    if (!isOpen()) return 0;
    bool onRefillThread = std::this_thread::get_id() == refillId_.load();
    // A paused device runs no callback, and the refill thread cannot wait for its own reports, so
    // in both cases the queue must be emptied here.
    if (onRefillThread || paused_.load()) {
        lock();
        dropQueue();
        unlock();
    }
    if (!onRefillThread) {
        using Clock = std::chrono::steady_clock;
        auto lastProgress = Clock::now();
        int64_t lastPosition = position_.load(), lastReported = reported_.load();
        bool dropped = false;
        while (reported_.load() != written_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            int64_t p = position_.load(), r = reported_.load();
            // Either frames played or a buffer reported restarts the one-second limit, so a long
            // buffer that is still playing is not dropped.
            if (p != lastPosition || r != lastReported) {
                lastPosition = p;
                lastReported = r;
                lastProgress = Clock::now();
            } else if (!dropped && Clock::now() - lastProgress > std::chrono::seconds(1)) {
                // The device takes no sound any more: give the buffers back unplayed.
                lock();
                dropQueue();
                unlock();
                // Dropping happens once; the loop then goes on until the refill thread has
                // reported those buffers.
                dropped = true;
            }
        }
    }
    position_ = 0;
    return 0;
}

ErrorCode SdlAudioOutput::close() {
    if (!isOpen()) return kOk;
    if (std::this_thread::get_id() == refillId_.load()) return kErrCloseDevice;
    // Set before the release, so the thread sees it on waking.
    quit_ = true;
    wake_.release();
    // The thread must end before the device closes, since it locks the device and calls the owner.
    refill_.join();
    refillId_ = std::thread::id();
    sdl_->CloseAudioDevice(device_);  // waits for a running callback
    device_ = 0;
    owner_ = nullptr;
    head_ = count_ = doneHead_ = doneCount_ = 0;
    sdl_->QuitSubSystem(SDL_INIT_AUDIO);
    return kOk;
}

int SdlAudioOutput::pause() {
    if (!isOpen()) return 0;
    paused_ = true;
    sdl_->PauseAudioDevice(device_, 1);
    return 0;
}

int SdlAudioOutput::restart() {
    if (!isOpen()) return 0;
    paused_ = false;
    sdl_->PauseAudioDevice(device_, 0);
    return 0;
}

int32_t SdlAudioOutput::getPosition() {
    if (!isOpen()) return -1;
    return static_cast<int32_t>(position_.load(std::memory_order_relaxed));
}

int SdlAudioOutput::setVolume(uint32_t volume) {
    volume_.store(volume, std::memory_order_relaxed);
    return 0;
}

std::string SdlAudioOutput::driverName() const {
    // SDL may return null for the name, which a std::string cannot be built from.
    const char* name = isOpen() ? sdl_->GetCurrentAudioDriver() : nullptr;
    return name ? name : "";
}

}  // namespace quorvia
