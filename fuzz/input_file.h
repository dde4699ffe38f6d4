// The loaders read files, so each fuzz input is written to one temporary file per process
// and loaded from there.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace quorvia::fuzz {

// Writes the input to this process's temporary file and returns its path; empty when the
// file cannot be written.
inline std::string writeInputFile(const uint8_t* data, size_t size) {
    static const std::string path = [] {
        char name[] = "/tmp/quorvia-fuzz-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return {};
    bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    if (std::fclose(f) != 0 || !written) return {};
    return path;
}

}  // namespace quorvia::fuzz
