// Feeds arbitrary bytes to the loader dispatch, as a song file's contents, and checks that a
// successful load leaves a module the replay engine can rely on.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "module/format_detect.h"
#include "module/module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    quorvia::Module module;
    if (quorvia::loadModule(module, std::span<const uint8_t>(data, size)) == 0) {
        if (!quorvia::validateModule(module).empty()) std::abort();
    }
    return 0;
}
