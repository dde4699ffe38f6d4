// The loaded song model as JSON, keyed by the model's own field names. The output is
// stable: the same file always gives the same bytes.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

namespace quorvia {
class Module;
}

namespace quorvia::cli {

struct DumpOptions {
    bool frames = false;                          // include every frame and the guard frames
    std::optional<std::pair<int, int>> patterns;  // only patterns a..b (inclusive)
};

nlohmann::ordered_json moduleToJson(const Module& module, const DumpOptions& options = {});

// Hex SHA-256 of a byte block.
std::string sha256Hex(const void* data, size_t size);

}  // namespace quorvia::cli
