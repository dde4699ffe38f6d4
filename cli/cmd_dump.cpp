// quorvia-cli dump: the loaded song model as JSON.
#include <iostream>
#include <memory>
#include <cstdio>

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
        int a = 0, b = 0, used = 0;
        const char* text = command.patterns.c_str();
        int fields = std::sscanf(text, "%3d%n-%3d%n", &a, &used, &b, &used);
        if (fields < 1 || text[used] != 0 || a < 0 || (fields == 2 && b < a)) {
            std::cerr << "quorvia-cli: --patterns takes a number or a range a-b, as 0-3\n";
            return 2;
        }
        options.patterns = std::make_pair(a, fields == 2 ? b : a);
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
