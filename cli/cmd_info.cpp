// quorvia-cli info: what the main display shows about each song; over many songs and
// directories, several songs at once, printed in the order given.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/batch_runner.h"
#include "cli/command.h"
#include "cli/json_list.h"
#include "cli/rules_option.h"
#include "cli/song_collection.h"
#include "cli/song_file.h"
#include "cli/subsong_choice.h"
#include "engine/core/song_length.h"
#include "module/format_detect.h"
#include "module/module.h"
#include "module/song_contents.h"

namespace quorvia::cli {
namespace {

struct InfoOptions {
    std::vector<std::string> files;
    bool json = false;
    bool jsonLines = false;
    bool recursive = false;
    bool message = false;      // the song message
    bool instruments = false;  // the instrument list
    bool samples = false;      // the sample list
    int jobs = BatchRunner::defaultThreads();
    PlaybackRules rules = kDefaultPlaybackRules;
};

// Minutes are not split into hours, and the whole seconds are cut, not rounded: 125.5 gives s =
// 125 and "2:05 (125.500 s)", 3725.25 gives "62:05 (3725.250 s)".
std::string formatDuration(const SongDuration& d) {
    if (!d.ends) return "does not end (over 2 hours)";
    char text[64];
    auto s = static_cast<long>(d.seconds);
    std::snprintf(text, sizeof text, "%ld:%02ld (%.3f s)", s / 60, s % 60, d.seconds);
    return text;
}

// The song's insides that the options ask for, as JSON members.
void addContentsJson(nlohmann::ordered_json& j, const Module& module, const InfoOptions& options) {
    if (options.message) j["message"] = module.messageText();
    if (options.instruments) {
        // Made an array from the start, so that a module without instruments gives [] and not
        // null.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const InstrumentRow& r : instrumentRows(module))
            list.push_back({{"number", r.number}, {"name", r.name}, {"samples", r.samples}});
        j["instrumentList"] = std::move(list);
    }
    if (options.samples) {
        // An empty array here too when there are no samples.
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const SampleRow& r : sampleRows(module))
            list.push_back({{"number", r.number}, {"name", r.name},     {"length", r.length},
                            {"loop", r.loop},     {"bits", r.bits},     {"volume", r.volume},
                            {"c5Speed", r.c5Speed}, {"finetune", r.finetune}});
        j["sampleList"] = std::move(list);
    }
}

// The same as text blocks under the song's lines.
std::string contentsText(const Module& module, const InfoOptions& options) {
    std::string out;
    if (options.message) {
        out += "  Message:\n";
        const std::string message = module.messageText();
        // Each pass takes the text up to the next newline and indents it. "a\n\nb" gives three
        // lines, the middle one blank but for the indent. A final newline adds no extra line: for
        // "a\n" the first pass sets from to 2, the size, and the loop ends. Without a final
        // newline, end becomes the size and from passes it, which also ends the loop.
        size_t from = 0;
        while (from < message.size()) {
            size_t end = message.find('\n', from);
            if (end == std::string::npos) end = message.size();
            out += "    " + message.substr(from, end - from) + "\n";
            from = end + 1;
        }
    }
    if (options.instruments) out += "  Instruments:\n" + instrumentTable(instrumentRows(module));
    if (options.samples) out += "  Samples:\n" + sampleTable(sampleRows(module));
    return out;
}


// The song as played by default (the first of the module's songs) and all its songs.
struct Songs {
    // Equal to the first subsong's duration whenever there are subsongs.
    SongDuration duration;
    std::vector<Subsong> subsongs;
};

Songs findSongs(const Module& module, PlaybackRules rules) {
    Songs s;
    s.subsongs = findSubsongs(module, rules);
    // When no subsongs are found, the module is measured directly, with 7200 seconds as the limit;
    // the "over 2 hours" of formatDuration has to agree with that number.
    s.duration = s.subsongs.empty() ? measureSongDuration(module, 7200.0, rules) : s.subsongs[0].duration;
    return s;
}

nlohmann::ordered_json infoJson(const std::string& file, const Module& module, const FormatRow* format, const Songs& songs) {
    const SongDuration& duration = songs.duration;
    // Members are printed in the order they are inserted, so moving a line here changes the
    // output.
    nlohmann::ordered_json j;
    j["file"] = file;
    j["format"] = formatName(format);
    j["title"] = module.titleText();
    j["tracker"] = module.trackerNameText();
    j["signature"] = module.signatureText();
    j["songLength"] = module.songLength;
    j["patterns"] = module.numPatterns;
    j["channels"] = module.numChannels;
    j["instruments"] = module.numInstruments;
    j["samples"] = module.numSamples;
    // The member is present in both cases, so a reader tests it for null and not for absence.
    if (duration.ends)
        j["durationSeconds"] = duration.seconds;
    else
        j["durationSeconds"] = nullptr;  // still playing after two hours
    j["subsongs"] = subsongsJson(songs.subsongs);
    // Unlike the duration, this member is left out when there is nothing to say.
    if (!module.loadWarnings.empty()) j["warnings"] = module.loadWarnings;
    return j;
}

std::string infoText(const std::string& file, const Module& module, const FormatRow* format, const Songs& songs) {
    std::ostringstream out;
    std::string title = module.titleText();
    out << file << "\n"
        << "  Format:               " << formatName(format) << "\n"
        << "  Title:                " << (title.empty() ? "<empty>" : title) << "\n"
        << "  Tracker:              " << module.trackerNameText() << "\n"
        << "  Signature:            " << module.signatureText() << "\n"
        << "  Songlength:           " << module.songLength << "\n"
        << "  Patterns:             " << module.numPatterns << "\n"
        << "  Channels:             " << module.numChannels << "\n"
        << "  Instruments/Samples:  " << module.numInstruments << "/" << module.numSamples << "\n"
        << "  Duration:             " << formatDuration(songs.duration) << "\n";
    // A single subsong would only repeat the duration line above, so the list starts at two.
    if (songs.subsongs.size() > 1) {
        out << "  Subsongs:             " << songs.subsongs.size() << "\n";
        for (const Subsong& song : songs.subsongs)
            out << "    " << song.number << ": order " << song.startOrder << ", " << formatDuration(song.duration) << "\n";
    }
    for (const std::string& warning : module.loadWarnings)
        out << "  Warning:              " << warning << "\n";
    return out.str();
}

// Workers load and format the songs into result slots, and the calling thread alone prints them,
// in input order. A failure sets the status to 1 without stopping the batch, so the remaining
// songs are still shown.
int runInfo(const InfoOptions& options) {
    // One file, not a directory: an object for --json (and an empty array when it does not
    // load), as scripts reading one song expect.
    std::error_code ec;
    // The error code overload does not throw for a missing path; it counts as a single file.
    const bool single = options.files.size() == 1 && !std::filesystem::is_directory(options.files[0], ec);
    // --jsonl alone also selects JSON, so the code below tests this and not options.json.
    const bool json = options.json || options.jsonLines;
    JsonList list(std::cout, options.jsonLines, 2);

    SongCollection songs = collectSongs(options.files, options.recursive);
    int status = 0;
    for (const auto& e : songs.errors) {
        std::cerr << "quorvia-cli: " << e.path.string() << ": " << e.message << "\n";
        // In text mode these errors appear on standard error only; JSON readers also get an
        // element for each.
        if (json) list.add(list.format(songErrorJson(e.path.string(), e.message)));
        status = 1;
    }

    // What one job leaves for the calling thread. A loaded song fills either json or text, never
    // both: json for one file with --json, text in the other layouts.
    struct Result {
        LoadResult code;
        std::vector<std::string> warnings;  // the loaded song's, for standard error
        nlohmann::ordered_json json;  // one song's object, for the single-song layout
        std::string text;             // the text block or the formatted JSON element
    };
    std::vector<Result> results(songs.paths.size());
    BatchRunner batch(songs.paths.size(), options.jobs);
    batch.run(
        [&](size_t i) {
            const std::string file = songs.paths[i].string();
            Result& r = results[i];
            auto module = std::make_unique<Module>();
            r.code = loadSongFile(*module, file);
            if (!r.code.ok()) {
                if (json && !single) r.text = list.format(songErrorJson(file, loadErrorText(r.code, file)));
                return;
            }
            // Copied because the module is freed when the job returns, before the calling thread
            // prints the warnings.
            r.warnings = module->loadWarnings;
            const FormatRow* format = detectFormat(file);
            // Done on the worker, so that the songs of several modules are searched for in
            // parallel.
            const Songs found = findSongs(*module, options.rules);
            if (!json) {
                // The whole block is built as one string and printed in one go by the calling
                // thread, so lines of different songs cannot mix.
                r.text = infoText(file, *module, format, found) + contentsText(*module, options);
            } else {
                nlohmann::ordered_json j = infoJson(file, *module, format, found);
                addContentsJson(j, *module, options);
                // The lone object is kept unformatted, since it is printed without the list around
                // it; any other layout needs an element formatted by the list.
                if (single && !options.jsonLines)
                    r.json = std::move(j);
                else
                    r.text = list.format(j);
            }
        },
        [&](size_t i, const BatchOutcome& outcome) {
            Result& r = results[i];
            // The job may have stopped halfway through filling the slot, so none of it is printed.
            if (!outcome.exception.empty()) {
                std::cerr << "quorvia-cli: " << songs.paths[i].string() << ": " << outcome.exception << "\n";
                status = 1;
                return;
            }
            // Goes on after the report, because the JSON layouts may still have output for a
            // failed song. In text mode its text is empty and nothing is printed.
            if (!r.code.ok()) {
                reportLoadError(songs.paths[i], r.code);
                status = 1;
            }
            // The text block lists them; JSON readers find them in "warnings".
            if (json)
                for (const std::string& w : r.warnings)
                    std::cerr << "quorvia-cli: " << songs.paths[i].string() << ": warning: " << w << "\n";
            // The bare layout bypasses the list, elements go through it, and text blocks are
            // written as they are.
            if (json && single && !options.jsonLines)
                std::cout << (!r.code.ok() ? std::string("[]") : r.json.dump(2)) << "\n";
            else if (json && !r.text.empty())
                list.add(r.text);
            else
                std::cout << r.text;
            // Flushed for each song, so a reader at the other end of a pipe gets it as soon as it
            // is handed back.
            std::cout.flush();
        });
    if (json && !(single && !options.jsonLines)) list.finish();
    return status;
}

CommandRegistrar registerInfo(10, [](CLI::App& app) {
    // Shared with the returned function, because parsing writes into these fields after this
    // function has ended.
    auto options = std::make_shared<InfoOptions>();
    auto* cmd = app.add_subcommand("info", "Show the format, title, tracker and counts of songs");
    cmd->add_option("files", options->files, "Module files, or directories of them")->required();
    auto* json = cmd->add_flag("--json", options->json,
                               "Print JSON: one object for one file, else an array with an element for each song "
                               "(\"error\" for a song that does not load)");
    // CLI11 rejects the two flags together, so runInfo sees at most one of them set.
    cmd->add_flag("--jsonl", options->jsonLines, "Print JSON Lines: one object per song and line")->excludes(json);
    cmd->add_flag("--message", options->message, "Show the song message");
    cmd->add_flag("--instruments", options->instruments, "List the instruments: number, name, samples");
    cmd->add_flag("--samples", options->samples,
                  "List the samples: number, name, length, loop, bits, volume, C5 speed, finetune");
    cmd->add_flag("-r,--recursive", options->recursive, "Walk the directories' subdirectories too");
    addRulesOption(*cmd, options->rules);
    // The range check covers what the user types; BatchRunner then lowers the number to the count
    // of songs, so 16 jobs for 5 songs start 5 workers.
    cmd->add_option("-j,--jobs", options->jobs, "Songs read at once (default: the number of cores)")
        ->check(CLI::Range(1, 1024));
    return [options] { return runInfo(*options); };
});

}  // namespace
}  // namespace quorvia::cli
