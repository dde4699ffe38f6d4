// Mixing speed in voice-frames per second ("items_per_second"): each routine (every
// interpolation kind, without and with ramping) on 8- and
// 16-bit data, for a one-shot sample, a forward loop, a ping-pong loop short enough to take
// the frame-by-frame path, and a whole sub-block of 32 voices; each of these once more with
// the voices' resonant filter on ("filtered/..."). One call mixes one sub-block of 176
// frames (44100 Hz), as the replay engine does.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "mixer/mixer.h"
#include "module/module.h"

namespace quorvia {
namespace {

constexpr int kFrames = 176;
constexpr int kSampleLength = 1 << 20;

class BenchMixer : public Mixer {
public:
    BenchMixer() : Mixer(32, 44100, 4096) {}
    void fillBuffer() override {}
};

// The frames with the guard room of a song's sample memory around them.
struct SampleData {
    static constexpr size_t kRoom = kSampleGuardFrames;
    SampleData() : d8(kSampleLength + 2 * kRoom), d16(kSampleLength + 2 * kRoom) {
        std::mt19937 rng(1);
        for (size_t i = 0; i < kSampleLength + 2 * kRoom; ++i) {
            d8[i] = static_cast<int8_t>(rng() >> 24);
            d16[i] = static_cast<int16_t>(rng() >> 16);
        }
    }
    const int8_t* frames8() const { return d8.data() + kRoom; }
    const int16_t* frames16() const { return d16.data() + kRoom; }
    std::vector<int8_t> d8;
    std::vector<int16_t> d16;
};
const SampleData& sampleData() {
    static const SampleData data;
    return data;
}

enum class Shape { OneShot, ForwardLoop, ShortPingPong };

Voice benchVoice(bool sixteen, Shape shape, int32_t step, int32_t panning) {
    Voice v{};
    v.data = sixteen ? static_cast<const void*>(sampleData().frames16()) : sampleData().frames8();
    v.flags = kVoiceActive | (sixteen ? kVoice16Bit : 0);
    switch (shape) {
        case Shape::OneShot:
            v.loopEnd = kSampleLength;
            break;
        case Shape::ForwardLoop:
            v.flags |= 1;
            v.loopStart = 1000;
            v.loopEnd = 6000;
            break;
        case Shape::ShortPingPong:  // 8 samples at about 1.37 per frame: under 8 frames a pass
            v.flags |= 2;
            v.loopStart = 1000;
            v.loopEnd = 1008;
            break;
    }
    v.step = step;
    v.stepReciprocal = 0xFFFFFFFFu / static_cast<uint32_t>(step);
    v.volume = 400;
    v.panning = panning;
    v.volumeLeft = (std::min(255 - panning, 128) * v.volume) >> 1;
    v.volumeRight = (std::min(panning, 128) * v.volume) >> 1;
    return v;
}

// A one-shot sample that has played out starts again, outside the timing.
void restartEnded(BenchMixer& mixer, int count, const Voice* initial, benchmark::State& state) {
    for (int i = 0; i < count; ++i) {
        if (!(mixer.voices[i].flags & kVoiceActive) || mixer.voices[i].position > kSampleLength - 8 * kFrames) {
            state.PauseTiming();
            mixer.voices[i] = initial[i];
            state.ResumeTiming();
        }
    }
}

void runRoutine(benchmark::State& state, MixRoutine routine, std::vector<Voice> voices) {
    BenchMixer mixer;
    int count = static_cast<int>(voices.size());
    for (int i = 0; i < count; ++i) mixer.voices[i] = voices[static_cast<size_t>(i)];
    std::vector<int32_t> out(2 * kFrames, 0);
    int64_t n = 0;
    for (auto _ : state) {
        if ((++n & 63) == 0) std::memset(out.data(), 0, out.size() * sizeof(int32_t));
        routine(mixer, count, out.data(), kFrames);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
        restartEnded(mixer, count, voices.data(), state);
    }
    state.SetItemsProcessed(state.iterations() * kFrames * count);
}

struct RoutineInfo {
    const char* name;
    MixRoutine fn;
};
const RoutineInfo kRoutines[] = {{"mixPlain", mixPlain},
                                 {"mixRamped", mixRamped},
                                 {"mixInterpolated", mixInterpolated},
                                 {"mixInterpolatedRamped", mixInterpolatedRamped},
                                 {"mixCubic", mixCubic},
                                 {"mixCubicRamped", mixCubicRamped},
                                 {"mixSinc", mixSinc},
                                 {"mixSincRamped", mixSincRamped}};

// The voices with their filter on, at cutoffs and resonances across the range.
std::vector<Voice> filtered(std::vector<Voice> voices) {
    int32_t k = 0;
    for (Voice& v : voices) {
        v.flags |= kVoiceFiltered;
        v.filter.cutoff = (20 + 37 * k) % 128 * kFilterCutoffOne;
        v.filter.resonance = (53 * k) % 128;
        ++k;
    }
    return voices;
}

// 32 voices as a busy song has them: mostly looped, steps from 0.3 to 3 (or to `maxStep`),
// 8- and 16-bit (or only the one `bits` names).
std::vector<Voice> busySubBlock(int32_t maxStep = 200000, int bits = 0) {
    std::vector<Voice> voices;
    std::mt19937 rng(7);
    for (int i = 0; i < 32; ++i) {
        Shape shape = (i % 5 == 0) ? Shape::OneShot : Shape::ForwardLoop;
        int32_t step = static_cast<int32_t>(20000 + rng() % static_cast<uint32_t>(maxStep - 20000));
        const bool sixteen = bits == 0 ? i % 3 == 0 : bits == 16;
        voices.push_back(benchVoice(sixteen, shape, step, static_cast<int32_t>(rng() % 256)));
    }
    return voices;
}

const bool registered = [] {
    const struct {
        const char* name;
        Shape shape;
    } shapes[] = {{"oneShot", Shape::OneShot}, {"forwardLoop", Shape::ForwardLoop}, {"shortPingPong", Shape::ShortPingPong}};
    for (bool filter : {false, true}) {
        for (const RoutineInfo& r : kRoutines) {
            const std::string prefix = std::string(r.name) + (filter ? "/filtered/" : "/");
            for (bool sixteen : {false, true}) {
                for (const auto& s : shapes) {
                    std::string name = prefix + (sixteen ? "16bit/" : "8bit/") + s.name;
                    std::vector<Voice> voices{benchVoice(sixteen, s.shape, 89789 /* about 1.37 */, 100)};
                    if (filter) voices = filtered(voices);
                    benchmark::RegisterBenchmark(name.c_str(), [fn = r.fn, voices](benchmark::State& state) {
                        runRoutine(state, fn, voices);
                    });
                }
            }
            std::vector<Voice> busy = filter ? filtered(busySubBlock()) : busySubBlock();
            benchmark::RegisterBenchmark((prefix + "32voices").c_str(),
                                         [fn = r.fn, busy](benchmark::State& state) { runRoutine(state, fn, busy); });
            // The steps most notes have (samples at 8 to 44 kHz played at 44.1 kHz: 0.3 to 1),
            // all 8-bit or all 16-bit.
            if (filter) continue;
            for (int bits : {8, 16}) {
                std::vector<Voice> notes = busySubBlock(0x10000, bits);
                benchmark::RegisterBenchmark((prefix + "32voices/stepsToOne/" + std::to_string(bits) + "bit").c_str(),
                                             [fn = r.fn, notes](benchmark::State& state) { runRoutine(state, fn, notes); });
            }
        }
    }
    return true;
}();

}  // namespace
}  // namespace quorvia
