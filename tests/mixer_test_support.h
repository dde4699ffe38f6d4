// Helpers for the mixer, mixing routine and output tests: a Mixer without a song, voices
// built field by field, and an owner whose buffers carry a recognisable pattern.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "mixer/mixer.h"

namespace quorvia::test {

// A Mixer whose fillBuffer does nothing: for calling the routines and the core directly.
class BareMixer : public Mixer {
public:
    explicit BareMixer(int voiceCount = 4, int rate = 44100, int frames = 256) : Mixer(voiceCount, rate, frames) {}
    void fillBuffer() override {}
};

inline uint32_t reciprocalOf(int32_t step) {
    return step > 0 ? 0xFFFFFFFFu / static_cast<uint32_t>(step) : 0;
}

// A voice as the replay engine writes it for a note start plus its voice update.
inline Voice makeVoice(const void* data, uint32_t flags, int32_t loopStart, int32_t loopEnd, int32_t step,
                       int32_t position = 0, int32_t positionFrac = 0, int32_t volume = 255,
                       int32_t panning = 128) {
    Voice v{};
    v.flags = flags | kVoiceActive;
    v.data = data;
    v.position = position;
    v.positionFrac = positionFrac;
    v.step = step;
    v.stepReciprocal = reciprocalOf(step);
    v.loopEnd = loopEnd;
    v.loopStart = loopStart;
    v.volume = volume;
    v.panning = panning;
    return v;
}

// An owner for the outputs: each fillBuffer writes frames whose left sample is a running
// frame counter (mod 32768) and whose right sample is its negation, converts with
// ampShift 0 and queues the buffer. It stops refilling once `stopAfter` buffers were made
// (negative: never).
class PatternMixer : public Mixer {
public:
    PatternMixer(int rate, int frames, int stopAfter = -1) : Mixer(4, rate, frames), stopAfter_(stopAfter) {
        ampShift = 0;
    }
    void fillBuffer() override {
        std::lock_guard<std::mutex> lock(audioLock());
        if (!buffersReady()) return;
        for (int i = 0; i < bufferFrames; ++i) {
            int32_t value = static_cast<int32_t>(nextFrame_++ % 32768);
            mixBuffer[2 * i] = value;
            mixBuffer[2 * i + 1] = -value;
        }
        convertOutput();
        int n = ++fills_;
        writeOutput();
        if (stopAfter_ >= 0 && n >= stopAfter_) playing = false;
    }
    // Starts output as the replay engine does: open if needed, queue two buffers, play.
    ErrorCode startOutput() {
        if (!deviceOpen) {
            ErrorCode code = openDevice();
            if (code != kOk) return code;
        }
        framesDone = 0;
        currentOutput = 0;
        fillBuffer();
        fillBuffer();
        playing = true;
        return kOk;
    }
    int fills() const { return fills_.load(); }

private:
    int stopAfter_;
    int64_t nextFrame_ = 0;  // written under audioLock only
    std::atomic<int> fills_{0};
};

}  // namespace quorvia::test
