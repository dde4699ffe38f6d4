// Loads every prefix of a fixture file: a damaged file must load to a valid module or fail
// with -8, never crash or read outside its buffers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "module/error_code.h"

namespace quorvia {
class Module;
}

namespace quorvia::test {

using LoaderFunction = ErrorCode (*)(Module&, const std::filesystem::path&);

// Cuts the file at every length below its full size (every `step` bytes) and loads it.
// Returns how many prefixes loaded successfully; failures of the check are reported
// through gtest.
size_t expectEveryPrefixLoadsSafely(const std::vector<uint8_t>& full, LoaderFunction load,
                                    size_t step = 1);

}  // namespace quorvia::test
