// One repaint of the main window as the desktop program does it 40 times a second: the
// picture composed by paintMainScreen (song information, or an oscilloscope over a song's
// sound), its palette colours written into an RGB24 Cairo surface, and that surface drawn
// twice as large with nearest-neighbour scaling onto an offscreen surface like a window's.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>

#include "app/display/main_screen.h"
#include "app/display/rgb_picture.h"
#include "app/display/scope.h"
#include "module/format_detect.h"
#include "module/module.h"

namespace {

using namespace quorvia;

// A steady sine in both channels, as if a song were being heard.
class SineScope : public ScopeSource {
public:
    int playPosition() override { return 0; }
    int16_t outputSample(int frame, int) override {
        return static_cast<int16_t>(12000.0 * std::sin(frame * 0.05));
    }
};

void repaint(benchmark::State& state, int visualMode) {
    MainScreen screen;
    Module module;
    if (!screen.create() || loadModule(module, QV_SOURCE_DIR "/data/demo.mod") != 0) {
        state.SkipWithError("skin or demo song missing");
        return;
    }
    SineScope scope;
    DisplayState display;
    display.module = &module;
    display.modulePath = "demo.mod";
    display.playing = true;
    display.scope = &scope;
    display.visualMode = visualMode;
    display.infoPage = 1;

    constexpr int kScale = 2;
    cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kMainScreenSize, kMainScreenSize);
    cairo_surface_t* window =
        cairo_image_surface_create(CAIRO_FORMAT_RGB24, kMainScreenSize * kScale, kMainScreenSize * kScale);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(picture);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    paintMainScreen(screen, display);
    const RgbPalette colours = rgbPalette(screen.screen);

    for (auto _ : state) {
        paintMainScreen(screen, display);
        cairo_surface_flush(picture);
        convertToRgb(screen.screen, colours, 0, kMainScreenSize, cairo_image_surface_get_data(picture),
                     cairo_image_surface_get_stride(picture));
        cairo_surface_mark_dirty(picture);
        cairo_t* cr = cairo_create(window);
        cairo_scale(cr, kScale, kScale);
        cairo_set_source(cr, pattern);
        cairo_paint(cr);
        cairo_destroy(cr);
        cairo_surface_flush(window);
        benchmark::DoNotOptimize(cairo_image_surface_get_data(window));
    }
    state.SetItemsProcessed(state.iterations());
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(window);
    cairo_surface_destroy(picture);
}

void BM_RepaintSongInformation(benchmark::State& state) { repaint(state, 0); }
void BM_RepaintOscilloscopeBars(benchmark::State& state) { repaint(state, 2); }
BENCHMARK(BM_RepaintSongInformation)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RepaintOscilloscopeBars)->Unit(benchmark::kMicrosecond);

// The palette conversion alone.
void BM_ConvertToRgb(benchmark::State& state) {
    MainScreen screen;
    if (!screen.create()) {
        state.SkipWithError("skin missing");
        return;
    }
    const RgbPalette colours = rgbPalette(screen.screen);
    std::vector<uint32_t> out(kMainScreenSize * kMainScreenSize);
    for (auto _ : state) {
        convertToRgb(screen.screen, colours, 0, kMainScreenSize, reinterpret_cast<uint8_t*>(out.data()),
                     kMainScreenSize * 4);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_ConvertToRgb)->Unit(benchmark::kMicrosecond);

}  // namespace
