// Loads damaged fixture files: each must load to a valid module or fail with -8 and leave
// the module empty, never crash or read outside its buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "module/error_code.h"

namespace quorvia {
class Module;
}

namespace quorvia::test {

using LoaderFunction = ErrorCode (*)(Module&, std::span<const uint8_t>);

// Cuts the bytes at every length below their full size (every `step` bytes) and loads
// each cut through a loader's entry. Returns how many prefixes loaded successfully;
// failures of the check are reported through gtest.
size_t expectEveryPrefixLoadsSafely(const std::vector<uint8_t>& full, LoaderFunction load,
                                           size_t step = 1);

// Loads the bytes through a loader's bytes entry and expects the given result; a module
// that loads must pass the invariants, one that fails must be left empty.
std::unique_ptr<Module> expectBytesLoad(LoaderFunction load, const std::vector<uint8_t>& bytes,
                                        ErrorCode expect = kOk);

}  // namespace quorvia::test
