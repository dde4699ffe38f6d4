// quorvia-cli dump: the loaded song model as JSON.
#include <iostream>
#include <memory>
#include <regex>

#include "cli/command.h"
#include "cli/module_json.h"
#include "cli/song_file.h"
#include "module/module.h"

namespace quorvia::cli {
namespace {

struct DumpCommand {
    std::string file;
    bool frames = false;
    std::string patterns;
};

int runDump(const DumpCommand& command) {
    DumpOptions options;
    options.frames = command.frames;
    if (!command.patterns.empty()) {
        std::smatch match;
        static const std::regex range(R"((\d{1,3})(?:-(\d{1,3}))?)");
        if (!std::regex_match(command.patterns, match, range)) {
            std::cerr << "quorvia-cli: --patterns takes a number or a range a-b, as 0-3\n";
            return 2;
        }
        int a = std::stoi(match[1]);
        int b = match[2].matched ? std::stoi(match[2]) : a;
        options.patterns = std::make_pair(a, b);
    }
    auto module = std::make_unique<Module>();
    ErrorCode code = loadSongFile(*module, command.file);
    if (code != 0) {
        reportLoadError(command.file, code);
        return 1;
    }
    std::cout << moduleToJson(*module, options).dump(1) << "\n";
    return 0;
}

CommandRegistrar registerDump(20, [](CLI::App& app) {
    auto command = std::make_shared<DumpCommand>();
    auto* cmd = app.add_subcommand("dump", "Print the loaded song model as JSON");
    cmd->add_option("file", command->file, "Module file")->required();
    cmd->add_flag("--frames", command->frames, "Include every sample frame and the guard frames");
    cmd->add_option("--patterns", command->patterns, "Only the patterns a-b (or one pattern a)");
    return [command] { return runDump(*command); };
});

}  // namespace
}  // namespace quorvia::cli
