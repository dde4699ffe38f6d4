// The output a Mixer sends its buffers to: the sound card, a file, or nothing. One small
// interface so the window, the CLI and the tests choose an output without knowing its kind.
#pragma once

#include <cstdint>

#include "module/error_code.h"

namespace quorvia {

class Mixer;

class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // Opens the output for 16-bit stereo PCM at 44100, 22050 or 11025 Hz (-4 for any other
    // rate; -1..-6 when the output cannot be opened, leaving nothing open). Each buffer the
    // output finishes is reported to `owner` through Mixer::bufferDone, from the output's
    // own thread for a real device.
    virtual ErrorCode open(int sampleRate, Mixer* owner) = 0;
    // Queues one buffer of interleaved left/right frames. The output may keep the pointer
    // until it reports the buffer done. 0 on success.
    virtual int write(const int16_t* data, int frames) = 0;
    // Waits until every queued buffer has been reported done, then resets the position.
    virtual int drainAndReset() = 0;
    virtual ErrorCode close() = 0;
    virtual int pause() = 0;
    virtual int restart() = 0;
    // Frames heard since the output was opened or last reset, or -1 when unknown.
    virtual int32_t getPosition() = 0;
    // Low 16 bits left, high 16 bits right, 0..0xFFFF each.
    virtual uint32_t getVolume() = 0;
    virtual int setVolume(uint32_t volume) = 0;
    // True for outputs that produce buffers as fast as the CPU allows (files, null):
    // their owner drives them with run() instead of waiting for a device.
    virtual bool isOffline() const { return false; }
};

}  // namespace quorvia
