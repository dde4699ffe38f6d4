// Feeds arbitrary bytes to the loader dispatch, as a song file, and checks that a
// successful load leaves a module the replay engine can rely on.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/input_file.h"
#include "module/format_detect.h"
#include "module/module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = quorvia::fuzz::writeInputFile(data, size);
    if (path.empty()) return 0;

    quorvia::Module module;
    if (quorvia::loadModule(module, path) == 0) {
        if (!quorvia::validateModule(module).empty()) std::abort();
    }
    return 0;
}
