// Loading speed: a large MOD built in memory and written to a temporary file, loaded
// again and again (the file stays in the page cache), next to a plain read of the same
// file for comparison.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "module/format_detect.h"
#include "module/module.h"

namespace {

// 32 channels, 128 patterns, 31 samples of 128 KiB: about 5 MiB.
std::vector<uint8_t> largeMod() {
    std::vector<uint8_t> b(1084, 0);
    std::snprintf(reinterpret_cast<char*>(b.data()), 20, "large bench song");
    for (int i = 0; i < 31; ++i) {
        uint8_t* h = b.data() + 20 + 30 * i;
        h[22] = 0xFF;  // 65535 words
        h[23] = 0xFF;
        h[25] = 64;
        h[29] = 0x10;  // loop of 16 words
    }
    b[950] = 128;
    for (int i = 0; i < 128; ++i) b[952 + i] = static_cast<uint8_t>(i);
    std::copy_n("32CH", 4, b.begin() + 1080);
    uint32_t seed = 1;
    auto rnd = [&] { return seed = seed * 1664525u + 1013904223u; };
    for (int p = 0; p < 128 * 64 * 32; ++p) {
        b.push_back(static_cast<uint8_t>(rnd() >> 24 & 0x1F));
        b.push_back(static_cast<uint8_t>(rnd() >> 24));
        b.push_back(static_cast<uint8_t>(rnd() >> 24));
        b.push_back(static_cast<uint8_t>(rnd() >> 24));
    }
    for (int i = 0; i < 31 * 131070; ++i) b.push_back(static_cast<uint8_t>(rnd() >> 24));
    return b;
}

struct BenchFile {
    std::filesystem::path path;
    size_t size = 0;
    BenchFile() {
        auto bytes = largeMod();
        size = bytes.size();
        path = std::filesystem::temp_directory_path() / ("quorvia-bench-" + std::to_string(getpid()) + ".mod");
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }
    ~BenchFile() { std::filesystem::remove(path); }
};

const BenchFile& benchFile() {
    static BenchFile f;
    return f;
}

void BM_LoadLargeMod(benchmark::State& state) {
    const auto& f = benchFile();
    auto module = std::make_unique<quorvia::Module>();
    for (auto _ : state) {
        if (quorvia::loadModule(*module, f.path) != 0) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(module->numPatterns);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size));
}
BENCHMARK(BM_LoadLargeMod)->Unit(benchmark::kMillisecond);

// The floor: reading the same bytes with one large read.
void BM_ReadLargeModFile(benchmark::State& state) {
    const auto& f = benchFile();
    std::vector<char> buffer(f.size);
    for (auto _ : state) {
        std::FILE* in = std::fopen(f.path.c_str(), "rb");
        size_t got = std::fread(buffer.data(), 1, buffer.size(), in);
        std::fclose(in);
        benchmark::DoNotOptimize(got);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * f.size));
}
BENCHMARK(BM_ReadLargeModFile)->Unit(benchmark::kMillisecond);

}  // namespace
