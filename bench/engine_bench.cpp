// Whole-song render speed in times real time (44100 Hz, interpolation and ramping on,
// into a null output), for the demo song and every corpus MOD, IT, S3M and STM song; and the
// sequencer alone (the song-length measure that `info` runs).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/player.h"
#include "engine/core/song_length.h"
#include "mixer/null_output.h"
#include "module/format_detect.h"
#include "module/module.h"

namespace {

using namespace quorvia;

// Owns the module whose raw pointer the benchmarks receive, so it has to outlive their runs.
struct Song {
    std::string name;
    std::shared_ptr<Module> module;
};

// The demo song comes first, then the corpus; a file that does not load is left out without a
// message.
std::vector<Song> songs() {
    std::vector<std::filesystem::path> paths = {std::filesystem::path(QV_SOURCE_DIR) / "data/demo.mod"};
    const char* corpus = std::getenv("QV_CORPUS_DIR");
    std::error_code ec;
    if (corpus && std::filesystem::is_directory(corpus, ec)) {
        std::vector<std::filesystem::path> found;
        for (const auto& e : std::filesystem::recursive_directory_iterator(corpus, ec))
            if (e.is_regular_file()) {
                const std::string_view format = formatName(detectFormat(e.path()));
                if (format == "MOD" || format == "IT" || format == "S3M" || format == "STM") found.push_back(e.path());
            }
        // Directory iteration has no specified order; sorting keeps the benchmark order the same
        // from run to run.
        std::sort(found.begin(), found.end());
        paths.insert(paths.end(), found.begin(), found.end());
    }
    std::vector<Song> out;
    for (const auto& p : paths) {
        auto m = std::make_shared<Module>();
        if (loadModule(*m, p) == 0) out.push_back({p.filename().string(), m});
    }
    return out;
}

// Output and player are built anew in each iteration, so their setup is part of the measured time.
void renderSong(benchmark::State& state, const Module* module) {
    double songSeconds = 0;
    for (auto _ : state) {
        NullOutput output;
        auto player = std::make_unique<Player>(44100);
        player->setBufferSize(90);
        player->interpolation = Interpolation::Linear;
        player->volumeRamping = true;
        player->setStopAtSongEnd(true);
        player->setOutput(&output);
        // One hour of sound, 158760000 frames, is the limit for a song that does not end by
        // itself.
        output.setFrameLimit(44100LL * 3600);
        player->start(module, false, 0);
        runOffline(output);
        songSeconds = static_cast<double>(output.framesSunk()) / 44100.0;
        player->stop();
    }
    // A rate counter is divided by the elapsed time: a 180 s song rendered 10 times in 2 s shows
    // 900. The product takes the last iteration's length for all of them.
    state.counters["x_realtime"] = benchmark::Counter(songSeconds * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
    state.counters["song_s"] = songSeconds;
}

// Only the last measured length is kept, on the footing that the same module and rules give the
// same length each time.
void measureSong(benchmark::State& state, const Module* module) {
    double seconds = 0;
    for (auto _ : state) seconds = measureSongDuration(*module, 7200.0, kDefaultPlaybackRules).seconds;
    state.counters["x_realtime"] =
        benchmark::Counter(seconds * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The initialiser of this constant registers the benchmarks, as their number depends on the songs
// found at run time. The list is static because a plain local would free the modules on return and
// leave the registered pointers dangling.
const bool registered = [] {
    static std::vector<Song> all = songs();
    for (const auto& s : all) {
        // UseRealTime bases the rate on wall-clock time; the song-length benchmark below keeps the
        // default, CPU time.
        benchmark::RegisterBenchmark(("Render/" + s.name).c_str(), renderSong, s.module.get())
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
        benchmark::RegisterBenchmark(("SongLength/" + s.name).c_str(), measureSong, s.module.get())
            ->Unit(benchmark::kMicrosecond);
    }
    return true;
}();

}  // namespace
