// quorvia-cli info: what the main display shows about each song.
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "cli/command.h"
#include "cli/song_file.h"
#include "engine/song_length.h"
#include "module/format_detect.h"
#include "module/module.h"

namespace quorvia::cli {
namespace {

struct InfoOptions {
    std::vector<std::string> files;
    bool json = false;
};

std::string formatDuration(const SongDuration& d) {
    if (!d.ends) return "does not end (over 2 hours)";
    char text[64];
    auto s = static_cast<long>(d.seconds);
    std::snprintf(text, sizeof text, "%ld:%02ld (%.3f s)", s / 60, s % 60, d.seconds);
    return text;
}

int runInfo(const InfoOptions& options) {
    int status = 0;
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const auto& file : options.files) {
        auto module = std::make_unique<Module>();
        ErrorCode code = loadSongFile(*module, file);
        if (code != 0) {
            reportLoadError(file, code);
            status = 1;
            continue;
        }
        int format = detectFormat(file);
        SongDuration duration = measureSongDuration(*module);
        if (options.json) {
            nlohmann::ordered_json j;
            j["file"] = file;
            j["format"] = formatName(format);
            j["title"] = module->titleText();
            j["tracker"] = module->trackerNameText();
            j["signature"] = module->signatureText();
            j["songLength"] = module->songLength;
            j["patterns"] = module->numPatterns;
            j["channels"] = module->numChannels;
            j["instruments"] = module->numInstruments;
            j["samples"] = module->numSamples;
            if (duration.ends)
                j["durationSeconds"] = duration.seconds;
            else
                j["durationSeconds"] = nullptr;  // still playing after two hours
            all.push_back(std::move(j));
        } else {
            std::string title = module->titleText();
            std::cout << file << "\n"
                      << "  Format:               " << formatName(format) << "\n"
                      << "  Title:                " << (title.empty() ? "<empty>" : title) << "\n"
                      << "  Tracker:              " << module->trackerNameText() << "\n"
                      << "  Signature:            " << module->signatureText() << "\n"
                      << "  Songlength:           " << module->songLength << "\n"
                      << "  Patterns:             " << module->numPatterns << "\n"
                      << "  Channels:             " << module->numChannels << "\n"
                      << "  Instruments/Samples:  " << module->numInstruments << "/"
                      << module->numSamples << "\n"
                      << "  Duration:             " << formatDuration(duration) << "\n";
        }
    }
    if (options.json) {
        if (options.files.size() == 1 && all.size() == 1)
            std::cout << all[0].dump(2) << "\n";
        else
            std::cout << all.dump(2) << "\n";
    }
    return status;
}

CommandRegistrar registerInfo(10, [](CLI::App& app) {
    auto options = std::make_shared<InfoOptions>();
    auto* cmd = app.add_subcommand("info", "Show the format, title, tracker and counts of songs");
    cmd->add_option("files", options->files, "Module files")->required();
    cmd->add_flag("--json", options->json, "Print JSON: one object per file, an array for several");
    return [options] { return runInfo(*options); };
});

}  // namespace
}  // namespace quorvia::cli
