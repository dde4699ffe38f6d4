#include "tests/truncation_check.h"

#include <gtest/gtest.h>

#include "module/module.h"
#include "tests/test_support.h"

namespace quorvia::test {

namespace {

// Judges one load of a damaged file; true when it loaded.
bool judgeLoad(const Module& module, ErrorCode e, size_t cut) {
    if (e == kOk) {
        EXPECT_EQ(validateModule(module), "") << "cut at " << cut;
        return true;
    }
    EXPECT_EQ(e, kErrLoaderFailed) << "cut at " << cut;
    EXPECT_EQ(module.isLoaded(), 0) << "cut at " << cut;
    return false;
}

}  // namespace

size_t expectEveryPrefixLoadsSafely(const std::vector<uint8_t>& full, LoaderFunction load,
                                           size_t step) {
    Module module;
    size_t loaded = 0;
    for (size_t n = full.size(); n-- > 0;) {
        if (n % step != 0) continue;
        // A copy of exactly n bytes, so that a read past the cut is a read past the buffer
        // the address sanitizer sees.
        const std::vector<uint8_t> prefix(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(n));
        if (judgeLoad(module, load(module, prefix), n)) ++loaded;
    }
    return loaded;
}

std::unique_ptr<Module> expectBytesLoad(LoaderFunction load, const std::vector<uint8_t>& bytes,
                                        ErrorCode expect) {
    auto module = std::make_unique<Module>();
    const ErrorCode e = load(*module, bytes);
    EXPECT_EQ(e, expect);
    if (e == kOk) {
        EXPECT_MODULE_VALID(*module);
    } else {
        EXPECT_EQ(module->isLoaded(), 0);
    }
    return module;
}

}  // namespace quorvia::test
