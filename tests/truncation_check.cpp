#include "tests/truncation_check.h"

#include <gtest/gtest.h>

#include "module/module.h"
#include "tests/test_support.h"

namespace quorvia::test {

size_t expectEveryPrefixLoadsSafely(const std::vector<uint8_t>& full, LoaderFunction load, size_t step) {
    TempFile file(full);
    Module module;
    size_t loaded = 0;
    for (size_t n = full.size(); n-- > 0;) {
        if (n % step != 0) continue;
        std::filesystem::resize_file(file.path(), n);
        ErrorCode e = load(module, file.path());
        if (e == kOk) {
            ++loaded;
            EXPECT_EQ(validateModule(module), "") << "cut at " << n;
        } else {
            EXPECT_EQ(e, kErrLoaderFailed) << "cut at " << n;
            EXPECT_EQ(module.isLoaded(), 0) << "cut at " << n;
        }
    }
    return loaded;
}

}  // namespace quorvia::test
