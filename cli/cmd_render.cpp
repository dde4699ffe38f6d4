// quorvia-cli render: plays a song once through the player into a WAV, FLAC or raw PCM
// file, exactly as long as the song; or a batch of songs (files and the module files of
// directories) into a directory, several at once.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <filesystem>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "cli/batch_progress.h"
#include "cli/batch_runner.h"
#include "cli/command.h"
#include "cli/interrupt.h"
#include "cli/output_names.h"
#include "cli/output_options.h"
#include "cli/render_amplification.h"
#include "cli/render_song.h"
#include "cli/row_trace.h"
#include "cli/song_collection.h"
#include "cli/song_file.h"
#include "cli/subsong_choice.h"
#include "engine/core/song_length.h"
#include "module/module.h"
#include "platform/file_output.h"

namespace quorvia::cli {
namespace {

struct RenderOptions {
    std::string file;
    std::string out;
    OutputOptions output;
    double maxSeconds = 3600;
    // The songs as given; one file without --dir is rendered as `file`.
    std::vector<std::string> songs;
    std::string dir;       // a batch: every song into this directory
    std::string format;    // wav or flac, for a batch or the default output name
    bool recursive = false;
    bool force = false;
    int jobs = BatchRunner::defaultThreads();
    std::string trace;  // a row trace to this file instead of rendering
    int subsong = 1;           // the song inside the module to render
    bool allSubsongs = false;  // every one, each into NAME.N.EXT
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

int writeTraceFile(const Module& module, const std::string& path, double maxSeconds, PlaybackRules rules) {
    std::ofstream file;
    if (path != "-") file.open(path);
    std::ostream& out = path == "-" ? std::cout : file;
    if (!out || !writeRowTrace(module, out, maxSeconds, rules) || !out.flush()) {
        std::cerr << "quorvia-cli: " << path << ": cannot write the trace\n";
        return 1;
    }
    return 0;
}

// Gives a finished song its final name. Without `replace` an existing file is never
// overwritten, also one that appeared after the check before the batch began (file_exists
// then); a file system that cannot refuse atomically gets the plain rename after a check.
std::error_code moveIntoPlace(const std::filesystem::path& from, const std::filesystem::path& to, bool replace) {
    std::error_code ec;
    if (!replace) {
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return ec;
        if (errno != EINVAL && errno != ENOSYS) return {errno, std::generic_category()};
        if (std::filesystem::exists(to, ec)) return std::make_error_code(std::errc::file_exists);
    }
    std::filesystem::rename(from, to, ec);
    return ec;
}

// The hidden file a render writes before it is complete: ".NAME.part" beside `target`.
std::filesystem::path partialFile(const std::filesystem::path& target) {
    return target.parent_path() / ("." + target.filename().string() + ".part");
}

// An error text about the partial file `part` as one about `target`, the file the user
// asked for.
std::string aboutTarget(std::string text, const std::filesystem::path& part, const std::filesystem::path& target) {
    if (text.rfind(part.string(), 0) == 0) text.replace(0, part.string().size(), target.string());
    return text;
}

int renderOne(const RenderOptions& options, const Module& song, const Subsong& subsong, const std::string& outPath);

int runRender(const RenderOptions& options) {
    auto module = std::make_unique<Module>();
    const LoadResult load = loadSongFile(*module, options.file);
    if (!load.ok()) {
        reportLoadError(options.file, load);
        return 1;
    }
    reportLoadWarnings(options.file, *module);

    if (!options.trace.empty()) return writeTraceFile(*module, options.trace, options.maxSeconds, options.output.rules);

    std::string outPath = options.out;
    if (outPath.empty()) outPath = std::filesystem::path(options.file).stem().string() + "." + options.format;
    const std::vector<Subsong> songs = findSubsongs(*module, options.output.rules);
    if (!options.allSubsongs) {
        const std::optional<Subsong> chosen = chooseSubsong(songs, options.subsong, options.file);
        return chosen ? renderOne(options, *module, *chosen, outPath) : 1;
    }
    if (outPath == "-") {
        std::cerr << "quorvia-cli: --all-subsongs writes files: give -o NAME.EXT or none\n";
        return 1;
    }
    for (const Subsong& s : songs)
        if (int status = renderOne(options, *module, s, subsongFileName(outPath, s.number)); status != 0) return status;
    return 0;
}

// Renders one song of the module into `outPath`.
int renderOne(const RenderOptions& options, const Module& song, const Subsong& subsong, const std::string& outPath) {
    const Module* module = &song;
    const bool toStdout = outPath == "-";
    // A file is written as a hidden ".NAME.part" beside it and renamed once complete, as
    // in a batch, so a render stopped by Ctrl-C or a failed write leaves nothing that
    // looks finished. An existing output that is not a regular file (a pipe, a device) or
    // is a symbolic link is written in place, as given.
    std::filesystem::path part;
    std::unique_ptr<FileOutput> output;
    if (toStdout) {
        output = std::make_unique<FileOutput>(stdout);
    } else {
        auto format = FileOutput::formatForPath(outPath);
        if (!format) {
            std::cerr << "quorvia-cli: " << outPath << ": unknown output format (use .wav, .flac or .raw)\n";
            return 1;
        }
        std::error_code ec;
        const auto existing = std::filesystem::symlink_status(outPath, ec);
        if (!std::filesystem::exists(existing) || std::filesystem::is_regular_file(existing)) part = partialFile(outPath);
        output = std::make_unique<FileOutput>(part.empty() ? outPath : part.string(), *format);
    }
    auto removePartial = [&] {
        std::error_code ignored;
        if (!part.empty()) std::filesystem::remove(part, ignored);
    };

    const SongDuration& duration = subsong.duration;
    std::cerr << "Rendering " << options.file << (subsong.number > 1 || options.allSubsongs ? ", subsong " + std::to_string(subsong.number) : "") << " ("
              << (duration.ends ? formatTime(duration.seconds, true) : "does not end, cut at --max-seconds")
              << ") to " << (toStdout ? "standard output" : outPath) << "\n";

    const uint64_t expected = duration.ends ? duration.frames44100 * static_cast<uint64_t>(options.output.rate) / 44100u
                                            : static_cast<uint64_t>(options.maxSeconds * options.output.rate);
    Progress progress(expected, options.output.rate);
    // The temporary file of "auto" amplification goes beside the output file.
    std::string temporaryDirectory = toStdout ? defaultTemporaryDirectory()
                                              : std::filesystem::path(outPath).parent_path().string();
    InterruptCatcher interrupts;
    RenderedSong rendered = renderSong(*module, *output, options.output, options.maxSeconds, temporaryDirectory,
                                       [&](int64_t framesSoFar) {
                                           progress.update(framesSoFar);
                                           return interruptSignal() != 0;
                                       },
                                       subsong.startOrder);
    progress.finish();
    output.reset();
    const ErrorCode code = rendered.code;
    if (code != 0) {
        removePartial();
        std::cerr << "quorvia-cli: " << outPath << ": "
                  << (rendered.errorText.empty() ? std::string(errorMessage(code) ? errorMessage(code) : "cannot open")
                                                 : aboutTarget(rendered.errorText, part, outPath))
                  << "\n";
        return 1;
    }
    const bool cut = rendered.cut;
    const int64_t frames = rendered.frames;
    if (rendered.failed) {
        removePartial();
        std::cerr << "quorvia-cli: " << (toStdout ? "standard output" : outPath) << ": "
                  << (rendered.errorText.empty() ? "write failed" : aboutTarget(rendered.errorText, part, outPath)) << "\n";
        return 1;
    }
    if (!rendered.complete) {
        removePartial();
        std::cerr << "Interrupted: " << (toStdout ? "the sound on standard output is incomplete" : outPath + " not written")
                  << "\n";
        return 128 + interruptSignal();
    }
    if (!part.empty()) {
        if (std::error_code ec = moveIntoPlace(part, outPath, true)) {
            removePartial();
            std::cerr << "quorvia-cli: " << outPath << ": " << ec.message() << "\n";
            return 1;
        }
    }
    if (options.output.amplification == kAutoAmplification)
        std::cerr << "Amplification " << rendered.amplification << " (auto)\n";
    std::cerr << "Wrote " << frames << " frames (" << formatTime(static_cast<double>(frames) / options.output.rate, true)
              << ")" << (!cut ? "" : duration.ends ? ", cut at --max-seconds" : ", cut at --max-seconds: the song does not end")
              << "\n";
    return 0;
}

// What became of one song of a batch. A worker writes it; the calling thread reads it once
// the song is handed back.
struct BatchSong {
    enum class State { Waiting, Exists, Rendered, Failed, WriteFailed, Stopped };
    State state = State::Waiting;
    std::string error;
    std::vector<std::string> warnings;  // what the song's file left out
    int64_t frames = 0;
};

// Every song into options.dir, options.jobs at a time. Each song is written to a hidden
// ".NAME.part" beside its output file and renamed only once complete, so a song stopped by
// Ctrl-C or a write error leaves nothing that looks like a finished file.
int runBatch(const RenderOptions& options) {
    namespace fs = std::filesystem;
    SongCollection collection = collectSongs(options.songs, options.recursive);
    int status = 0;
    for (const auto& e : collection.errors) {
        std::cerr << "quorvia-cli: " << e.path.string() << ": " << e.message << "\n";
        status = 1;
    }
    const std::vector<fs::path>& songs = collection.paths;
    if (songs.empty()) {
        std::cerr << "quorvia-cli: no module files found\n";
        return 1;
    }
    const fs::path dir = options.dir;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || !fs::is_directory(dir)) {
        std::cerr << "quorvia-cli: " << dir.string() << ": "
                  << (ec ? ec.message() : std::string("not a directory")) << "\n";
        return 1;
    }
    const FileFormat format = options.format == "flac" ? FileFormat::Flac : FileFormat::Wav;
    const std::vector<std::string> names = outputNames(songs, options.format);

    std::vector<BatchSong> results(songs.size());
    for (size_t i = 0; i < songs.size(); ++i) {
        if (!options.force && !options.allSubsongs && fs::exists(dir / names[i], ec)) {
            results[i].state = BatchSong::State::Exists;
            std::cerr << "quorvia-cli: " << (dir / names[i]).string() << " exists; not overwritten without --force ("
                      << songs[i].string() << ")\n";
        }
    }

    InterruptCatcher interrupts;
    BatchRunner batch(songs.size(), options.jobs);
    BatchProgress progress(songs.size(), options.output.rate);

    std::function<bool(BatchSong&, const Module&, const fs::path&, int)> renderBatchFile;
    auto job = [&](size_t i) {
        BatchSong& song = results[i];
        if (song.state != BatchSong::State::Waiting) return;
        auto module = std::make_unique<Module>();
        const LoadResult load = loadSongFile(*module, songs[i]);
        if (!load.ok()) {
            song.state = BatchSong::State::Failed;
            song.error = loadErrorText(load, songs[i]);
            return;
        }
        song.warnings = module->loadWarnings;
        // One file for the song, or with --all-subsongs one for each song inside it,
        // NAME.N.EXT; rendered one after the other, the first that fails ends the song's.
        std::vector<std::pair<fs::path, int>> targets;  // file, start order
        if (options.allSubsongs) {
            for (const Subsong& s : findSubsongs(*module, options.output.rules))
                targets.emplace_back(dir / subsongFileName(names[i], s.number), s.startOrder);
        } else {
            targets.emplace_back(dir / names[i], 0);
        }
        int64_t songFrames = 0;
        for (const auto& [target, startOrder] : targets) {
            std::error_code exists;
            if (options.allSubsongs && !options.force && fs::exists(target, exists)) {
                song.state = BatchSong::State::Exists;
                song.error = target.string() + " exists; not overwritten without --force";
                return;
            }
            if (!renderBatchFile(song, *module, target, startOrder)) return;
            songFrames += song.frames;
            song.state = BatchSong::State::Waiting;
        }
        song.state = BatchSong::State::Rendered;
        song.frames = songFrames;
    };

    // Renders one file of a song: its state stays Waiting and frames holds the file's
    // frames when it is in place; else the state says why (the partial file is gone).
    renderBatchFile = [&](BatchSong& song, const Module& loaded, const fs::path& target, int startOrder) -> bool {
        const Module* module = &loaded;
        const fs::path part = partialFile(target);
        // Says which file could not be written by its final name, not the temporary one.
        auto writeFailed = [&](const std::string& text) {
            song.state = BatchSong::State::WriteFailed;
            song.error = aboutTarget(text, part, target);
            batch.requestStop();
        };
        RenderedSong rendered;
        {
            FileOutput output(part.string(), format);
            int64_t counted = 0;
            rendered = renderSong(*module, output, options.output, options.maxSeconds, dir.string(),
                                  [&](int64_t frames) {
                                      progress.addFrames(frames - counted);
                                      counted = frames;
                                      return batch.stopRequested();
                                  },
                                  startOrder);
            if (rendered.code != 0 && rendered.errorText.empty()) {
                song.state = BatchSong::State::Failed;
                song.error = loadErrorText(rendered.code);
            } else if (rendered.code != 0 || rendered.failed) {
                writeFailed(rendered.errorText.empty() ? part.string() + ": write failed" : rendered.errorText);
            } else if (!rendered.complete) {
                song.state = BatchSong::State::Stopped;
            }
        }
        if (song.state == BatchSong::State::Waiting) {
            std::error_code renameError = moveIntoPlace(part, target, options.force);
            if (!renameError) {
                song.frames = rendered.frames;
                return true;
            } else if (renameError == std::errc::file_exists) {
                // Another program made the file while the song rendered.
                song.state = BatchSong::State::Exists;
                song.error = target.string() + " exists; not overwritten without --force";
            } else {
                writeFailed(target.string() + ": " + renameError.message());
            }
        }
        std::error_code ignored;
        fs::remove(part, ignored);
        return false;
    };

    size_t rendered = 0, notDone = 0;
    int64_t frames = 0;
    std::vector<std::string> failed;
    std::vector<std::string> warned;
    bool writeErrorShown = false;
    auto done = [&](size_t i, const BatchOutcome& outcome) {
        BatchSong& song = results[i];
        if (!outcome.exception.empty()) {
            song.state = BatchSong::State::Failed;
            song.error = outcome.exception;
        } else if (!outcome.ran && song.state == BatchSong::State::Waiting) {
            song.state = BatchSong::State::Stopped;
        }
        for (const std::string& w : song.warnings)
            progress.message("quorvia-cli: " + songs[i].string() + ": warning: " + w);
        if (!song.warnings.empty()) warned.push_back(songs[i].string());
        switch (song.state) {
            case BatchSong::State::Rendered:
                ++rendered;
                frames += song.frames;
                break;
            case BatchSong::State::Failed:
                progress.message("quorvia-cli: " + songs[i].string() + ": " + song.error);
                failed.push_back(songs[i].string());
                break;
            case BatchSong::State::WriteFailed:
                // Reported once: the jobs running beside it usually fail the same way.
                if (!writeErrorShown) progress.message("quorvia-cli: " + song.error);
                writeErrorShown = true;
                ++notDone;
                break;
            case BatchSong::State::Exists:
                if (!song.error.empty()) progress.message("quorvia-cli: " + song.error);
                failed.push_back(songs[i].string());
                break;
            case BatchSong::State::Waiting:
            case BatchSong::State::Stopped:
                ++notDone;
                break;
        }
        progress.songDone();
    };
    batch.run(job, done, [&] { progress.redraw(); });
    progress.finish();

    const double audio = static_cast<double>(frames) / options.output.rate;
    const double elapsed = progress.elapsedSeconds();
    std::fprintf(stderr, "Rendered %zu of %zu songs: %s of audio in %.1f s (%.0fx real time)\n", rendered, songs.size(),
                 formatTime(audio).c_str(), elapsed, elapsed > 0 ? audio / elapsed : 0.0);
    if (!warned.empty()) {
        std::string list;
        for (const auto& name : warned) list += (list.empty() ? "" : ", ") + name;
        std::fprintf(stderr, "Loaded with warnings %zu: %s\n", warned.size(), list.c_str());
    }
    if (!failed.empty()) {
        std::string list;
        for (const auto& name : failed) list += (list.empty() ? "" : ", ") + name;
        std::fprintf(stderr, "Failed %zu: %s\n", failed.size(), list.c_str());
        status = 1;
    }
    if (int signal = interruptSignal()) {
        std::fprintf(stderr, "Interrupted: %zu songs not rendered\n", notDone);
        return 128 + signal;
    }
    if (writeErrorShown) {
        std::fprintf(stderr, "Stopped by the write error: %zu songs not rendered\n", notDone);
        status = 1;
    }
    return status;
}

CommandRegistrar registerRender(30, [](CLI::App& app) {
    auto options = std::make_shared<RenderOptions>();
    auto* cmd = app.add_subcommand("render", "Play a song once into a WAV, FLAC or raw PCM file; many songs with --dir");
    cmd->add_option("songs", options->songs, "Module file; with --dir, module files and directories")->required();
    auto* out = cmd->add_option("-o,--output", options->out,
                    "Output file: .wav, .flac, .raw; '-' writes raw 16-bit stereo PCM to standard output "
                    "(default: the song's name with .wav)");
    cmd->add_option("-d,--dir", options->dir,
                    "Render every song into this directory under its own name (created if missing)")
        ->excludes(out);
    cmd->add_option("--format", options->format, "Output format with --dir or without -o: wav or flac")
        ->check(CLI::IsMember({"wav", "flac"}))
        ->default_val("wav")
        ->excludes(out);
    cmd->add_flag("-r,--recursive", options->recursive, "With --dir: walk the directories' subdirectories too");
    cmd->add_flag("--force", options->force, "With --dir: overwrite existing output files");
    cmd->add_option("-j,--jobs", options->jobs, "With --dir: songs rendered at once (default: the number of cores)")
        ->check(CLI::Range(1, 1024));
    options->output.amplification = kAutoAmplification;
    addOutputOptions(*cmd, options->output, OutputOptionsFor::Rendering);
    cmd->add_option("--max-seconds", options->maxSeconds, "Stop after this much sound for songs that never end")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
    auto* trace = cmd->add_option("--trace", options->trace,
                    "Instead of sound, write one line per row (time, position; each channel's note, period, "
                    "volume and effects) to this file ('-': standard output)");
    trace->excludes("--dir");
    auto* subsong = addSubsongOption(*cmd, options->subsong);
    subsong->excludes("--dir")->excludes(trace);
    cmd->add_flag("--all-subsongs", options->allSubsongs,
                  "Every song inside the module, each into its own file NAME.N.EXT (N from 1)")
        ->excludes(subsong)
        ->excludes(trace);
    cmd->callback([options] {
        if (options->dir.empty()) {
            std::error_code ec;
            if (options->songs.size() != 1 || std::filesystem::is_directory(options->songs[0], ec))
                throw CLI::ValidationError("songs", "several songs or a directory need --dir DIR");
            options->file = options->songs[0];
        }
    });
    return [options] { return options->dir.empty() ? runRender(*options) : runBatch(*options); };
});

}  // namespace
}  // namespace quorvia::cli
