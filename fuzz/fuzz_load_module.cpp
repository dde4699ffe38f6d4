// Feeds arbitrary bytes to the loader dispatch, as a song file, and checks that a
// successful load leaves a module the replay engine can rely on.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "module/format_detect.h"
#include "module/module.h"

namespace {

std::string tempPath() {
    static std::string path = [] {
        char name[] = "/tmp/quorvia-fuzz-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& path = tempPath();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);

    quorvia::Module module;
    if (quorvia::loadModule(module, path) == 0) {
        if (!quorvia::validateModule(module).empty()) std::abort();
    }
    return 0;
}
