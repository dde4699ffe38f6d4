/*
 * Feeds damaged bytes to a loader function and checks the outcome with gtest expectations. One
 * helper cuts a file shorter and shorter, one runs a list of broken files with known messages, and
 * one loads a single buffer and hands the module back. The cutting helper passes each result to
 * judgeLoad for the rules common to every load, then uses the returned flag to decide whether that
 * cut was meant to load.
 */
#include "tests/truncation_check.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "module/module.h"
#include "tests/test_support.h"

namespace quorvia::test {

namespace {

// Judges one load of a damaged file; true when it loaded.
bool judgeLoad(const Module& module, const LoadResult& e, size_t cut) {
    if (e.ok()) {
        EXPECT_EQ(validateModule(module), "") << "cut at " << cut;
        return true;
    }
    EXPECT_EQ(e.code, kErrLoaderFailed) << "cut at " << cut;
    EXPECT_FALSE(e.reason.empty()) << "cut at " << cut;
    EXPECT_EQ(module.isLoaded(), 0) << "cut at " << cut;
    return false;
}


}  // namespace

std::vector<uint8_t> prefixOf(const std::vector<uint8_t>& full, size_t n) {
    return {full.begin(), full.begin() + static_cast<std::ptrdiff_t>(std::min(n, full.size()))};
}

void expectEveryPrefixFallsOnItsSide(const std::vector<uint8_t>& full, LoaderFunction load,
                                     const std::vector<SampleBytes>& sampleData, size_t step, size_t wholeFrom) {
    // One module serves all cuts, longest first, so a refused load may follow a successful one and
    // must still leave the module unloaded.
    Module module;
    for (size_t n = full.size(); n-- > 0;) {
        // Cuts are multiples of step counted from 0, not from the end: 10 bytes with a step of 4
        // give 8, 4 and 0. A step of 0 would divide by zero.
        if (n % step != 0) continue;
        bool inSamples = false;
        for (const SampleBytes& r : sampleData) inSamples = inSamples || (n >= r.begin && n < r.end);
        const LoadResult result = load(module, prefixOf(full, n));
        const bool loaded = judgeLoad(module, result, n);
        // This test comes first, so a cut at or past wholeFrom needs no warning even if a sample
        // range covers it.
        if (n >= wholeFrom) {
            EXPECT_TRUE(loaded) << "cut at " << n << " behind all data is refused: " << result.reason;
        } else if (inSamples) {
            EXPECT_TRUE(loaded) << "cut at " << n << " inside sample data is refused: " << result.reason;
            EXPECT_FALSE(module.loadWarnings.empty()) << "cut at " << n << " loads without a warning";
        } else {
            EXPECT_FALSE(loaded) << "cut at " << n << " inside the structure loads";
        }
    }
}

void expectDamagedFilesSayWhy(LoaderFunction load, const std::vector<DamagedFile>& files) {
    for (const DamagedFile& f : files) {
        SCOPED_TRACE(f.what);
        Module module;
        const LoadResult result = load(module, f.bytes);
        if (f.reason != nullptr) {
            EXPECT_EQ(result.code, kErrLoaderFailed);
            EXPECT_EQ(result.reason, f.reason);
            EXPECT_EQ(module.isLoaded(), 0);
            continue;
        }
        // ASSERT_EQ returns from the function on failure, so the files after this one are then not
        // checked.
        ASSERT_EQ(result.code, kOk) << result.reason;
        EXPECT_EQ(validateModule(module), "");
        if (f.warning != nullptr) {
            EXPECT_NE(std::find(module.loadWarnings.begin(), module.loadWarnings.end(), std::string(f.warning)),
                      module.loadWarnings.end())
                << "warnings: " << ::testing::PrintToString(module.loadWarnings);
        }
    }
}

std::unique_ptr<Module> expectBytesLoad(LoaderFunction load, const std::vector<uint8_t>& bytes,
                                        ErrorCode expect) {
    auto module = std::make_unique<Module>();
    const LoadResult e = load(*module, bytes);
    EXPECT_EQ(e.code, expect) << e.reason;
    if (e.ok()) {
        EXPECT_MODULE_VALID(*module);
    } else {
        EXPECT_EQ(module->isLoaded(), 0);
        EXPECT_FALSE(e.reason.empty());
    }
    return module;
}

}  // namespace quorvia::test
