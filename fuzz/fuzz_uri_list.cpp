// libFuzzer target: the text/uri-list a drop onto the main window hands over.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/desktop/file_drop.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorvia;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    UriList list = parseUriList(text);
    // Only absolute local paths come out, and none carries a NUL byte from an escape.
    for (const auto& path : list.files) {
        if (!path.is_absolute()) __builtin_trap();
        if (path.native().find('\0') != std::string::npos) __builtin_trap();
    }
    fileUriToPath(text);
    return 0;
}
