#include "cli/demo_song.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "module/format_detect.h"
#include "module/module.h"

namespace quorvia::cli {

ErrorCode loadDemoSong(Module& module) {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "quorvia-demo-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) return kErrOutOfMemory;
    bool written = ::write(fd, kDemoSong, kDemoSongSize) == static_cast<ssize_t>(kDemoSongSize);
    ::close(fd);
    ErrorCode code = written ? loadModule(module, pattern) : kErrOutOfMemory;
    std::remove(pattern.c_str());
    return code;
}

}  // namespace quorvia::cli
