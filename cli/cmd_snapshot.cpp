// quorvia-cli snapshot: plays a song silently for a while and writes the main window's
// picture as an 8-bit BMP.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <memory>

#include "app/display/bmp_writer.h"
#include "app/display/main_screen.h"
#include "app/display/mixer_scope_source.h"
#include "app/display/player_display_state.h"
#include "cli/command.h"
#include "cli/interpolation_option.h"
#include "cli/rules_option.h"
#include "cli/subsong_choice.h"
#include "cli/song_file.h"
#include "engine/core/song_timeline.h"
#include "engine/core/player.h"
#include "mixer/null_output.h"
#include "module/module.h"

namespace quorvia::cli {
namespace {

constexpr int kPlayElement = 3;
constexpr int kSnapshotRate = 22050;   // the player's start-up rate
constexpr int kSnapshotSubBlocks = 60;  // the Medium buffer size
constexpr double kMeasureSeconds = 1200.0;  // as far as the window measures a song

struct SnapshotOptions {
    std::string file;
    double seconds = 0.0;
    int visual = 0;
    int infoPage = 0;
    bool slider = false;
    bool stopped = false;
    bool paused = false;
    int subsong = 1;  // the song inside the module
    std::string output;
    PlaybackRules rules = kDefaultPlaybackRules;
    Interpolation interpolation = kDefaultInterpolation;
};

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int runSnapshot(const SnapshotOptions& options) {
    auto module = std::make_unique<Module>();
    if (const LoadResult load = loadSongFile(*module, options.file); !load.ok()) {
        reportLoadError(options.file, load);
        return 1;
    }
    reportLoadWarnings(options.file, *module);

    Player player(kSnapshotRate);
    player.setBufferSize(kSnapshotSubBlocks);
    player.setPlaybackRules(options.rules);
    player.interpolation = options.interpolation;
    NullOutput output;
    player.setOutput(&output);
    const std::optional<Subsong> chosen = chooseSubsong(findSubsongs(*module, options.rules), options.subsong, options.file);
    if (!chosen) return 1;
    if (ErrorCode code = player.start(module.get(), false, chosen->startOrder); code != 0) {
        reportLoadError(options.file, code);
        return 1;
    }
    // Buffers are finished one at a time; stop at the first that reaches the time asked
    // for, or at the end of the song.
    const auto frames = static_cast<int64_t>(std::llround(options.seconds * player.sampleRate));
    output.run([&] { return player.framesPlayed.load() >= frames || player.hasSongEnded(); });

    MainScreen screen;
    if (!screen.create()) {
        std::cerr << "quorvia-cli: the built-in skin could not be loaded\n";
        return 1;
    }
    MixerScopeSource scope(player);
    DisplayState state;
    fillDisplayState(state, player);
    state.module = module.get();
    state.modulePath = options.file;
    state.scope = &scope;
    state.visualMode = options.visual;
    state.infoPage = options.infoPage;
    state.positionSliderShown = options.slider;
    // The time as the window shows it: what was heard, within the song's length.
    const SongDuration duration = measureSongDuration(*module, kMeasureSeconds, options.rules);
    state.lengthSeconds = duration.ends ? duration.seconds : -1.0;
    state.positionSeconds = player.getElapsedSeconds();
    if (duration.ends) state.positionSeconds = std::min(state.positionSeconds, duration.seconds);
    // Stopped: the song stays loaded but nothing plays, as after Stop (at its start).
    if (options.stopped) {
        state.playing = false;
        state.positionSeconds = 0.0;
    }
    state.paused = options.paused && state.playing;
    // A started song shows its Play button pressed, as the window does.
    screen.skin.setElementState(kPlayElement, state.playing ? 1 : 0);
    paintMainScreen(screen, state);
    player.stop();

    if (!writeFile(options.output, encodeBmp(screen.screen))) {
        std::cerr << "quorvia-cli: cannot write " << options.output << "\n";
        return 1;
    }
    return 0;
}

CommandRegistrar registerSnapshot(40, [](CLI::App& app) {
    auto options = std::make_shared<SnapshotOptions>();
    auto* cmd = app.add_subcommand("snapshot", "Play a song silently and write the main window's picture as a BMP");
    cmd->add_option("file", options->file, "Module file")->required();
    cmd->add_option("--seconds", options->seconds, "Seconds to play before the picture is taken")
        ->check(CLI::Range(0.0, 36000.0));
    cmd->add_option("--visual", options->visual, "0 song information, 1 dots, 2 bars")->check(CLI::Range(0, 2));
    cmd->add_option("--info-page", options->infoPage, "Status line: 0 elapsed / total time, 1 remaining / total, 2 order/row, 3 percent");
    cmd->add_flag("--slider", options->slider, "Show the position slider instead of the status text");
    cmd->add_flag("--stopped", options->stopped, "Show the song loaded but stopped");
    cmd->add_flag("--paused", options->paused, "Show the song paused where it is");
    addSubsongOption(*cmd, options->subsong);
    cmd->add_option("-o,--output", options->output, "BMP file to write")->required();
    addRulesOption(*cmd, options->rules);
    addInterpolationOption(*cmd, options->interpolation);
    return [options] { return runSnapshot(*options); };
});

}  // namespace
}  // namespace quorvia::cli
