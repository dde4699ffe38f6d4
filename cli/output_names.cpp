/*
 * Works in two passes: the first collects every stem and the folded name each song would naturally
 * get, the second hands out distinct names in input order.
 */
#include "cli/output_names.h"

#include <algorithm>
#include <cctype>
#include <unordered_set>

namespace quorvia::cli {
namespace {

std::string folded(std::string text) {
    // The unsigned char parameter matters, since std::tolower is undefined for negative values
    // other than EOF.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

}  // namespace

std::vector<std::string> outputNames(const std::vector<std::filesystem::path>& songs, const std::string& extension) {
    std::vector<std::string> stems;
    std::unordered_set<std::string> natural;
    for (const auto& song : songs) {
        std::string stem = song.stem().string();
        if (stem.empty() || stem == "." || stem == "..") stem = "song";
        stems.push_back(stem);
        natural.insert(folded(stem + "." + extension));
    }
    std::vector<std::string> names;
    std::unordered_set<std::string> taken;
    for (const auto& stem : stems) {
        std::string name = stem + "." + extension;
        // Only taken is checked here, because natural also holds this song's own name.
        if (taken.count(folded(name)) != 0) {
            for (int n = 2;; ++n) {
                name = stem + "-" + std::to_string(n) + "." + extension;
                std::string key = folded(name);
                // For a.mod, a.xm and a-2.mod with "wav", the second song skips a-2.wav, which
                // belongs to the third, and gets a-3.wav.
                if (taken.count(key) == 0 && natural.count(key) == 0) break;
            }
        }
        taken.insert(folded(name));
        names.push_back(std::move(name));
    }
    return names;
}

}  // namespace quorvia::cli
