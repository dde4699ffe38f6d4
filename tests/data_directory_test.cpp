#include <gtest/gtest.h>

#include <fstream>

#include "tests/test_support.h"

#ifdef QV_HAVE_PLATFORM
#include "platform/data_directory.h"

namespace quorvia {
namespace {

namespace fs = std::filesystem;

void makeDataDir(const fs::path& dir) {
    fs::create_directories(dir);
    std::ofstream(dir / "demo.mod") << "song";
}

// An installed program looks next to itself first, under any prefix; without its data it
// falls back to the build tree's folder, and a folder without the demo song does not count.
TEST(DataDirectory, InstalledLocationThenBuildTree) {
    test::TempDir root;
    const fs::path prefix = root.path() / "opt" / "q";
    const fs::path exe = prefix / "bin" / "quorvia";
    const fs::path build = root.path() / "src" / "data";
    fs::create_directories(exe.parent_path());
    makeDataDir(build);

    EXPECT_EQ(dataDirectoryFor(exe, build), build);
    fs::create_directories(prefix / "share" / "quorvia");  // empty: not the data directory
    EXPECT_EQ(dataDirectoryFor(exe, build), build);
    makeDataDir(prefix / "share" / "quorvia");
    EXPECT_EQ(dataDirectoryFor(exe, build), prefix / "share" / "quorvia");

    EXPECT_EQ(dataDirectoryFor(root.path() / "elsewhere" / "quorvia", root.path() / "none"), std::nullopt);
    EXPECT_EQ(dataDirectoryFor({}, build), build);
}

// The test program runs from the build tree: it finds the source tree's data.
TEST(DataDirectory, RunningProgramFindsSourceData) {
    auto dir = findDataDirectory();
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(fs::canonical(*dir), fs::canonical(fs::path(QV_SOURCE_DIR) / "data"));
}

}  // namespace
}  // namespace quorvia
#endif
