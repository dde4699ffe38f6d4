// quorvia-cli: the song player's command-line tool.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <map>

#include "cli/command.h"
#include "module/format_table.h"
#include "platform/version.h"

namespace quorvia::cli {

// The list is created on the first call, so registrars that run as static initialisers find it
// ready whatever order the source files are initialised in.
std::vector<RegisteredCommand>& registeredCommands() {
    static std::vector<RegisteredCommand> commands;
    return commands;
}

CommandRegistrar::CommandRegistrar(int order, CommandSetup setup) {
    registeredCommands().push_back({order, std::move(setup)});
}

}  // namespace quorvia::cli

int main(int argc, char** argv) {
    using namespace quorvia::cli;
    CLI::App app{"Quorvia: a player for tracker music modules (" + quorvia::formatNameList() + ")", "quorvia-cli"};
    app.set_version_flag("--version", std::string("quorvia-cli ") + quorvia::programVersion());
    app.require_subcommand(1);

    auto commands = registeredCommands();
    // Commands of equal order keep the order they registered in.
    std::stable_sort(commands.begin(), commands.end(),
                     [](const auto& a, const auto& b) { return a.order < b.order; });
    std::map<CLI::App*, std::function<int()>> actions;
    for (const auto& c : commands) {
        // setup returns just the action, so its sub-command is found by comparing the list before
        // and after; the last one added gets the action.
        size_t before = app.get_subcommands({}).size();
        auto action = c.setup(app);
        auto subs = app.get_subcommands({});
        if (subs.size() > before) actions[subs.back()] = std::move(action);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version requests also arrive as exceptions; exit prints their text and returns
        // 0.
        return app.exit(e);
    }
    // Without a filter argument this gives the sub-commands that were parsed, not all that exist.
    for (auto* sub : app.get_subcommands()) {
        auto it = actions.find(sub);
        if (it != actions.end()) return it->second();
    }
    return 0;
}
