// Shared helpers for the tests: a byte builder for fixture files, temporary files, the
// real-song folders, and the registry of fuzz seeds made from fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "module/module.h"

namespace quorvia::test {

// Builds a file image byte by byte.
class Bytes {
public:
    Bytes& u8(unsigned v) { b_.push_back(static_cast<uint8_t>(v)); return *this; }
    Bytes& le16(unsigned v) { u8(v & 0xFF); return u8((v >> 8) & 0xFF); }
    Bytes& le32(uint32_t v) { le16(v & 0xFFFF); return le16(v >> 16); }
    Bytes& be16(unsigned v) { u8((v >> 8) & 0xFF); return u8(v & 0xFF); }
    Bytes& be32(uint32_t v) { be16(v >> 16); return be16(v & 0xFFFF); }
    // Text padded with zeros (or cut) to exactly `length` bytes; length 0 = as it stands.
    Bytes& str(const std::string& text, size_t length = 0) {
        size_t n = length ? length : text.size();
        for (size_t i = 0; i < n; ++i) u8(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
        return *this;
    }
    Bytes& zeros(size_t n) { b_.insert(b_.end(), n, 0); return *this; }
    Bytes& fill(size_t n, uint8_t v) { b_.insert(b_.end(), n, v); return *this; }
    Bytes& bytes(const std::vector<uint8_t>& v) { b_.insert(b_.end(), v.begin(), v.end()); return *this; }
    // Pads with zeros up to an absolute offset (no-op when already there or beyond).
    Bytes& padTo(size_t offset) { if (b_.size() < offset) b_.resize(offset, 0); return *this; }
    // Overwrites bytes at an offset (growing the image when needed).
    Bytes& put(size_t offset, const std::vector<uint8_t>& v) {
        if (b_.size() < offset + v.size()) b_.resize(offset + v.size(), 0);
        std::copy(v.begin(), v.end(), b_.begin() + static_cast<long>(offset));
        return *this;
    }
    Bytes& putLe16(size_t offset, unsigned v) { return put(offset, {uint8_t(v & 0xFF), uint8_t(v >> 8)}); }
    Bytes& putLe32(size_t offset, uint32_t v) {
        return put(offset, {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
    }
    size_t size() const { return b_.size(); }
    const std::vector<uint8_t>& vec() const { return b_; }
    std::vector<uint8_t>& vec() { return b_; }
    operator const std::vector<uint8_t>&() const { return b_; }

private:
    std::vector<uint8_t> b_;
};

// A file in a fresh temporary directory, removed with the object.
class TempFile {
public:
    explicit TempFile(const std::vector<uint8_t>& content, const std::string& name = "song.bin");
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile();
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
    std::filesystem::path path_;
};

// A fresh temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir();
    const std::filesystem::path& path() const { return dir_; }

private:
    std::filesystem::path dir_;
};

std::vector<uint8_t> readFileBytes(const std::filesystem::path& path);

// A real song of ../shared/testdata (relative to the source tree), if that folder exists.
std::optional<std::filesystem::path> testdataFile(const std::string& relative);
// The real-world corpus fetched into the build tree by tools/fetch-corpus.sh.
std::optional<std::filesystem::path> corpusDir();
// Every corpus file whose format (by content) is in `formats`.
std::vector<std::filesystem::path> corpusFiles(const std::vector<std::string>& formats);

#define QV_TESTDATA_OR_SKIP(var, rel)                                                  \
    auto var##_opt = ::quorvia::test::testdataFile(rel);                               \
    if (!var##_opt) GTEST_SKIP() << "real test song " << (rel) << " not present";      \
    const std::filesystem::path var = *var##_opt

// Runs quorvia-cli with the given arguments (shell words, with an optional environment
// prefix such as "SDL_AUDIODRIVER=dummy") and returns its exit status and standard output;
// standard error is discarded. Status -1 when it did not exit normally.
struct CliResult {
    int status = -1;
    std::string out;
};
CliResult runCli(const std::string& args, const std::string& environment = "");


// Asserts the invariants the replay engine relies on.
#define EXPECT_MODULE_VALID(m) EXPECT_EQ(::quorvia::validateModule(m), "")

// Fixture files that also seed the fuzzers. Register them at namespace scope with
// QV_FUZZ_SEED("fuzz-target-dir/seed-name") { return bytes; } in the test file that builds
// them; "module/..." seeds the loadModule fuzzer.
struct FuzzSeedRegistrar {
    FuzzSeedRegistrar(const char* name, std::function<std::vector<uint8_t>()> make);
};
const std::vector<std::pair<std::string, std::function<std::vector<uint8_t>()>>>& fuzzSeeds();

#define QV_FUZZ_SEED_CONCAT2(a, b) a##b
#define QV_FUZZ_SEED_CONCAT(a, b) QV_FUZZ_SEED_CONCAT2(a, b)
#define QV_FUZZ_SEED(name)                                                               \
    static std::vector<uint8_t> QV_FUZZ_SEED_CONCAT(qvSeed_, __LINE__)();                \
    static ::quorvia::test::FuzzSeedRegistrar QV_FUZZ_SEED_CONCAT(qvSeedReg_, __LINE__)( \
        name, QV_FUZZ_SEED_CONCAT(qvSeed_, __LINE__));                                   \
    static std::vector<uint8_t> QV_FUZZ_SEED_CONCAT(qvSeed_, __LINE__)()

}  // namespace quorvia::test
