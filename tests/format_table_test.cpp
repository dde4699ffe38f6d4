#include "module/format_table.h"

#include <gtest/gtest.h>

#include "module/format_detect.h"

namespace quorvia {
namespace {

TEST(FormatTable, EveryFormatNumberHasOneRowWithALoader) {
    for (int format = kFormatXm; format <= kFormatPtm; ++format) {
        const FormatRow* row = findFormatRow(format);
        ASSERT_NE(row, nullptr) << format;
        EXPECT_NE(row->load, nullptr);
        EXPECT_STREQ(formatName(format), row->name);
    }
    EXPECT_EQ(findFormatRow(kFormatUnknown), nullptr);
    EXPECT_STREQ(formatName(kFormatUnknown), "unknown");
    EXPECT_STREQ(formatName(99), "unknown");
}

TEST(FormatTable, ModuleExtensionsInAnyLetterCase) {
    struct Case {
        const char* path;
        bool module;
    };
    const Case cases[] = {
        {"song.mod", true},     {"SONG.MOD", true},  {"a/b.Xm", true},   {"x.psm", true},
        {"dir.s3m/readme", false}, {"song.mod.txt", false}, {"mod", false}, {".mod", false},
        {"song.", false},       {"song.it", false},  {"song.qvl", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hasModuleExtension(c.path), c.module) << c.path;
    EXPECT_EQ(moduleExtensions(),
              (std::vector<std::string>{"amf", "dsm", "mdl", "mod", "mtm", "psm", "ptm", "s3m",
                                        "stm", "xm"}));
}

TEST(FormatTable, ChooserFiltersNameEachExtensionOnceInAlphabeticalOrder) {
    std::vector<FileFilter> filters = moduleFileFilters();
    std::vector<std::string> names;
    for (const FileFilter& f : filters) names.push_back(f.name);
    EXPECT_EQ(names, (std::vector<std::string>{
                         "All Known Modules", "Asylum Music Format (.amf)",
                         "DSIK Modules (.dsm)", "Digitracker 3 Modules (.mdl)",
                         "Protracker Modules (.mod)", "Multitracker Modules (.mtm)",
                         "MASI Modules (.psm)", "Polytracker Modules (.ptm)",
                         "Screamtracker 3 Modules (.s3m)", "Screamtracker 2 Modules (.stm)",
                         "Fasttracker II Modules (.xm)"}));
    EXPECT_EQ(filters[0].patterns.size(), 10u);
    EXPECT_EQ(filters[6].patterns, (std::vector<std::string>{"*.psm"}));
}

}  // namespace
}  // namespace quorvia
