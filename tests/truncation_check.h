// Loads damaged fixture files: each must load to a valid module or fail with -8, a reason,
// and leave the module empty, never crash or read outside its buffers.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "module/load_result.h"

namespace quorvia {
class Module;
}

namespace quorvia::test {

using LoaderFunction = LoadResult (*)(Module&, std::span<const uint8_t>);

// A copy of the first n bytes of a file, exactly as long, so that a read past the cut is a
// read past the buffer the address sanitizer sees.
std::vector<uint8_t> prefixOf(const std::vector<uint8_t>& full, size_t n);

// Bytes of a fixture that hold sample data: a file cut inside them still loads, with a
// warning; [begin, end).
struct SampleBytes {
    size_t begin;
    size_t end;
};

// Cuts the bytes at every length below their full size (every `step` bytes) and checks
// which side of the line each cut falls on: a cut inside one of the sample data ranges
// loads a valid song with at least one warning; a cut at or past `wholeFrom` (padding
// behind the last data) loads; any other cut (inside a header, an order list, instrument
// or sample headers or pattern data) is refused with -8 and a reason.
void expectEveryPrefixFallsOnItsSide(const std::vector<uint8_t>& full, LoaderFunction load,
                                     const std::vector<SampleBytes>& sampleData, size_t step = 1,
                                     size_t wholeFrom = SIZE_MAX);


// A damaged file and what loading it must say: a refusal with exactly `reason`, or (reason
// null) a song whose warnings include exactly `warning`.
struct DamagedFile {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
    const char* warning = nullptr;
};
void expectDamagedFilesSayWhy(LoaderFunction load, const std::vector<DamagedFile>& files);

// Loads the bytes through a loader's bytes entry and expects the given result; a module
// that loads must pass the invariants, one that fails must be left empty.
std::unique_ptr<Module> expectBytesLoad(LoaderFunction load, const std::vector<uint8_t>& bytes,
                                        ErrorCode expect = kOk);

}  // namespace quorvia::test
