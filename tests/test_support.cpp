/*
 * Gives tests their scratch files, finds real songs on disk, runs the command-line program and
 * collects fuzz seeds. Both temporary classes take a directory from one helper and delete its
 * whole tree in their destructors. Song lookups return an empty result when the data is absent, so
 * a test can skip instead of failing. Seeds are registered while static objects are constructed
 * and written out later by the test at the end.
 */
#include "tests/test_support.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>

#include "module/format_detect.h"

namespace quorvia::test {
namespace fs = std::filesystem;

namespace {
// The process id keeps test processes running side by side apart, and the counter separates
// directories within one: process 4711 gets quorvia-test-4711-0, then quorvia-test-4711-1.
fs::path makeTempDir() {
    static std::atomic<int> counter{0};
    fs::path base = fs::temp_directory_path();
    for (;;) {
        fs::path d = base / ("quorvia-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::error_code ec;
        // False also when the directory already exists, so a leftover is never reused and the next
        // number is tried.
        if (fs::create_directory(d, ec)) return d;
    }
}
}  // namespace

TempFile::TempFile(const std::vector<uint8_t>& content, const std::string& name)
    : dir_(makeTempDir()), path_(dir_ / name) {
    // The stream closes when the constructor ends, so the content is written out before a test
    // opens the path.
    std::ofstream out(path_, std::ios::binary);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
}

TempFile::~TempFile() {
    // Reporting through ec keeps a failed removal from throwing, which would end the program from
    // a destructor.
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

TempDir::TempDir() : dir_(makeTempDir()) {}
TempDir::~TempDir() {
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

std::vector<uint8_t> readFileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::optional<fs::path> testdataFile(const std::string& relative) {
    fs::path p = fs::path(QV_SOURCE_DIR) / ".." / "shared" / "testdata" / relative;
    // The variable replaces the default folder; a file missing there is not looked up in the
    // source tree.
    if (const char* env = std::getenv("QV_TESTDATA_DIR")) p = fs::path(env) / relative;
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) return p;
    return std::nullopt;
}

std::optional<fs::path> corpusDir() {
    fs::path p = fs::path(QV_BINARY_DIR) / "corpus" / "songs";
    if (const char* env = std::getenv("QV_CORPUS_DIR")) p = env;
    std::error_code ec;
    // An empty folder counts as no corpus.
    if (fs::is_directory(p, ec) && !fs::is_empty(p, ec)) return p;
    return std::nullopt;
}

std::vector<fs::path> corpusFiles(const std::vector<std::string>& formats) {
    std::vector<fs::path> out;
    auto dir = corpusDir();
    if (!dir) return out;
    for (const auto& e : fs::recursive_directory_iterator(*dir)) {
        if (!e.is_regular_file()) continue;
        const char* name = formatName(detectFormat(e.path()));
        for (const std::string& want : formats)
            if (name == want) out.push_back(e.path());
    }
    // Directory iteration has no fixed order; sorting makes runs repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

CliResult runCli(const std::string& args, const std::string& environment) {
    CliResult r;
#ifdef QV_CLI_PATH
    // The shell splits args into words and applies the environment prefix. Input from /dev/null
    // gives end of file at once instead of waiting on a terminal.
    std::string cmd = environment + " " + QV_CLI_PATH + " " + args + " 2>/dev/null </dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    std::array<char, 4096> buf;
    size_t n;
    while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) r.out.append(buf.data(), n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
#else
    (void)args;
    (void)environment;
#endif
    return r;
}

namespace {
auto& seedTable() {
    // Built on first use, so registrars in other source files can add seeds during static
    // initialisation, whatever order those files start in.
    static std::vector<std::pair<std::string, std::function<std::vector<uint8_t>()>>> t;
    return t;
}
}  // namespace

FuzzSeedRegistrar::FuzzSeedRegistrar(const char* name, std::function<std::vector<uint8_t>()> make) {
    seedTable().emplace_back(name, std::move(make));
}

const std::vector<std::pair<std::string, std::function<std::vector<uint8_t>()>>>& fuzzSeeds() {
    return seedTable();
}

// Writes every registered fixture into $QV_SEED_DIR (when set) for the fuzz smoke run.
TEST(FuzzSeeds, WriteSeedCorpus) {
    const char* dir = std::getenv("QV_SEED_DIR");
    if (!dir) GTEST_SKIP() << "QV_SEED_DIR not set";
    fs::create_directories(dir);
    for (const auto& [name, make] : fuzzSeeds()) {
        auto bytes = make();
        fs::path target = fs::path(dir) / name;  // "target/seed-name"
        fs::create_directories(target.parent_path());
        std::ofstream out(target, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    EXPECT_FALSE(fuzzSeeds().empty());
}

}  // namespace quorvia::test
