// quorvia-cli render: plays a song once through the player into a WAV, FLAC or raw PCM
// file, exactly as long as the song.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "cli/command.h"
#include "cli/output_options.h"
#include "cli/render_amplification.h"
#include "cli/row_trace.h"
#include "cli/song_file.h"
#include "engine/player.h"
#include "engine/song_length.h"
#include "mixer/offline_output.h"
#include "module/module.h"
#include "platform/file_output.h"

namespace quorvia::cli {
namespace {

struct RenderOptions {
    std::string file;
    std::string out;
    OutputOptions output;
    double maxSeconds = 3600;
    std::string trace;  // a row trace to this file instead of rendering
};

// A progress bar on standard error, redrawn in place.
class Progress {
public:
    Progress(uint64_t totalFrames, int rate) : total_(totalFrames), rate_(rate), shown_(isatty(2) != 0) {}
    void update(int64_t frames) {
        if (!shown_ || total_ == 0) return;
        int percent = static_cast<int>(std::min<double>(100.0, 100.0 * static_cast<double>(frames) / static_cast<double>(total_)));
        if (percent == last_) return;
        last_ = percent;
        int filled = percent * 30 / 100;
        std::fprintf(stderr, "\r[%s%s] %3d%%  %s / %s", std::string(static_cast<size_t>(filled), '#').c_str(),
                     std::string(static_cast<size_t>(30 - filled), '.').c_str(), percent,
                     formatTime(static_cast<double>(frames) / rate_).c_str(),
                     formatTime(static_cast<double>(total_) / rate_).c_str());
    }
    void finish() {
        if (shown_ && last_ >= 0) std::fputs("\r\033[K", stderr);
    }

private:
    uint64_t total_;
    int rate_;
    bool shown_;
    int last_ = -1;
};

int writeTraceFile(const Module& module, const std::string& path, double maxSeconds) {
    std::ofstream file;
    if (path != "-") file.open(path);
    std::ostream& out = path == "-" ? std::cout : file;
    if (!out || !writeRowTrace(module, out, maxSeconds) || !out.flush()) {
        std::cerr << "quorvia-cli: " << path << ": cannot write the trace\n";
        return 1;
    }
    return 0;
}

int runRender(const RenderOptions& options) {
    auto module = std::make_unique<Module>();
    ErrorCode code = loadSongFile(*module, options.file);
    if (code != 0) {
        reportLoadError(options.file, code);
        return 1;
    }

    if (!options.trace.empty()) return writeTraceFile(*module, options.trace, options.maxSeconds);

    std::string outPath = options.out;
    if (outPath.empty()) outPath = std::filesystem::path(options.file).stem().string() + ".wav";
    const bool toStdout = outPath == "-";
    std::unique_ptr<FileOutput> output;
    if (toStdout) {
        output = std::make_unique<FileOutput>(stdout);
    } else {
        auto format = FileOutput::formatForPath(outPath);
        if (!format) {
            std::cerr << "quorvia-cli: " << outPath << ": unknown output format (use .wav, .flac or .raw)\n";
            return 1;
        }
        output = std::make_unique<FileOutput>(outPath, *format);
    }

    SongDuration duration = measureSongDuration(*module, options.maxSeconds);
    std::cerr << "Rendering " << options.file << " ("
              << (duration.ends ? formatTime(duration.seconds, true) : "does not end, cut at --max-seconds")
              << ") to " << (toStdout ? "standard output" : outPath) << "\n";

    OutputOptions sound = options.output;
    if (sound.amplification == kAutoAmplification) {
        sound.amplification = loudestUnclippedAmplification(*module, sound, options.maxSeconds);
        std::cerr << "Amplification " << sound.amplification << " (auto)\n";
    }
    auto player = std::make_unique<Player>(options.output.rate);
    applyOutputOptions(*player, sound);
    player->setStopAtSongEnd(true);
    output->setFrameLimit(static_cast<int64_t>(std::ceil(options.maxSeconds * options.output.rate)));
    player->setOutput(output.get());
    code = player->start(module.get(), false, 0);
    if (code != 0) {
        std::cerr << "quorvia-cli: " << outPath << ": "
                  << (output->errorText().empty() ? std::string(errorMessage(code) ? errorMessage(code) : "cannot open")
                                                  : output->errorText())
                  << "\n";
        player->stop();
        return 1;
    }
    const uint64_t expected = duration.ends ? duration.frames44100 * static_cast<uint64_t>(options.output.rate) / 44100u
                                            : static_cast<uint64_t>(options.maxSeconds * options.output.rate);
    Progress progress(expected, options.output.rate);
    runOffline(*output, [&] {
        progress.update(output->framesSunk());
        return false;
    });
    const bool cut = output->limitReached() && !player->hasSongEnded();
    const int64_t frames = output->framesSunk();
    player->stop();
    progress.finish();
    if (output->failed()) {
        std::cerr << "quorvia-cli: " << (toStdout ? "standard output" : outPath) << ": "
                  << (output->errorText().empty() ? "write failed" : output->errorText()) << "\n";
        return 1;
    }
    std::cerr << "Wrote " << frames << " frames (" << formatTime(static_cast<double>(frames) / options.output.rate, true)
              << ")" << (cut ? ", cut at --max-seconds: the song does not end" : "") << "\n";
    return 0;
}

CommandRegistrar registerRender(30, [](CLI::App& app) {
    auto options = std::make_shared<RenderOptions>();
    auto* cmd = app.add_subcommand("render", "Play a song once into a WAV, FLAC or raw PCM file");
    cmd->add_option("file", options->file, "Module file")->required();
    cmd->add_option("-o,--output", options->out,
                    "Output file: .wav, .flac, .raw; '-' writes raw 16-bit stereo PCM to standard output "
                    "(default: the song's name with .wav)");
    options->output.amplification = kAutoAmplification;
    addOutputOptions(*cmd, options->output, true);
    cmd->add_option("--max-seconds", options->maxSeconds, "Stop after this much sound for songs that never end")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    cmd->add_option("--trace", options->trace,
                    "Instead of sound, write one line per row (time, position; each channel's note, period, "
                    "volume and effects) to this file ('-': standard output)");
    return [options] { return runRender(*options); };
});

}  // namespace
}  // namespace quorvia::cli
