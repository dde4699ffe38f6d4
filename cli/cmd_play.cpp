// quorvia-cli play: plays a song through the sound card with a status line and keys.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>

#include "cli/command.h"
#include "cli/demo_song.h"
#include "cli/output_options.h"
#include "cli/song_file.h"
#include "cli/subsong_choice.h"
#include "engine/core/player.h"
#include "module/module.h"
#include "platform/sdl_audio_output.h"
#include "playlist/playlist.h"

namespace quorvia::cli {
namespace {

std::atomic<bool> gInterrupted{false};

extern "C" void onSignal(int) { gInterrupted = true; }

// Keys arrive one at a time, unechoed, while the terminal is in this mode; the previous
// mode comes back when the object goes (also after Ctrl-C, which only sets a flag).
class RawTerminal {
public:
    RawTerminal() {
        if (!isatty(0) || tcgetattr(0, &saved_) != 0) return;
        termios raw = saved_;
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO));
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        active_ = tcsetattr(0, TCSANOW, &raw) == 0;
    }
    ~RawTerminal() {
        if (active_) tcsetattr(0, TCSANOW, &saved_);
    }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;
    bool active() const { return active_; }

private:
    termios saved_{};
    bool active_ = false;
};

enum class Key { None, Pause, Next, Previous, Quit };

// Waits up to `ms` for a key: space or p pauses and resumes, n or the right arrow goes to
// the next order, b or the left arrow to the previous one, q or Escape quits.
Key readKey(int ms) {
    pollfd p{0, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0 || !(p.revents & POLLIN)) return Key::None;
    char c[8];
    ssize_t n = read(0, c, sizeof c);
    if (n <= 0) return Key::None;
    if (c[0] == 27) {
        if (n >= 3 && c[1] == '[') return c[2] == 'C' ? Key::Next : c[2] == 'D' ? Key::Previous : Key::None;
        return Key::Quit;
    }
    switch (c[0]) {
    case ' ': case 'p': case 'P': return Key::Pause;
    case 'n': case 'N': return Key::Next;
    case 'b': case 'B': return Key::Previous;
    case 'q': case 'Q': return Key::Quit;
    default: return Key::None;
    }
}

// "playing 3/12  00:01:23  45%": order/row, elapsed time and position in the song.
std::string statusLine(const Player& player) {
    long s = static_cast<long>(player.getElapsedSeconds());
    char text[96];
    std::snprintf(text, sizeof text, "%s %d/%d  %02ld:%02ld:%02ld  %d%%", player.isPaused() ? "paused " : "playing",
                  player.getOrderPosition(), player.getRow(), s / 3600 % 100, s / 60 % 60, s % 60,
                  static_cast<int>(player.getSongFraction() * 100.0));
    return text;
}

struct PlayOptions {
    std::string file;
    OutputOptions output;
    bool repeat = false;
    int subsong = 1;  // the song inside the module
};

enum class Outcome { Ended, Quit, NoDevice };

// Plays one loaded song until it ends or the user quits.
Outcome playSong(Player& player, SdlAudioOutput& output, Module& module, const std::string& name,
                 const PlayOptions& options, int startOrder = 0) {
    ErrorCode code = player.start(&module, options.repeat, startOrder);
    if (code != 0) {
        std::string why = output.errorText().empty() ? (errorMessage(code) ? errorMessage(code) : "") : output.errorText();
        std::cerr << "quorvia-cli: no sound device can be opened (" << why << ").\n"
                  << "To hear the song, write it to a file instead: quorvia-cli render "
                  << (options.file.empty() ? "FILE" : name) << " -o song.wav\n";
        player.stop();
        return Outcome::NoDevice;
    }

    std::string title = module.titleText();
    std::cout << "Playing " << name << (title.empty() ? "" : " (" + title + ")")
              << "  [space] pause  [n/b] next/previous order  [q] quit\n";
    const bool tty = isatty(1) != 0;
    Outcome outcome = Outcome::Quit;
    {
        RawTerminal terminal;
        std::string last;
        while (!gInterrupted) {
            Key key = terminal.active() ? readKey(40) : (std::this_thread::sleep_for(std::chrono::milliseconds(40)), Key::None);
            if (key == Key::Quit) break;
            if (key == Key::Pause) player.isPaused() ? (void)player.play() : (void)player.pause();
            if (key == Key::Next) player.nextOrder();
            if (key == Key::Previous) player.previousOrder();
            // The song has ended once the device has played its last sub-block.
            if (player.hasSongEnded() &&
                static_cast<uint64_t>(player.framesPlayed.load()) >= player.getSongEndFrame()) {
                outcome = Outcome::Ended;
                break;
            }
            std::string line = statusLine(player);
            if (tty && line != last) {
                std::printf("\r%s\033[K", line.c_str());
                std::fflush(stdout);
                last = line;
            }
        }
    }
    std::string final = statusLine(player);
    player.stop();
    if (tty) std::printf("\r%s\033[K\n", final.c_str());
    else std::printf("%s\n", final.c_str());
    return outcome;
}

// Exit status when no sound device can be opened (sysexits' "service unavailable"), so
// that scripts can tell it from a song that does not load (1) and fall back to rendering.
constexpr int kExitNoSoundDevice = 69;

int runPlay(const PlayOptions& options) {
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    SdlAudioOutput output;
    auto player = std::make_unique<Player>(options.output.rate);
    applyOutputOptions(*player, options.output);
    player->setOutput(&output);

    if (!options.file.empty() && Playlist::isPlaylistFile(options.file)) {
        if (options.subsong != 1) {
            std::cerr << "quorvia-cli: --subsong chooses a song inside one module, not in a playlist\n";
            return 1;
        }
        // A playlist plays its entries in order, moving on at each song's end as the main
        // window does; an entry that does not load is reported and skipped.
        Playlist playlist;
        if (!playlist.read(options.file)) {
            std::cerr << "quorvia-cli: " << options.file << ": not a readable playlist\n";
            return 1;
        }
        int status = 0;
        for (long index = playlist.moveToNext(); index >= 0 && !gInterrupted; index = playlist.moveToNext()) {
            std::string path = playlist.entryPath(index);
            auto module = std::make_unique<Module>();
            const LoadResult load = loadSongFile(*module, path);
            if (!load.ok()) {
                reportLoadError(path, load);
                status = 1;
                continue;
            }
            reportLoadWarnings(path, *module);
            std::cout << "[" << index + 1 << "/" << playlist.entryCount() << "] ";
            // An entry that is one song inside its module plays that song.
            int startOrder = 0;
            if (const int n = playlist.entry(static_cast<size_t>(index)).subsong; n > 0) {
                const std::vector<Subsong> songs = findSubsongs(*module, options.output.rules);
                if (static_cast<size_t>(n) <= songs.size()) startOrder = songs[static_cast<size_t>(n) - 1].startOrder;
            }
            Outcome outcome = playSong(*player, output, *module, path, options, startOrder);
            if (outcome == Outcome::NoDevice) return kExitNoSoundDevice;
            if (outcome == Outcome::Quit) break;
        }
        return status;
    }

    auto module = std::make_unique<Module>();
    const std::string name = options.file.empty() ? kDemoSongName : options.file;
    const LoadResult load = options.file.empty() ? loadDemoSong(*module) : loadSongFile(*module, options.file);
    if (!load.ok()) {
        reportLoadError(name, load);
        return 1;
    }
    reportLoadWarnings(name, *module);
    const std::optional<Subsong> chosen = chooseSubsong(findSubsongs(*module, options.output.rules), options.subsong, name);
    if (!chosen) return 1;
    return playSong(*player, output, *module, name, options, chosen->startOrder) == Outcome::NoDevice ? kExitNoSoundDevice : 0;
}

CommandRegistrar registerPlay(20, [](CLI::App& app) {
    auto options = std::make_shared<PlayOptions>();
    auto* cmd = app.add_subcommand("play", "Play a song or a .qvl playlist through the sound card (the built-in demo song without FILE)");
    cmd->add_option("file", options->file, "Module or playlist (.qvl) file");
    addOutputOptions(*cmd, options->output);
    cmd->add_flag("--repeat", options->repeat, "Play the song endlessly");
    addSubsongOption(*cmd, options->subsong);
    cmd->footer("Exit status: 0 when played (or stopped with q or Ctrl-C), 1 when a song or playlist cannot be "
                "loaded, 69 when no sound device can be opened.");
    return [options] { return runPlay(*options); };
});

}  // namespace
}  // namespace quorvia::cli
