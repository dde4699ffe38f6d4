/*
 * Pins down how a song file is matched to a format and how the formats are presented to the user.
 * Detection is tried on raw bytes built in memory and on files written to disk, and yields a row
 * carrying a name and a loader, or null. The remaining tests check what is listed per extension:
 * the extension test, the file chooser's filters and the name list, which the command line help
 * has to repeat.
 */
#include "module/format_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "module/format_detect.h"
#include "module/loaders/loaders.h"
#include "tests/mod_fixture.h"
#include "tests/test_support.h"

namespace quorvia {
namespace {

// Which row takes a file: the first whose signature the bytes carry, so a MOD tag beats
// "SCRM" and "DMDL" beats "SCRM"; a file shorter than a signature's place reads as zeros there.
TEST(FormatDetect, SignaturesInTableOrder) {
    using Load = LoadResult (*)(Module&, std::span<const uint8_t>);
    struct Case {
        std::vector<std::pair<size_t, std::string>> marks;
        size_t size;
        const char* name;  // null: not a song
        Load load;
    };
    const Case cases[] = {
        {{{0, "Extended Module:"}}, kSignatureBytes, "XM", loadXm},
        {{{0, "Extended Module:"}}, 16, "XM", loadXm},
        {{{0, "IMPM"}, {1080, "M.K."}}, kSignatureBytes, "IT", loadIt},
        {{{0, "IMPM"}}, 4, "IT", loadIt},
        {{{1080, "M.K."}}, kSignatureBytes, "MOD", loadMod},
        {{{1080, "M.K."}}, 1084, "MOD", loadMod},
        {{{1080, "M.K."}}, 1083, nullptr, nullptr},
        {{{44, "SCRM"}, {1080, "8CHN"}}, kSignatureBytes, "MOD", loadMod},
        {{{0, "DMDL"}, {44, "SCRM"}}, kSignatureBytes, "MDL", loadMdl},
        {{{44, "SCRM"}}, kSignatureBytes, "S3M", loadS3m},
        {{{0, "ASYLUM Music Format"}}, kSignatureBytes, "AMF", loadAmf},
        {{{0, std::string("DSM\x10", 4)}}, kSignatureBytes, "DSM", loadDsm},
        {{{0, std::string("PSM\xFE", 4)}}, kSignatureBytes, "PSM", loadPsmOld},
        {{{0, "PSM "}}, kSignatureBytes, "PSM", loadPsmNew},
        {{{20, "!Scream!"}}, kSignatureBytes, "STM", loadStm},
        {{{0, std::string("MTM\x10", 4)}}, kSignatureBytes, "MTM", loadMtm},
        {{{44, "PTMF"}}, kSignatureBytes, "PTM", loadPtm},
        {{}, kSignatureBytes, nullptr, nullptr},
        {{}, 0, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // The buffer starts at full size so that a mark can be written even where the case then
        // cuts it off. With size 1083, "M.K." goes to bytes 1080 to 1083 and the cut drops its
        // last letter, so no row may match; 1084 keeps the whole tag.
        std::vector<uint8_t> bytes(std::max<size_t>(c.size, kSignatureBytes), 0);
        for (const auto& [offset, text] : c.marks) std::copy(text.begin(), text.end(), bytes.begin() + static_cast<long>(offset));
        bytes.resize(c.size);
        const FormatRow* row = detectFormat(bytes);
        SCOPED_TRACE(c.name ? c.name : "none");
        SCOPED_TRACE(c.size);
        // A null row is a valid argument to formatName, which answers "unknown"; there is no
        // loader to compare, so the case ends here.
        if (c.name == nullptr) {
            EXPECT_EQ(row, nullptr);
            EXPECT_STREQ(formatName(row), "unknown");
            continue;
        }
        // ASSERT rather than EXPECT, because row is dereferenced below.
        ASSERT_NE(row, nullptr);
        EXPECT_STREQ(formatName(row), c.name);
        // The name alone cannot tell the two PSM rows apart; only the loader shows which one
        // matched.
        EXPECT_EQ(row->load, c.load);
    }
}

TEST(FormatDetect, ContentNotExtensionDecides) {
    test::TempFile f(test::buildMod(test::ModFixture{}), "really-a-mod.xm");
    EXPECT_STREQ(formatName(detectFormat(f.path())), "MOD");
    test::TempFile g(test::Bytes().str("Extended Module: ").zeros(40), "song.mod");
    EXPECT_STREQ(formatName(detectFormat(g.path())), "XM");
    // A directory and a missing file both give null, the same answer as unrecognised content.
    EXPECT_EQ(detectFormat(g.path().parent_path()), nullptr);
    EXPECT_EQ(detectFormat(g.path().parent_path() / "missing.mod"), nullptr);
}

TEST(FormatTable, ModuleExtensionsInAnyLetterCase) {
    struct Case {
        const char* path;
        bool module;
    };
    // Only what follows the last dot of the file name counts: a dot in a directory name does not,
    // nor does one that begins the name, as in ".mod".
    const Case cases[] = {
        {"song.mod", true},     {"SONG.MOD", true},  {"a/b.Xm", true},   {"x.psm", true},
        {"dir.s3m/readme", false}, {"song.mod.txt", false}, {"mod", false}, {".mod", false},
        {"song.", false},       {"song.IT", true},   {"song.qvl", false},
    };
    for (const Case& c : cases) EXPECT_EQ(hasModuleExtension(c.path), c.module) << c.path;
    EXPECT_EQ(moduleExtensions(),
              (std::vector<std::string>{"amf", "dsm", "it", "mdl", "mod", "mtm", "psm", "ptm",
                                        "s3m", "stm", "xm"}));
}

TEST(FormatTable, ChooserFiltersNameEachExtensionOnceInAlphabeticalOrder) {
    std::vector<FileFilter> filters = moduleFileFilters();
    std::vector<std::string> names;
    for (const FileFilter& f : filters) names.push_back(f.name);
    // The order follows the extension, not the description, so "Impulse Tracker (.it)" comes
    // before "Digitracker 3 Modules (.mdl)".
    EXPECT_EQ(names, (std::vector<std::string>{
                         "All Known Modules", "Asylum Music Format (.amf)",
                         "DSIK Modules (.dsm)", "Impulse Tracker (.it)",
                         "Digitracker 3 Modules (.mdl)",
                         "Protracker Modules (.mod)", "Multitracker Modules (.mtm)",
                         "MASI Modules (.psm)", "Polytracker Modules (.ptm)",
                         "Screamtracker 3 Modules (.s3m)", "Screamtracker 2 Modules (.stm)",
                         "Fasttracker II Modules (.xm)"}));
    EXPECT_EQ(filters[0].patterns.size(), 11u);
    // Index 7 is the PSM entry in the order above; two loaders share the extension, yet the
    // pattern appears once.
    EXPECT_EQ(filters[7].patterns, (std::vector<std::string>{"*.psm"}));
}

TEST(FormatTable, TheNameListHasEveryFormatOnceForTheHelpTexts) {
    EXPECT_EQ(formatNameList(), "AMF, DSM, IT, MDL, MOD, MTM, PSM, PTM, S3M, STM, XM");
#ifdef QV_CLI_PATH
    // The help must hold the list as one unbroken string, so wrapping it over two lines would fail
    // here.
    const test::CliResult help = test::runCli("--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find(formatNameList()), std::string::npos) << help.out;
#endif
}

}  // namespace
}  // namespace quorvia
