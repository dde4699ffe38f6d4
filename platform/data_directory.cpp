#include "platform/data_directory.h"

#include <system_error>

#ifndef QV_DATA_RELATIVE
#define QV_DATA_RELATIVE "../share/quorvia"
#endif
#ifndef QV_SOURCE_DATA_DIR
#define QV_SOURCE_DATA_DIR ""
#endif

namespace quorvia {
namespace {

namespace fs = std::filesystem;

// A folder counts as the data directory when it holds the demo song, which every
// installation and the source tree have.
bool holdsData(const fs::path& dir) {
    std::error_code ec;
    return !dir.empty() && fs::is_regular_file(dir / "demo.mod", ec);
}

}  // namespace

std::optional<fs::path> dataDirectoryFor(const fs::path& executable, const fs::path& buildTreeData) {
    if (!executable.empty()) {
        fs::path installed = (executable.parent_path() / QV_DATA_RELATIVE).lexically_normal();
        if (holdsData(installed)) return installed;
    }
    if (holdsData(buildTreeData)) return buildTreeData;
    return std::nullopt;
}

std::optional<fs::path> findDataDirectory() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) self.clear();
    return dataDirectoryFor(self, QV_SOURCE_DATA_DIR);
}

}  // namespace quorvia
