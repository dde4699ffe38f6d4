// Sub-commands of quorvia-cli register themselves here, one file each.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <string>
#include <vector>

namespace quorvia::cli {

// Adds a sub-command to the application. `setup` creates the sub-command on `app`, binds
// its options and returns the action that runs it (returning the exit status).
using CommandSetup = std::function<std::function<int()>(CLI::App& app)>;

struct CommandRegistrar {
    CommandRegistrar(int order, CommandSetup setup);
};

struct RegisteredCommand {
    int order;
    CommandSetup setup;
};
std::vector<RegisteredCommand>& registeredCommands();

}  // namespace quorvia::cli
