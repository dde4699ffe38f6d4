// The file association: the Exec line's quoting, the files written for the user only when
// they changed, and a place that cannot be written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/desktop/desktop_entry.h"
#include "app/desktop/desktop_integration.h"
#include "app/playlist_editor/file_browser.h"
#include "module/format_table.h"
#include "tests/test_support.h"

#if QV_HAVE_PLATFORM
#include "platform/run_program.h"
#endif

namespace quorvia {
namespace {

namespace fs = std::filesystem;

// Checks how a program path becomes the desktop entry, icons and MIME package below the user's
// data directory. The text comes first: the path is quoted for the Exec line, and desktopFiles
// gives relative paths with their bytes. installDesktopFiles then writes what differs from the
// disk and hands the refresh commands to a runner, here a lambda, so the tests see the commands
// without running them. Installs go to a temporary directory. The environment test changes the
// process's own variables and puts them back.
TEST(DesktopEntry, ExecQuotingOfNastyProgramPaths) {
    struct Case {
        std::string path;
        std::optional<std::string> exec;  // as written in the file
    };
    // Two layers of escaping stack up. Inside the quotes a backslash goes before a double quote,
    // backtick, dollar sign or backslash, and the entry's string format then doubles that
    // backslash. One quote thus gets two backslashes before it, and one backslash becomes four. A
    // percent sign is doubled because %f and %u are field codes. Newline and tab need just the
    // string layer. Invalid UTF-8, other control characters such as 0x07, and relative or empty
    // paths give no value.
    const std::vector<Case> cases = {
        {"/usr/bin/quorvia", R"("/usr/bin/quorvia")"},
        {"/opt/my apps/quorvia", R"("/opt/my apps/quorvia")"},
        {R"(/a"b/q)", R"("/a\\"b/q")"},
        {"/a`b/q", R"("/a\\`b/q")"},
        {"/a$HOME/q", R"("/a\\$HOME/q")"},
        {R"(/a\b/q)", R"("/a\\\\b/q")"},
        {"/a%f %u/q", R"("/a%%f %%u/q")"},
        {"/a;rm -rf ~;'x'|&<>*?#()/q", R"("/a;rm -rf ~;'x'|&<>*?#()/q")"},
        {"/a\nb\tc/q", R"("/a\nb\tc/q")"},
        {"/m\xc3\xbasica/q", "\"/m\xc3\xbasica/q\""},
        {"/bad\xff/q", std::nullopt},
        {"/bell\x07/q", std::nullopt},
        {"relative/q", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(quoteExecProgram(c.path), c.exec) << c.path;

    // Just the program word of the Exec line is replaced: the %f after it and the lines around it
    // stay. Without an Exec line there is nothing to replace, so the result is nullopt.
    auto entry = desktopEntryForProgram("[Desktop Entry]\nName=Q\nExec=quorvia %f\nIcon=q\n", "/x y/q");
    EXPECT_EQ(entry, "[Desktop Entry]\nName=Q\nExec=\"/x y/q\" %f\nIcon=q\n");
    EXPECT_EQ(desktopEntryForProgram("[Desktop Entry]\nName=Q\n", "/q"), std::nullopt);
}

std::string entryText(const std::string& programPath) {
    for (const DesktopFile& f : desktopFiles(programPath))
        if (f.relativePath == "applications/org.quorvia.Quorvia.desktop") return {f.bytes.begin(), f.bytes.end()};
    // An entry that is not among the generated files gives an empty string, which makes the
    // searches in the callers fail.
    return {};
}

// The entry for a program in a nasty place is still a valid entry.
TEST(DesktopEntry, GeneratedEntriesPassTheValidator) {
#if QV_HAVE_PLATFORM
    // A program that cannot be started gives -1, so this also detects a missing validator.
    if (runProgram({"desktop-file-validate", "--help"}) != 0) GTEST_SKIP() << "desktop-file-validate missing";
    test::TempDir dir;
    for (const std::string program : {"/usr/bin/quorvia", "/opt/a b/\"$`\\%q", "/m\xc3\xbasica/q;x"}) {
        fs::path file = dir.path() / "quorvia.desktop";
        // The stream is a temporary, so it is closed and flushed at the end of this statement,
        // before the validator reads the file.
        std::ofstream(file, std::ios::binary) << entryText(program);
        EXPECT_EQ(runProgram({"desktop-file-validate", file.string()}), 0) << program;
    }
#else
    GTEST_SKIP() << "no platform layer";
#endif
}

// The entry names every module extension's type: each extension the browser shows has a
// glob in our MIME package or is one the shared database knows.
TEST(DesktopEntry, EveryModuleExtensionHasATypeTheEntryOpens) {
    std::string entry = entryText("/usr/bin/quorvia");
    std::string mime;
    for (const DesktopFile& f : desktopFiles("/usr/bin/quorvia"))
        if (f.relativePath == "mime/packages/quorvia.xml") mime.assign(f.bytes.begin(), f.bytes.end());
    // The playlist type has no row in the format table, so it is added by hand. It is also the one
    // extension that must not count as a module.
    std::vector<std::pair<std::string, std::string>> types = {{"qvl", "application/x-quorvia-playlist"}};
    for (const FormatRow& row : formatTable()) types.emplace_back(row.extension, row.mimeType);
    for (const auto& [ext, type] : types) {
        SCOPED_TRACE(ext);
        EXPECT_EQ(isModuleFileName("a." + ext), ext != "qvl");
        EXPECT_EQ(isModuleFileName(ext + ".title"), ext != "qvl") << "named the Amiga way";
        // The semicolon ends a type in the entry's list. Searching with it stops a type from
        // matching as the start of a longer one.
        EXPECT_NE(entry.find(type + ";"), std::string::npos);
        // The shared MIME database has types for these; the others are ours.
        bool shared = type == "audio/x-mod" || type == "audio/x-xm" || type == "audio/x-s3m" ||
                      type == "audio/x-stm" || type == "audio/x-it";
        if (!shared) {
            EXPECT_NE(mime.find("<mime-type type=\"" + type + "\">"), std::string::npos);
            EXPECT_NE(mime.find("<glob pattern=\"*." + ext + "\"/>"), std::string::npos);
        }
    }
    // Globs in a MIME package ignore case unless marked case-sensitive, so SONG.MOD matches *.mod
    // as long as this attribute stays out.
    EXPECT_EQ(mime.find("case-sensitive"), std::string::npos);
}

TEST(DesktopIntegration, WritesOnlyWhatChangedAndRefreshesTheDatabases) {
    test::TempDir dir;
    std::vector<std::vector<std::string>> ran;
    auto runner = [&](const std::vector<std::string>& argv) { ran.push_back(argv); };

    DesktopInstallResult first = installDesktopFiles(dir.path(), "/opt/q uo/quorvia", runner);
    EXPECT_EQ(first.written, 4);
    EXPECT_EQ(first.failed, 0);
    // One command for each database, however many files were written below it, with the MIME
    // database first. The icons cause no command.
    EXPECT_EQ(ran, (std::vector<std::vector<std::string>>{
                       {"update-mime-database", (dir.path() / "mime").string()},
                       {"update-desktop-database", (dir.path() / "applications").string()}}));
    std::ifstream in(dir.path() / "applications" / "org.quorvia.Quorvia.desktop");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("Exec=\"/opt/q uo/quorvia\" %f\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.path() / "icons/hicolor/256x256/apps/quorvia.png"));
    EXPECT_TRUE(fs::exists(dir.path() / "mime/packages/quorvia.xml"));

    ran.clear();
    // The count alone would not show a rewrite with the same bytes, so the modification time is
    // compared too.
    auto mtime = fs::last_write_time(dir.path() / "mime/packages/quorvia.xml");
    EXPECT_EQ(installDesktopFiles(dir.path(), "/opt/q uo/quorvia", runner).written, 0);
    EXPECT_TRUE(ran.empty());
    EXPECT_EQ(fs::last_write_time(dir.path() / "mime/packages/quorvia.xml"), mtime);

    // The program moved: only the entry is new.
    EXPECT_EQ(installDesktopFiles(dir.path(), "/usr/bin/quorvia", runner).written, 1);
    // The entry alone contains the program path, so the MIME database has no reason to be
    // refreshed.
    EXPECT_EQ(ran, (std::vector<std::vector<std::string>>{
                       {"update-desktop-database", (dir.path() / "applications").string()}}));
}

// The entry earlier versions wrote as quorvia.desktop goes once the new one is there (the
// program would show twice); a file of the user's own under that name stays.
TEST(DesktopIntegration, TheEntryUnderItsOldNameIsRemoved) {
    test::TempDir dir;
    const fs::path oldEntry = dir.path() / "applications" / "quorvia.desktop";
    fs::create_directories(oldEntry.parent_path());
    std::vector<std::vector<std::string>> ran;
    auto runner = [&](const std::vector<std::string>& argv) { ran.push_back(argv); };

    const std::string ownEntry = "[Desktop Entry]\nType=Application\nName=My Quorvia\nExec=quorvia --x %f\n";
    // This entry has the old file name but its own name and arguments, which mark it as the
    // user's.
    std::ofstream(oldEntry, std::ios::binary) << ownEntry;
    installDesktopFiles(dir.path(), "/usr/bin/quorvia", runner);
    std::ifstream in(oldEntry);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), ownEntry);

    std::string oldText = entryText("/usr/bin/quorvia");
    // Imitates an older entry by taking out one line; 23 is the length of that line with its
    // newline. If the generated entry lacked the line, find would give npos and replace would
    // throw.
    oldText.replace(oldText.find("StartupWMClass=Quorvia\n"), 23, "");
    std::ofstream(oldEntry, std::ios::binary) << oldText;
    ran.clear();
    // The first install already wrote the current files, so nothing is written now. Removing the
    // old entry still changes the applications directory, which is why its database is refreshed
    // below.
    EXPECT_EQ(installDesktopFiles(dir.path(), "/usr/bin/quorvia", runner).written, 0);
    EXPECT_FALSE(fs::exists(oldEntry));
    EXPECT_TRUE(fs::exists(dir.path() / "applications" / "org.quorvia.Quorvia.desktop"));
    EXPECT_EQ(ran, (std::vector<std::vector<std::string>>{
                       {"update-desktop-database", (dir.path() / "applications").string()}}));
}

TEST(DesktopIntegration, APlaceThatCannotBeWrittenIsLeftAlone) {
    test::TempDir dir;
    // A file where a directory should be: not writable even for root.
    std::ofstream(dir.path() / "mime") << "x";
    std::ofstream(dir.path() / "icons") << "x";
    int runs = 0;
    DesktopInstallResult r = installDesktopFiles(dir.path(), "/usr/bin/quorvia", [&](const auto&) { ++runs; });
    // The applications directory can still be created, so one file gets through. The three that
    // belong below mime or icons fail without stopping it.
    EXPECT_EQ(r.written, 1);
    EXPECT_EQ(r.failed, 3);
    EXPECT_EQ(runs, 1);  // the desktop database only

    // Here the base directory itself lies below a plain file, so no directory can be made. With
    // nothing written, the runner is not called and the count stays at 1.
    DesktopInstallResult none = installDesktopFiles(dir.path() / "mime" / "below", "/usr/bin/quorvia", [&](const auto&) { ++runs; });
    EXPECT_EQ(none.written, 0);
    EXPECT_EQ(none.failed, 4);
    EXPECT_EQ(runs, 1);
}

TEST(DesktopIntegration, UserDataHomeFromTheEnvironment) {
    const char* savedData = std::getenv("XDG_DATA_HOME");
    const char* savedHome = std::getenv("HOME");
    // Copied at once, because setenv and unsetenv may invalidate what getenv returned. Afterwards
    // the old pointers serve just to tell whether the variable was set.
    std::string data = savedData ? savedData : "", home = savedHome ? savedHome : "";
    setenv("XDG_DATA_HOME", "/x/data", 1);
    setenv("HOME", "/h", 1);
    EXPECT_EQ(userDataHome(), fs::path("/x/data"));
    // The XDG rules make a relative path invalid, so it is ignored as if the variable were unset.
    setenv("XDG_DATA_HOME", "relative", 1);
    EXPECT_EQ(userDataHome(), fs::path("/h/.local/share"));
    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(userDataHome(), fs::path("/h/.local/share"));
    unsetenv("HOME");
    EXPECT_EQ(userDataHome(), std::nullopt);
    // A variable that was unset is unset again, not left as an empty string, which would be a
    // different state for later tests.
    savedData ? setenv("XDG_DATA_HOME", data.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    savedHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
}

#if QV_HAVE_PLATFORM
// Arguments reach the program as they stand: nothing in them is read by a shell.
TEST(RunProgram, PassesArgumentsVerbatimWithoutAShell) {
    const std::string nasty = "a b;$(touch /tmp/qv-pwned)`x`|&'\"";
    // The test program compares its second and fourth arguments and exits with 0 if they are
    // equal. Splitting or expanding the string would change the argument count or run the touch
    // command, whose file is looked for below.
    EXPECT_EQ(runProgram({"test", nasty, "=", nasty}), 0);
    // An exit status of 1 comes back unchanged, while -1 means that nothing was started, as with
    // an unknown program or an empty argument list.
    EXPECT_EQ(runProgram({"test", nasty, "=", "a"}), 1);
    EXPECT_EQ(runProgram({"no-such-program-quorvia"}), -1);
    EXPECT_EQ(runProgram({}), -1);
    EXPECT_FALSE(fs::exists("/tmp/qv-pwned"));
    EXPECT_TRUE(fs::path(currentProgramPath()).is_absolute());
}
#endif

}  // namespace
}  // namespace quorvia
