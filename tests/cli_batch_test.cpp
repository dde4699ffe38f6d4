// Whole folders through quorvia-cli: `render --dir` over songs of several formats, damaged
// and foreign files, equal names and existing outputs; Ctrl-C and write errors in the
// middle of a batch; `info` and `dump` over many songs. Also the naming of a batch's
// output files and the runner that hands jobs back in order.
#include <gtest/gtest.h>

#include <signal.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli/batch_runner.h"
#include "cli/output_names.h"
#include "tests/mod_fixture.h"
#include "tests/test_support.h"

extern char** environ;

namespace quorvia {
namespace {

namespace fs = std::filesystem;
using test::Bytes;

TEST(BatchNames, EqualNamesGetDistinctOnesInInputOrder) {
    struct Case {
        std::vector<std::string> songs;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {{"a/song.mod", "b/song.mod", "c/song.xm"}, {"song.wav", "song-2.wav", "song-3.wav"}},
        // A song named like a suffixed name keeps its own; the duplicate skips it.
        {{"a/song.mod", "b/song.mod", "song-2.s3m"}, {"song.wav", "song-3.wav", "song-2.wav"}},
        // Letter case does not make names distinct (case-insensitive file systems).
        {{"Song.MOD", "x/song.s3m"}, {"Song.wav", "song-2.wav"}},
        {{"one.mod", "two.mod"}, {"one.wav", "two.wav"}},
    };
    for (const auto& c : cases) {
        std::vector<fs::path> songs(c.songs.begin(), c.songs.end());
        EXPECT_EQ(cli::outputNames(songs, "wav"), c.names) << c.songs[0];
    }
    EXPECT_EQ(cli::outputNames({"x/a.mod", "y/a.mod"}, "flac"), (std::vector<std::string>{"a.flac", "a-2.flac"}));
}

TEST(BatchRunner, HandsJobsBackInOrderAndSkipsThemAfterAStop) {
    // Early jobs take longest, so later ones finish first.
    std::vector<int> results(12, 0);
    std::vector<size_t> order;
    cli::BatchRunner all(results.size(), 3);
    all.run(
        [&](size_t i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(12 - static_cast<int>(i)));
            results[i] = static_cast<int>(i) * 10;
        },
        [&](size_t i, const cli::BatchOutcome& outcome) {
            EXPECT_TRUE(outcome.ran);
            EXPECT_EQ(results[i], static_cast<int>(i) * 10);
            order.push_back(i);
        });
    ASSERT_EQ(order.size(), results.size());
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);

    // Job 2 stops the batch and another throws: later jobs are handed back as skipped.
    std::atomic<int> started{0};
    std::vector<cli::BatchOutcome> outcomes;
    cli::BatchRunner stopping(40, 2);
    stopping.run(
        [&](size_t i) {
            ++started;
            if (i == 1) throw std::runtime_error("out of memory");
            if (i == 2) stopping.requestStop();
        },
        [&](size_t, const cli::BatchOutcome& outcome) { outcomes.push_back(outcome); });
    ASSERT_EQ(outcomes.size(), 40u);
    EXPECT_EQ(outcomes[1].exception, "out of memory");
    EXPECT_TRUE(outcomes[2].ran);
    EXPECT_LE(started.load(), 4);  // job 2 and at most one beside it
    EXPECT_FALSE(outcomes.back().ran);
}

#ifdef QV_CLI_PATH

// A short MOD song (speed 1, about 1.3 s) whose note makes it differ from the others.
std::vector<uint8_t> modSong(const std::string& title, unsigned period, unsigned speed = 1, unsigned orders = 1) {
    test::ModFixture desc;
    desc.title = title;
    desc.samples = {{"tone", 32, 0, 64, 0, 32, std::vector<int8_t>(64, 40)}};
    desc.patterns[0].resize(64 * 4);
    desc.patterns[0][0] = {period, 1, 0x0F, speed};
    desc.songLength = orders;
    desc.orders.assign(orders, 0);
    return test::buildMod(desc);
}

// A Scream Tracker 2 song: one pattern, one note of a square wave.
std::vector<uint8_t> stmSong() {
    Bytes b;
    b.str("stm song", 20).str("!Scream!").u8(0x1A).u8(2).u8(2).u8(21).u8(0x20).u8(1).u8(64).fill(13, 'X');
    b.str("square", 12).le16(0).le16(2192 / 16).le16(64).le16(0).le16(0xFFFF).u8(64).u8(0).le16(8363).zeros(6);
    b.zeros(30 * 32);
    b.u8(0).fill(127, 99);
    for (int cell = 0; cell < 256; ++cell) {
        if (cell == 0)
            b.u8(0x30).u8(1 << 3).u8(0x80).u8(0);  // C-3, instrument 1, volume 64
        else
            b.u8(0xFF).u8(0x01).u8(0x80).u8(0);  // empty
    }
    for (int i = 0; i < 64; ++i) b.u8(i < 32 ? 0x50 : 0xB0);
    return b.vec();
}

// A Scream Tracker 3 song: one pattern, one note of an unsigned square wave.
std::vector<uint8_t> s3mSong() {
    Bytes b;
    b.str("s3m song", 28).u8(0x1A).u8(16).zeros(2).le16(2).le16(1).le16(1);
    b.le16(0).le16(0x1320).le16(2).str("SCRM").u8(64).u8(3).u8(125).u8(0xB0).u8(0).u8(0).zeros(8).le16(0);
    b.u8(0).u8(8).fill(30, 255);
    b.u8(0).u8(255).le16(0x70 / 16).le16(0xC0 / 16);
    b.padTo(0x70);
    b.u8(1).str("square", 12).u8(0).le16(0x110 / 16).le32(64).le32(0).le32(0).u8(64).u8(0).u8(0).u8(0);
    b.le32(8363).zeros(12).str("square", 28).str("SCRS");
    b.padTo(0xC0);
    b.le16(2 + 4 + 63).u8(0x20).u8(0x40).u8(1).u8(0).fill(63, 0);
    b.padTo(0x110);
    for (int i = 0; i < 64; ++i) b.u8(i < 32 ? 0xD0 : 0x30);
    return b.vec();
}

void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                 static_cast<std::streamsize>(bytes.size()));
}

// quorvia-cli's exit status and standard error (standard output discarded).
struct CliRun {
    int status = -1;
    std::string err;
};
CliRun runCliErr(const std::string& args) {
    CliRun r;
    std::string cmd = std::string(QV_CLI_PATH) + " " + args + " 2>&1 >/dev/null </dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.err.append(buf, n);
    int st = pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// The file the single-song command writes for a song.
std::vector<uint8_t> singleRender(const fs::path& song, const fs::path& scratch, const std::string& ext = "wav") {
    fs::path out = scratch / ("reference." + ext);
    EXPECT_EQ(test::runCli("render " + song.string() + " -o " + out.string()).status, 0) << song;
    auto bytes = test::readFileBytes(out);
    fs::remove(out);
    return bytes;
}

std::vector<std::string> filesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A folder of songs of several formats, with a damaged song, a file that is no song and a
// song of the same name in a subfolder.
struct SongFolder {
    test::TempDir tmp;
    fs::path in = tmp.path() / "in";
    SongFolder() {
        writeFile(in / "a.mod", modSong("a", 428));
        writeFile(in / "b.STM", stmSong());
        writeFile(in / "c.s3m", s3mSong());
        writeFile(in / "damaged.mod", std::vector<uint8_t>(300, 7));
        writeFile(in / "notes.txt", std::vector<uint8_t>(5000, 'x'));
        writeFile(in / "sub" / "a.mod", modSong("other a", 214));
    }
};

TEST(CliBatch, RendersAFolderAsTheSingleSongCommandDoes) {
    SongFolder f;
    const fs::path flat = f.tmp.path() / "flat", deep = f.tmp.path() / "deep";

    CliRun top = runCliErr("render " + f.in.string() + " -d " + flat.string() + " -j 2");
    EXPECT_EQ(top.status, 1) << top.err;  // the damaged song
    EXPECT_EQ(filesIn(flat), (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
    EXPECT_NE(top.err.find("Rendered 3 of 4 songs"), std::string::npos) << top.err;
    EXPECT_NE(top.err.find("Failed 1: " + (f.in / "damaged.mod").string()), std::string::npos) << top.err;
    EXPECT_EQ(top.err.find("notes.txt"), std::string::npos) << top.err;

    CliRun all = runCliErr("render -r " + f.in.string() + " -d " + deep.string() + " -j 3");
    EXPECT_EQ(all.status, 1) << all.err;
    EXPECT_EQ(filesIn(deep), (std::vector<std::string>{"a-2.wav", "a.wav", "b.wav", "c.wav"}));
    EXPECT_NE(all.err.find("Rendered 4 of 5 songs"), std::string::npos) << all.err;

    const std::pair<const char*, fs::path> expected[] = {
        {"a.wav", f.in / "a.mod"}, {"a-2.wav", f.in / "sub" / "a.mod"}, {"b.wav", f.in / "b.STM"}, {"c.wav", f.in / "c.s3m"}};
    for (const auto& [name, song] : expected) {
        auto reference = singleRender(song, f.tmp.path());
        EXPECT_GT(reference.size(), 44u + 4 * 11025) << song;  // a real render, not a header
        EXPECT_EQ(test::readFileBytes(deep / name), reference) << name;
        if (fs::exists(flat / name)) {
            EXPECT_EQ(test::readFileBytes(flat / name), reference) << name;
        }
    }

    // Every song given as a file, all rendering: status 0.
    CliRun good = runCliErr("render " + (f.in / "a.mod").string() + " " + (f.in / "c.s3m").string() + " -d " +
                         (f.tmp.path() / "good").string() + " -j 1");
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_NE(good.err.find("Rendered 2 of 2 songs"), std::string::npos) << good.err;
}

TEST(CliBatch, ExistingOutputIsKeptWithoutForce) {
    test::TempDir tmp;
    writeFile(tmp.path() / "in" / "a.mod", modSong("a", 428));
    writeFile(tmp.path() / "in" / "b.mod", modSong("b", 320));
    const fs::path out = tmp.path() / "out";
    writeFile(out / "a.flac", {'k', 'e', 'e', 'p'});
    const std::string cmd = "render " + (tmp.path() / "in").string() + " -d " + out.string() + " --format flac";

    CliRun refused = runCliErr(cmd);
    EXPECT_EQ(refused.status, 1) << refused.err;
    EXPECT_EQ(test::readFileBytes(out / "a.flac"), (std::vector<uint8_t>{'k', 'e', 'e', 'p'}));
    EXPECT_NE(refused.err.find((out / "a.flac").string()), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("Rendered 1 of 2 songs"), std::string::npos) << refused.err;

    CliRun forced = runCliErr(cmd + " --force");
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(test::readFileBytes(out / "a.flac"), singleRender(tmp.path() / "in" / "a.mod", tmp.path(), "flac"));
    EXPECT_EQ(test::readFileBytes(out / "b.flac"), singleRender(tmp.path() / "in" / "b.mod", tmp.path(), "flac"));
}

TEST(CliBatch, BadArgumentsGetTheParserStatus) {
    test::TempDir tmp;
    writeFile(tmp.path() / "a.mod", modSong("a", 428));
    const std::string a = (tmp.path() / "a.mod").string(), out = (tmp.path() / "out").string();
    for (const std::string& args : {"render " + a + " " + a,                   // several songs without --dir
                                    "render " + tmp.path().string(),           // a directory without --dir
                                    "render " + a + " -o x.wav -d " + out,     // both outputs
                                    "render " + a + " -d " + out + " --format mp3",
                                    "render " + a + " -d " + out + " -j 0"}) {
        CliRun r = runCliErr(args);
        EXPECT_GT(r.status, 1) << args;
        EXPECT_FALSE(fs::exists(out)) << args;
    }
}

TEST(CliBatch, UnwritableOutputStopsTheBatchWithOneMessage) {
    test::TempDir tmp;
    writeFile(tmp.path() / "in" / "a.mod", modSong("a", 428));
    writeFile(tmp.path() / "in" / "b.mod", modSong("b", 320));
    const std::string in = (tmp.path() / "in").string();

    // A regular file where the output directory should be.
    const fs::path blocker = tmp.path() / "blocker";
    writeFile(blocker, {'x'});
    for (const fs::path& dir : {blocker, blocker / "sub"}) {
        CliRun r = runCliErr("render " + in + " -d " + dir.string());
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(count(r.err, "quorvia-cli: "), 1u) << r.err;
        EXPECT_NE(r.err.find(dir.string()), std::string::npos) << r.err;
    }

    // The first output file cannot be put in place (a directory holds its name): the
    // failure is reported once with that name, the batch stops and leaves no partial file.
    const fs::path out = tmp.path() / "out";
    fs::create_directories(out / "a.wav" / "x");
    CliRun r = runCliErr("render " + in + " -d " + out.string() + " --force -j 1");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(count(r.err, "quorvia-cli: "), 1u) << r.err;
    EXPECT_NE(r.err.find((out / "a.wav").string()), std::string::npos) << r.err;
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"a.wav"});
}

// Runs quorvia-cli with `args` (output discarded) until `ready` holds, at most a minute,
// then sends SIGINT (SIGKILL when it never did). Whether it was ready, and the exit status
// (-1 when killed).
struct Interrupted {
    bool ready = false;
    int status = -1;
};
Interrupted interruptWhen(std::vector<std::string> args, const std::function<bool()>& ready) {
    const std::string cli = QV_CLI_PATH;
    std::vector<char*> argv = {const_cast<char*>(cli.c_str())};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    Interrupted result;
    const int spawned = posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!(result.ready = ready()) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, result.ready ? SIGINT : SIGKILL);
    int st = 0;
    if (waitpid(pid, &st, 0) == pid && WIFEXITED(st)) result.status = WEXITSTATUS(st);
    return result;
}

TEST(CliBatch, InterruptRemovesThePartialFile) {
    test::TempDir tmp;
    // About 85 minutes of sound (128 orders at speed 31): still rendering when interrupted.
    writeFile(tmp.path() / "in" / "long.mod", modSong("long", 428, 31, 128));
    writeFile(tmp.path() / "in" / "short.mod", modSong("short", 320));
    const fs::path out = tmp.path() / "out";

    // Interrupt once the short song is done and the long one is being written.
    Interrupted run = interruptWhen({"render", (tmp.path() / "in").string(), "-d", out.string(), "-j", "2"}, [&] {
        return fs::exists(out / "short.wav") && fs::exists(out / ".long.wav.part");
    });
    ASSERT_TRUE(run.ready) << "the long song was never seen rendering";
    EXPECT_EQ(run.status, 130);
    EXPECT_EQ(filesIn(out), std::vector<std::string>{"short.wav"});
    EXPECT_EQ(test::readFileBytes(out / "short.wav"), singleRender(tmp.path() / "in" / "short.mod", tmp.path()));
}

// One song into a file stopped by Ctrl-C (the signal is caught before the file is made):
// the file it was writing goes, a file of that name from before stays as it was, and
// nothing else is left behind.
TEST(CliRender, InterruptLeavesNoPartialFile) {
    test::TempDir tmp;
    writeFile(tmp.path() / "long.mod", modSong("long", 428, 31, 128));
    struct Case {
        const char* name;
        bool existed;
    };
    for (const Case& c : {Case{"long.wav", false}, Case{"long.flac", true}, Case{"long.raw", false}}) {
        SCOPED_TRACE(c.name);
        const fs::path dir = tmp.path() / (std::string("out-") + c.name);
        fs::create_directories(dir);
        if (c.existed) writeFile(dir / c.name, {'o', 'l', 'd'});
        const fs::path part = dir / (std::string(".") + c.name + ".part");
        Interrupted run = interruptWhen({"render", (tmp.path() / "long.mod").string(), "-o", (dir / c.name).string()},
                                        [&] { return fs::exists(part); });
        ASSERT_TRUE(run.ready) << "never seen rendering";
        EXPECT_EQ(run.status, 130);
        EXPECT_EQ(filesIn(dir), c.existed ? std::vector<std::string>{c.name} : std::vector<std::string>{});
        if (c.existed) {
            EXPECT_EQ(test::readFileBytes(dir / c.name), (std::vector<uint8_t>{'o', 'l', 'd'}));
        }
    }
}

// A MOD song whose `notes` channels strike a looped wave of `level` at `volume` at once.
std::vector<uint8_t> chordSong(unsigned channels, unsigned notes, int8_t level, unsigned volume) {
    test::ModFixture desc;
    desc.tag = channels == 4 ? "M.K." : std::to_string(channels) + "CH";
    desc.channels = channels;
    desc.samples = {{"wave", 32, 0, volume, 0, 32, std::vector<int8_t>(64, level)}};
    desc.patterns[0].resize(64 * channels);
    for (unsigned c = 0; c < notes; ++c) desc.patterns[0][c] = {428, 1, 0x0F, 1};
    return test::buildMod(desc);
}

// "auto" in a batch, into a file and to standard output: the same bytes as a render at the
// amplification the single-song command reports, which is the loudest that does not clip;
// no temporary file is left in the output folder or in $TMPDIR.
TEST(CliBatch, AutoAmplificationWritesTheRenderAtTheSettingItReports) {
    test::TempDir tmp;
    const fs::path in = tmp.path() / "in", out = tmp.path() / "out", scratch = tmp.path() / "scratch";
    const fs::path tmpdir = tmp.path() / "tmpdir";
    fs::create_directories(scratch);
    fs::create_directories(tmpdir);
    const std::pair<const char*, const char*> songs[] = {{"quiet", "x4"}, {"loud", "x2"}, {"clipping", "none"}};
    writeFile(in / "quiet.mod", chordSong(4, 1, 40, 20));
    writeFile(in / "loud.mod", chordSong(4, 4, 127, 32));
    writeFile(in / "clipping.mod", chordSong(16, 16, 127, 64));

    CliRun batch = runCliErr("render " + in.string() + " -d " + out.string() + " -j 2");
    EXPECT_EQ(batch.status, 0) << batch.err;
    EXPECT_EQ(filesIn(out), (std::vector<std::string>{"clipping.wav", "loud.wav", "quiet.wav"}));
    for (const auto& [name, expected] : songs) {
        SCOPED_TRACE(name);
        const std::string song = (in / (std::string(name) + ".mod")).string();
        const fs::path automatic = scratch / "auto.wav", fixed = scratch / "fixed.wav";
        CliRun single = runCliErr("render " + song + " -o " + automatic.string());
        EXPECT_EQ(single.status, 0) << single.err;
        EXPECT_NE(single.err.find(std::string("Amplification ") + expected + " (auto)"), std::string::npos)
            << single.err;
        EXPECT_EQ(test::runCli("render " + song + " -a " + expected + " -o " + fixed.string()).status, 0);
        const auto reference = test::readFileBytes(fixed);
        EXPECT_GT(reference.size(), 44u + 4 * 11025);
        EXPECT_TRUE(test::readFileBytes(automatic) == reference);
        EXPECT_TRUE(test::readFileBytes(out / (std::string(name) + ".wav")) == reference);
        EXPECT_EQ(filesIn(scratch), (std::vector<std::string>{"auto.wav", "fixed.wav"}));

        const std::string env = "TMPDIR=" + tmpdir.string();
        test::CliResult piped = test::runCli("render " + song + " -o -", env);
        test::CliResult pipedFixed = test::runCli("render " + song + " -a " + expected + " -o -", env);
        EXPECT_EQ(piped.status, 0);
        EXPECT_EQ(piped.out.size(), reference.size() - 44);
        EXPECT_TRUE(piped.out == pipedFixed.out);
        EXPECT_TRUE(fs::is_empty(tmpdir));
    }
}

// A song cut in its sample data loads and every command says what is missing; one cut in
// its header is refused with the reason after the loader's message.
TEST(CliBatch, DamagedSongsSayWhatIsWrongInEveryCommand) {
    test::TempDir tmp;
    const fs::path in = tmp.path() / "in";
    std::vector<uint8_t> mod = modSong("cut", 428);
    mod.resize(mod.size() - 20);
    writeFile(in / "cut.mod", mod);
    std::vector<uint8_t> xm(80, 0);
    std::memcpy(xm.data(), "Extended Module: ", 17);
    xm[60] = 0x14;  // the header's size, 276: its fields and 256 orders
    xm[61] = 0x01;
    writeFile(in / "header.xm", xm);
    std::vector<uint8_t> s3m = s3mSong();
    s3m.resize(60);
    writeFile(in / "short.s3m", s3m);
    const std::string cut = (in / "cut.mod").string();
    const std::string warning = "sample 1 is cut short: 44 of 64 bytes are in the file";

    test::CliResult info = test::runCli("info " + cut);
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("  Warning:              " + warning + "\n"), std::string::npos) << info.out;
    EXPECT_EQ(nlohmann::json::parse(test::runCli("info --json " + cut).out)["warnings"], nlohmann::json::array({warning}));
    EXPECT_EQ(nlohmann::json::parse(test::runCli("dump " + cut).out)["warnings"], nlohmann::json::array({warning}));

    const struct {
        const char* file;
        const char* reason;
    } refused[] = {
        {"header.xm", "cut short: the header needs 336 bytes, the file has 80"},
        {"short.s3m", "cut short: the header needs 96 bytes, the file has 60"},
    };
    for (const auto& r : refused) {
        CliRun run = runCliErr("info " + (in / r.file).string());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, "quorvia-cli: " + (in / r.file).string() + ": Loader failed (corrupt file maybe?): " + r.reason + "\n");
    }

    // Once on standard error for a render; per song in a batch, with a summary line.
    CliRun render = runCliErr("render " + cut + " -o " + (tmp.path() / "cut.wav").string());
    EXPECT_EQ(render.status, 0) << render.err;
    const std::string line = "quorvia-cli: " + cut + ": warning: " + warning + "\n";
    ASSERT_NE(render.err.find(line), std::string::npos) << render.err;
    EXPECT_EQ(render.err.find(line, render.err.find(line) + 1), std::string::npos) << render.err;
    CliRun batch = runCliErr("render " + in.string() + " -d " + (tmp.path() / "out").string());
    EXPECT_EQ(batch.status, 1);
    EXPECT_NE(batch.err.find(line), std::string::npos) << batch.err;
    EXPECT_NE(batch.err.find("Loaded with warnings 1: " + cut + "\n"), std::string::npos) << batch.err;
    EXPECT_NE(batch.err.find("header.xm: Loader failed (corrupt file maybe?): cut short: the header needs 336 bytes"),
              std::string::npos)
        << batch.err;
}

TEST(CliBatch, InfoAndDumpOverAFolderListEverySongInOrder) {
    SongFolder f;
    const std::string in = f.in.string();
    const std::string damaged = (f.in / "damaged.mod").string();
    const std::vector<std::string> files = {(f.in / "a.mod").string(), (f.in / "b.STM").string(),
                                            (f.in / "c.s3m").string(), damaged, (f.in / "sub" / "a.mod").string()};

    test::CliResult info = test::runCli("info --json -r -j 2 " + in);
    EXPECT_EQ(info.status, 1);
    auto array = nlohmann::json::parse(info.out);
    ASSERT_EQ(array.size(), files.size()) << info.out;
    const char* formats[] = {"MOD", "STM", "S3M", nullptr, "MOD"};
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(array[i]["file"], files[i]);
        if (formats[i]) {
            EXPECT_EQ(array[i]["format"], formats[i]) << files[i];
            EXPECT_FALSE(array[i].contains("error"));
        } else {
            EXPECT_TRUE(array[i]["error"].is_string()) << info.out;
        }
    }
    // The same in JSON Lines, one song at a time.
    test::CliResult lines = test::runCli("info --jsonl -r -j 1 " + in);
    std::istringstream stream(lines.out);
    std::string line;
    size_t n = 0;
    for (; std::getline(stream, line); ++n) {
        ASSERT_LT(n, array.size());
        EXPECT_EQ(nlohmann::json::parse(line), array[n]);
    }
    EXPECT_EQ(n, array.size());
    // Text output comes in input order whatever the number of jobs.
    EXPECT_EQ(test::runCli("info -r -j 3 " + in).out, test::runCli("info -r -j 1 " + in).out);

    test::CliResult dump = test::runCli("dump -j 2 " + in);
    EXPECT_EQ(dump.status, 1);
    auto models = nlohmann::json::parse(dump.out);
    ASSERT_EQ(models.size(), 4u);
    EXPECT_EQ(models[3]["file"], damaged);
    EXPECT_TRUE(models[3].contains("error"));
    auto single = nlohmann::json::parse(test::runCli("dump " + files[2]).out);
    EXPECT_FALSE(single.contains("file"));
    single["file"] = files[2];
    EXPECT_EQ(models[2], single);
}

#endif

}  // namespace
}  // namespace quorvia
