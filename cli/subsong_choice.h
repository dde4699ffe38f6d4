// The songs inside one module, as the commands offer them: `--subsong N` chooses one
// (numbered from 1), `--all-subsongs` takes every one.
#pragma once

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

#include "engine/core/subsongs.h"

namespace quorvia::cli {

// Adds `--subsong N` (default 1) to a command.
CLI::Option* addSubsongOption(CLI::App& cmd, int& number);

// Song `number` of `songs`, or nothing after printing "quorvia-cli: FILE: no subsong N
// (the song has M)" on standard error.
std::optional<Subsong> chooseSubsong(const std::vector<Subsong>& songs, int number, const std::string& file);

// [{"number", "startOrder", "durationSeconds" (null: does not end)}, ...], for info and dump.
nlohmann::ordered_json subsongsJson(const std::vector<Subsong>& songs);

// The output file of song `number` when a command writes every one: "NAME.N.EXT" beside
// `path` ("dir/NAME.EXT").
std::string subsongFileName(const std::string& path, int number);

}  // namespace quorvia::cli
