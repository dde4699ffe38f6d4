// quorvia-cli dump: the loaded song model as JSON; over many songs and directories, a
// JSON array (or JSON Lines) of them, several songs read at once, in the order given.
#include <iostream>
#include <memory>
#include <cstdio>
#include <filesystem>

#include "cli/batch_runner.h"
#include "cli/command.h"
#include "cli/json_list.h"
#include "cli/module_json.h"
#include "cli/rules_option.h"
#include "cli/subsong_choice.h"
#include "cli/song_collection.h"
#include "cli/song_file.h"
#include "module/module.h"

namespace quorvia::cli {
namespace {

struct DumpCommand {
    std::vector<std::string> files;
    bool frames = false;
    std::string patterns;
    bool jsonLines = false;
    bool recursive = false;
    int jobs = BatchRunner::defaultThreads();
    PlaybackRules rules = kDefaultPlaybackRules;  // what the subsongs are found by
};

// Many songs: each song's model with its file name first, or the error of one that does not load.
int runDumpBatch(const DumpCommand& command, const DumpOptions& options) {
    JsonList list(std::cout, command.jsonLines, 1);
    SongCollection songs = collectSongs(command.files, command.recursive);
    int status = 0;
    // Paths that could not be collected are reported before any song is read, so their elements
    // precede those of the songs.
    for (const auto& e : songs.errors) {
        std::cerr << "quorvia-cli: " << e.path.string() << ": " << e.message << "\n";
        list.add(list.format(songErrorJson(e.path.string(), e.message)));
        status = 1;
    }
    // One slot per song, sized before the workers start so that nothing moves. A worker writes
    // only slot i, and the calling thread reads it once job i is handed back, so no lock is needed
    // here.
    std::vector<std::string> texts(songs.paths.size());
    std::vector<LoadResult> codes(songs.paths.size());
    BatchRunner batch(songs.paths.size(), command.jobs);
    batch.run(
        [&](size_t i) {
            const std::string file = songs.paths[i].string();
            // Each job owns its module and frees it on return, so no more modules are in memory at
            // once than there are workers.
            auto module = std::make_unique<Module>();
            codes[i] = loadSongFile(*module, file);
            if (!codes[i].ok()) {
                texts[i] = list.format(songErrorJson(file, loadErrorText(codes[i], file)));
                return;
            }
            nlohmann::ordered_json j;
            j["file"] = file;
            nlohmann::ordered_json model = moduleToJson(*module, options);
            // The ordered JSON keeps insertion order, so moving the members over one by one puts
            // "file" ahead of them.
            for (auto& [key, value] : model.items()) j[key] = std::move(value);
            j["subsongs"] = subsongsJson(findSubsongs(*module, command.rules));
            // Formatting happens on the worker too, leaving the calling thread only the output in
            // order.
            texts[i] = list.format(j);
        },
        [&](size_t i, const BatchOutcome& outcome) {
            // Tested first, because a job that threw may have left its code and text unset.
            if (!outcome.exception.empty()) {
                std::cerr << "quorvia-cli: " << songs.paths[i].string() << ": " << outcome.exception << "\n";
                list.add(list.format(songErrorJson(songs.paths[i].string(), outcome.exception)));
                status = 1;
                return;
            }
            // No return here: the text of a failed load is its error element, which still goes
            // into the list.
            if (!codes[i].ok()) {
                reportLoadError(songs.paths[i], codes[i]);
                status = 1;
            }
            list.add(texts[i]);
            // Swapping with an empty temporary releases the buffer, so texts already output do not
            // pile up over a large batch.
            std::string().swap(texts[i]);
        });
    list.finish();
    return status;
}

// Returns 2 for a malformed --patterns, 1 when a song does not load and 0 otherwise.
int runDump(const DumpCommand& command) {
    DumpOptions options;
    options.frames = command.frames;
    if (!command.patterns.empty()) {
        int a = 0, b = 0, used = 0;
        const char* text = command.patterns.c_str();
        // %n stores how many characters were read so far and is not counted in the result. "0-3"
        // gives 2 fields with used = 3, the end of the text. "0-" gives 1 field with used = 1,
        // where the '-' remains, so it is rejected; so is "1234", as %3d stops after three digits.
        int fields = std::sscanf(text, "%3d%n-%3d%n", &a, &used, &b, &used);
        if (fields < 1 || text[used] != 0 || a < 0 || (fields == 2 && b < a)) {
            std::cerr << "quorvia-cli: --patterns takes a number or a range a-b, as 0-3\n";
            return 2;
        }
        options.patterns = std::make_pair(a, fields == 2 ? b : a);
    }
    std::error_code ec;
    // With the error code argument, a path that cannot be examined counts as no directory instead
    // of throwing, and the loader then reports it.
    if (command.files.size() != 1 || command.jsonLines || std::filesystem::is_directory(command.files[0], ec))
        return runDumpBatch(command, options);
    const std::string& file = command.files[0];
    auto module = std::make_unique<Module>();
    const LoadResult load = loadSongFile(*module, file);
    if (!load.ok()) {
        reportLoadError(file, load);
        return 1;
    }
    nlohmann::ordered_json model = moduleToJson(*module, options);
    // Found by playing the song, so beside the model rather than in it.
    model["subsongs"] = subsongsJson(findSubsongs(*module, command.rules));
    std::cout << model.dump(1) << "\n";
    return 0;
}

CommandRegistrar registerDump(20, [](CLI::App& app) {
    // The options are bound by reference and filled when the command line is parsed, after this
    // function has returned. The returned function shares their ownership, so they live as long as
    // it does.
    auto command = std::make_shared<DumpCommand>();
    auto* cmd = app.add_subcommand("dump", "Print the loaded song model as JSON");
    cmd->add_option("files", command->files,
                    "Module file; several files or directories give an array with the file name in each "
                    "element (\"error\" for a song that does not load)")
        ->required();
    cmd->add_flag("--frames", command->frames, "Include every sample frame and the guard frames");
    cmd->add_option("--patterns", command->patterns, "Only the patterns a-b (or one pattern a)");
    cmd->add_flag("--jsonl", command->jsonLines, "Print JSON Lines: one song per line");
    cmd->add_flag("-r,--recursive", command->recursive, "Walk the directories' subdirectories too");
    cmd->add_option("-j,--jobs", command->jobs, "Songs read at once (default: the number of cores)")
        ->check(CLI::Range(1, 1024));
    addRulesOption(*cmd, command->rules);
    return [command] { return runDump(*command); };
});

}  // namespace
}  // namespace quorvia::cli
