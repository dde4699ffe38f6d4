// quorvia-cli snapshot: the main picture after playing a song silently, as a BMP.
#include <gtest/gtest.h>

#include <cstdio>
#include <sys/wait.h>

#include "tests/mod_fixture.h"
#include "module/byte_reader.h"
#include "tests/test_support.h"

#ifdef QV_CLI_PATH
namespace quorvia {
namespace {

// Runs the command line program's snapshot command as a separate process and checks the BMP it
// writes. One test builds a small module in memory and another uses the bundled demo song; both
// require exit status 0 before reading the picture, then check its size and compare a hash of
// everything after the headers with a stored value. The last test checks that bad arguments and
// files give a failing status. Only the exit status is kept from each run.
int runCli(const std::string& args) { return test::runCli(args).status; }

// Two channels: a looped square lead every fourth row and a looped saw bass every eighth.
std::vector<uint8_t> demoSong() {
    test::ModFixture desc;
    desc.title = "Snapshot demo";
    desc.songLength = 2;
    desc.orders = {0, 0};
    std::vector<int8_t> square(64), saw(128);
    for (size_t i = 0; i < square.size(); ++i) square[i] = i < 32 ? 90 : -90;
    // Rises in steps of 2 from -128 at i = 0 to 126 at i = 127, so the cast to int8_t never
    // overflows.
    for (size_t i = 0; i < saw.size(); ++i) saw[i] = static_cast<int8_t>(static_cast<int>(i * 2) - 128);
    desc.samples = {{"square", 32, 0, 48, 0, 32, square}, {"saw", 64, 0, 64, 0, 64, saw}};
    std::vector<test::ModNote> pattern(64 * 4);
    // Rows are multiples of 4, so row % 12 gives only 0, 4 and 8: the lead cycles through notes
    // 49, 53 and 57.
    for (unsigned row = 0; row < 64; row += 4) pattern[row * 4 + 0] = {test::modPeriodOfNote(49 + row % 12), 1, 0, 0};
    for (unsigned row = 0; row < 64; row += 8) pattern[row * 4 + 1] = {test::modPeriodOfNote(25 + row % 5), 2, 0, 0};
    desc.patterns = {pattern};
    return test::buildMod(desc);
}

// Hashes from offset `from` to the end, wrapping modulo 2^64. The stored hashes in the tests
// depend on these exact constants.
uint64_t fnv1a(const std::vector<uint8_t>& bytes, size_t from) {
    uint64_t h = 1469598103934665603ull;
    for (size_t i = from; i < bytes.size(); ++i) h = (h ^ bytes[i]) * 1099511628211ull;
    return h;
}

TEST(MainDisplaySnapshot, GoldenPictureOfTheDemoSong) {
    test::TempFile song(demoSong(), "demo.mod");
    const std::string picture = (song.dir() / "picture.bmp").string();
    ASSERT_EQ(runCli("snapshot " + song.path().string() + " --rules classic --interpolation none --seconds 1.5 --visual 2 --info-page 1 -o " + picture), 0);
    const std::vector<uint8_t> bmp = test::readFileBytes(picture);
    // File header, info header, 256 palette entries of 4 bytes, then one byte per pixel: 58678
    // bytes. Rows of 240 bytes are already a multiple of 4, so BMP adds no padding. Stopping here
    // on a mismatch also protects the fixed-offset reads below.
    ASSERT_EQ(bmp.size(), 14u + 40 + 1024 + 240 * 240);
    EXPECT_EQ(readLE32(bmp.data() + 18), 240u);
    EXPECT_EQ(readLE32(bmp.data() + 22), 240u);
    EXPECT_EQ(bmp[28], 8);
    // The copy is saved before the hash is compared, so a picture that fails the comparison can
    // still be looked at.
    if (const char* dir = std::getenv("QV_PICTURE_DIR")) {
        std::FILE* out = std::fopen((std::string(dir) + "/snapshot-demo.bmp").c_str(), "wb");
        if (out) {
            std::fwrite(bmp.data(), 1, bmp.size(), out);
            std::fclose(out);
        }
    }
    // Palette and pixels: the bars of the sound heard at 1.5 s and the remaining time.
    EXPECT_EQ(fnv1a(bmp, 54), 0xfbefcad57a12f5b4ull) << std::hex << fnv1a(bmp, 54);
}

// The bundled demo song after ten seconds, with dots and the time on the status line. Regenerating
// data/demo.mod changes this picture.
TEST(MainDisplaySnapshot, GoldenPictureOfTheBundledDemoSong) {
    const std::string song = std::string(QV_SOURCE_DIR) + "/data/demo.mod";
    test::TempDir dir;
    const std::string picture = (dir.path() / "demo.bmp").string();
    ASSERT_EQ(runCli("snapshot " + song + " --rules classic --interpolation none --seconds 10 --visual 1 -o " + picture), 0);
    const std::vector<uint8_t> bmp = test::readFileBytes(picture);
    ASSERT_EQ(bmp.size(), 14u + 40 + 1024 + 240 * 240);
    if (const char* out = std::getenv("QV_PICTURE_DIR")) {
        std::FILE* f = std::fopen((std::string(out) + "/snapshot-bundled-demo.bmp").c_str(), "wb");
        if (f) {
            std::fwrite(bmp.data(), 1, bmp.size(), f);
            std::fclose(f);
        }
    }
    // Offset 54 skips both headers, so the hash covers palette and pixels; a mismatch prints the
    // new hash in hex.
    EXPECT_EQ(fnv1a(bmp, 54), 0x04e6d34b9ade2d08ull) << std::hex << fnv1a(bmp, 54);
}

TEST(MainDisplaySnapshot, RefusesBadArgumentsAndFiles) {
    test::TempFile song(demoSong(), "demo.mod");
    test::TempFile junk(std::vector<uint8_t>(100, 1), "junk.mod");
    const std::string out = (song.dir() / "x.bmp").string();
    // Argument errors need only a non-zero status, while unreadable songs and unwritable outputs
    // must give exactly 1.
    EXPECT_NE(runCli("snapshot " + song.path().string() + " --visual 3 -o " + out), 0);
    EXPECT_NE(runCli("snapshot " + song.path().string()), 0);  // no output named
    EXPECT_EQ(runCli("snapshot " + junk.path().string() + " -o " + out), 1);
    EXPECT_EQ(runCli("snapshot " + (song.dir() / "missing.mod").string() + " -o " + out), 1);
    EXPECT_EQ(runCli("snapshot " + song.path().string() + " -o " + (song.dir() / "no/such/dir.bmp").string()), 1);
}

}  // namespace
}  // namespace quorvia
#endif
