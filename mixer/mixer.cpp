#include "mixer/mixer.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quorvia {
namespace {

// Frames per buffer accepted by setBufferSize: far above the largest menu size (90
// sub-blocks of 176 frames), small enough that the sizes in bytes cannot overflow.
constexpr int kMaxBufferFrames = 1 << 20;

// Output samples are shared with the display thread: both sides access them as relaxed
// atomics, which compile to plain 16-bit loads and stores.
inline void storeSample(int16_t& slot, int16_t value) {
    std::atomic_ref<int16_t>(slot).store(value, std::memory_order_relaxed);
}
inline int16_t loadSample(int16_t& slot) {
    return std::atomic_ref<int16_t>(slot).load(std::memory_order_relaxed);
}

}  // namespace

Mixer::Mixer(int voiceCount, int rate, int frames)
    : numVoices(std::max(voiceCount, 0)),
      sampleRate(rate),
      rateScale(rate > 0 ? 0x7FFFFFFF / rate : 0),
      bufferFrames(frames) {
    if (frames < 1 || frames > kMaxBufferFrames) frames = bufferFrames = 0;
    voiceCount = numVoices;
    outputBuffers[0] = new (std::nothrow) int16_t[static_cast<size_t>(frames) * 2]();
    outputBuffers[1] = new (std::nothrow) int16_t[static_cast<size_t>(frames) * 2]();
    mixBuffer = new (std::nothrow) int32_t[static_cast<size_t>(frames) * 2]();
    voices = new (std::nothrow) Voice[static_cast<size_t>(voiceCount)];
    pendingVoices = new (std::nothrow) Voice[static_cast<size_t>(voiceCount)];
    // A failed allocation leaves the mixer as after a failed setBufferSize: nothing is mixed
    // until a later size succeeds.
    if (!outputBuffers[0] || !outputBuffers[1] || !mixBuffer) bufferFrames = 0;
    if (!voices || !pendingVoices) {
        delete[] voices;
        delete[] pendingVoices;
        voices = pendingVoices = nullptr;
        numVoices = 0;
    }
    clearVoices();
}

Mixer::~Mixer() {
    delete[] outputBuffers[0];
    delete[] outputBuffers[1];
    delete[] mixBuffer;
    delete[] voices;
    delete[] pendingVoices;
}

void Mixer::setOutput(AudioOutput* output) {
    closeDevice();
    device = output;
}

void Mixer::clearVoices() {
    if (voices) std::memset(static_cast<void*>(voices), 0, sizeof(Voice) * static_cast<size_t>(numVoices));
    if (pendingVoices)
        std::memset(static_cast<void*>(pendingVoices), 0, sizeof(Voice) * static_cast<size_t>(numVoices));
}

ErrorCode Mixer::openDevice() {
    if (!device) return kErrNoFreeDevice;
    ErrorCode code = device->open(sampleRate, this);
    if (code != 0) return code;
    clearVoices();
    deviceOpen = true;
    return kOk;
}

ErrorCode Mixer::stopDevice() {
    playing = false;
    if (device && deviceOpen) device->drainAndReset();
    return kOk;
}

ErrorCode Mixer::closeDevice() {
    if (deviceOpen) {
        stopDevice();
        device->close();
        deviceOpen = false;
    }
    return kOk;
}

ErrorCode Mixer::pauseDevice() {
    if (device && deviceOpen) device->pause();
    return kOk;
}

ErrorCode Mixer::resumeDevice() {
    if (device && deviceOpen) device->restart();
    return kOk;
}

int Mixer::getPlayPosition() {
    if (!device || !deviceOpen) return -1;
    int32_t position = device->getPosition();
    if (position < 0) return -1;
    return position - framesDone.load();
}

int16_t Mixer::getOutputSample(int frame, int channel) const {
    if (frame <= 0 || !buffersReady() || (channel != 0 && channel != 1)) return 0;
    int current = currentOutput.load(std::memory_order_relaxed) & 1;
    if (frame < bufferFrames) return loadSample(outputBuffers[1 - current][2 * frame + channel]);
    return loadSample(outputBuffers[current][2 * (frame % bufferFrames) + channel]);
}

ErrorCode Mixer::setSampleRate(int rate) {
    if (rate <= 0) return kErrBadFormat;  // the rate divides below
    closeDevice();
    // The elapsed frames are rescaled to the new rate; a mixer made with no valid rate has
    // no elapsed time to keep.
    framesPlayed = sampleRate > 0 ? static_cast<int32_t>(static_cast<double>(framesPlayed.load()) / sampleRate * rate) : 0;
    sampleRate = rate;
    rateScale = 0x7FFFFFFF / rate;
    return kOk;
}

ErrorCode Mixer::setBufferSize(int frames) {
    closeDevice();
    delete[] outputBuffers[0];
    delete[] outputBuffers[1];
    delete[] mixBuffer;
    outputBuffers[0] = outputBuffers[1] = nullptr;
    mixBuffer = nullptr;
    if (frames < 1 || frames > kMaxBufferFrames) {
        bufferFrames = 0;
        return kErrOutOfMemory;
    }
    bufferFrames = frames;
    outputBuffers[0] = new (std::nothrow) int16_t[static_cast<size_t>(frames) * 2]();
    outputBuffers[1] = new (std::nothrow) int16_t[static_cast<size_t>(frames) * 2]();
    mixBuffer = new (std::nothrow) int32_t[static_cast<size_t>(frames) * 2]();
    if (!outputBuffers[0] || !outputBuffers[1] || !mixBuffer) {
        bufferFrames = 0;  // nothing is mixed until a later size succeeds
        return kErrOutOfMemory;
    }
    return kOk;
}

void Mixer::convertOutput() {
    if (!buffersReady()) return;
    // Each sum is shifted down and saturated to 16 bits (the same as limiting it to
    // +-32768 << shift first). A chunk at a time is worked out in a local array, eight
    // samples per step where SSE2 is there, and then stored sample by sample as the
    // relaxed atomics the display reads.
    if (risingAmplification)
        ampShift.store(risingAmplification->shiftFor(ampShift.load(std::memory_order_relaxed), mixBuffer, bufferFrames),
                       std::memory_order_relaxed);
    else if (autoAmplify.load(std::memory_order_relaxed))
        ampShift.store(std::max(ampShift.load(std::memory_order_relaxed),
                                RisingAmplification::unclippedShift(mixBuffer, static_cast<size_t>(bufferFrames) * 2)),
                       std::memory_order_relaxed);
    const int shift = ampShift.load(std::memory_order_relaxed) & 31;
    int16_t* out = outputBuffers[currentOutput.load(std::memory_order_relaxed) & 1];
    const int n = bufferFrames * 2;
    constexpr int kChunk = 256;
    int16_t chunk[kChunk];
    for (int start = 0; start < n; start += kChunk) {
        const int count = std::min(kChunk, n - start);
        const int32_t* in = mixBuffer + start;
        int i = 0;
#if defined(__SSE2__)
        const __m128i count128 = _mm_cvtsi32_si128(shift);
        for (; i + 8 <= count; i += 8) {
            __m128i a = _mm_sra_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), count128);
            __m128i b = _mm_sra_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 4)), count128);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(chunk + i), _mm_packs_epi32(a, b));
        }
#endif
        for (; i < count; ++i) chunk[i] = static_cast<int16_t>(std::clamp(in[i] >> shift, -32768, 32767));
        for (i = 0; i < count; ++i) storeSample(out[start + i], chunk[i]);
    }
}

int Mixer::writeOutput() {
    int current = currentOutput.load(std::memory_order_relaxed) & 1;
    int result = device && buffersReady() ? device->write(outputBuffers[current], bufferFrames) : -1;
    currentOutput.store(1 - current, std::memory_order_relaxed);
    return result;
}

void Mixer::bufferDone(int frames) {
    framesPlayed += frames;
    framesDone += frames;
    if (playing) fillBuffer();
}

}  // namespace quorvia
