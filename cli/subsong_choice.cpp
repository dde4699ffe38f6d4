/*
 * Handles the choice of one song inside a module: the command-line option, the lookup by number,
 * the JSON list and the output name for a numbered song.
 */
#include "cli/subsong_choice.h"

#include <filesystem>
#include <iostream>

namespace quorvia::cli {

// The check refuses 0 and negative numbers while parsing; the upper bound depends on the module
// and is left to chooseSubsong(). The default shown is the value `number` holds at this call, so
// it must be set before.
CLI::Option* addSubsongOption(CLI::App& cmd, int& number) {
    return cmd.add_option("--subsong", number, "Play the song inside the module with this number (from 1; info lists them)")
        ->check(CLI::PositiveNumber)
        ->capture_default_str();
}

std::optional<Subsong> chooseSubsong(const std::vector<Subsong>& songs, int number, const std::string& file) {
    // Testing for 1 first keeps a negative number from becoming a huge size_t. Song 1 is songs[0].
    if (number >= 1 && static_cast<size_t>(number) <= songs.size()) return songs[static_cast<size_t>(number) - 1];
    std::cerr << "quorvia-cli: " << file << ": no subsong " << number << " (the song has " << songs.size() << ")\n";
    return std::nullopt;
}

nlohmann::ordered_json subsongsJson(const std::vector<Subsong>& songs) {
    // Made an array explicitly, so that an empty list is written as [] and not as null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const Subsong& song : songs) {
        nlohmann::ordered_json j;
        j["number"] = song.number;
        j["startOrder"] = song.startOrder;
        if (song.duration.ends)
            j["durationSeconds"] = song.duration.seconds;
        else
            j["durationSeconds"] = nullptr;
        list.push_back(std::move(j));
    }
    return list;
}

std::string subsongFileName(const std::string& path, int number) {
    const std::filesystem::path p(path);
    // Just the last extension is split off: "out/a.b.wav" with 2 gives "out/a.b.2.wav".
    const std::string name = p.stem().string() + "." + std::to_string(number) + p.extension().string();
    return (p.parent_path() / name).string();
}

}  // namespace quorvia::cli
