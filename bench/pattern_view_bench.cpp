// What the live pattern view costs per picture while a song plays: following the heard
// position with the second player, making the lines of the view and drawing them as text
// with Cairo, as the song window does 25 times a second. The counter "core_percent" is
// that work as a share of one core at 25 pictures a second. The song: QV_PATTERN_SONG, else
// the demo song.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/pattern_view.h"
#include "engine/core/player.h"
#include "mixer/null_output.h"
#include "module/format_detect.h"
#include "module/module.h"

namespace {

using namespace quorvia;

constexpr int kPicturesPerSecond = 25;

void BM_PatternViewPicture(benchmark::State& state) {
    const char* chosen = std::getenv("QV_PATTERN_SONG");
    const std::filesystem::path path = chosen ? chosen : std::filesystem::path(QV_SOURCE_DIR) / "data/demo.mod";
    auto module = std::make_unique<Module>();
    if (loadModule(*module, path) != kOk) {
        state.SkipWithError("the song does not load");
        return;
    }
    NullOutput output;
    Player player(44100);
    player.setOutput(&output);
    player.setBufferSize(60);
    if (player.start(module.get(), true, 0) != kOk) {
        state.SkipWithError("the song does not start");
        return;
    }
    // A view of 160 by 40 characters in an 8 by 16 pixel font.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1280, 640);
    cairo_t* cr = cairo_create(surface);
    cairo_select_font_face(cr, "monospace", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, 13);
    HeardPosition heard;
    PatternViewModel view;
    view.reset(*module);
    view.setSize(160, 40);
    const int framesPerPicture = 44100 / kPicturesPerSecond;
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        state.PauseTiming();
        const int64_t target = player.framesPlayed.load() + framesPerPicture;
        output.run([&] { return player.framesPlayed.load() >= target; });
        state.ResumeTiming();
        const auto began = std::chrono::steady_clock::now();
        heard.update(module.get(), readPlaybackClock(player, 1024));
        const HeardTick* at = heard.position();
        const auto lines = view.lines(*module, at ? at->order : 0, at ? at->row : 0, 0);
        cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0.8, 0.8, 0.8);
        for (size_t i = 0; i < lines.size(); ++i) {
            cairo_move_to(cr, 0, 16.0 * static_cast<double>(i + 1));
            cairo_show_text(cr, lines[i].c_str());
        }
        cairo_surface_flush(surface);
        benchmark::DoNotOptimize(lines.data());
        spent += std::chrono::steady_clock::now() - began;
    }
    player.stop();
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    const double perPicture = std::chrono::duration<double>(spent).count() / static_cast<double>(state.iterations());
    state.counters["core_percent"] = 100.0 * perPicture * kPicturesPerSecond;
    state.counters["channels"] = module->numChannels;
}
BENCHMARK(BM_PatternViewPicture)->Unit(benchmark::kMicrosecond)->Iterations(2000);

}  // namespace
