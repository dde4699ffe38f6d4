/*
 * Binds the shared sound options to an OutputOptions and later carries the parsed values over to a
 * Player. The options object must outlive the parsing, since CLI11 writes into its fields then.
 * The rate is bound here but not applied, because the player takes it when constructed.
 */
#include "cli/output_options.h"

#include <cstdio>

#include "cli/rules_option.h"
#include "engine/core/player.h"

namespace quorvia::cli {

void addOutputOptions(CLI::App& command, OutputOptions& options, OutputOptionsFor use) {
    const bool rendering = use == OutputOptionsFor::Rendering;
    command.add_option(rendering ? "--rate" : "-r,--rate", options.rate, "Output rate in Hz")
        ->check(CLI::IsMember({48000, 44100, 22050, 11025}))
        ->capture_default_str();
    addInterpolationOption(command, options.interpolation);
    // Both spellings write the same field; the exclamation mark makes the second one store false.
    command.add_flag("--ramping,!--no-ramping", options.ramping, "Ramp volume changes (default on)");
    if (rendering)
        command.add_option("-a,--amplification", options.amplification,
                           "Amplification: x4, x2, none, or auto (the loudest of them that does not clip)")
            ->check(CLI::IsMember({"auto", "x4", "x2", "none"}))
            ->capture_default_str();
    else
        command.add_option("-a,--amplification", options.amplification, "Amplification: x4, x2 or none")
            ->check(CLI::IsMember({"x4", "x2", "none"}))
            ->capture_default_str();
    command.add_option("--volume", options.volume, "Master volume 0..256 (256 = unity)")
        ->check(CLI::Range(0, 256))
        ->capture_default_str();
    command.add_option("--separation", options.separation,
                       "Stereo separation in percent: 0 mono, 100 the song's pannings, 200 twice as wide")
        ->check(CLI::Range(0, 200))
        ->capture_default_str();
    addRulesOption(command, options.rules);
}

void applyOutputOptions(Player& player, const OutputOptions& options) {
    player.setBufferSize(90);
    player.interpolation = options.interpolation;
    player.volumeRamping = options.ramping;
    // The shift counts halvings from the loudest setting: x4 is 0, x2 is 1, none is 2. Any other
    // text, "auto" included, gives 1, so "auto" must be resolved before this call.
    player.ampShift = options.amplification == "x4" ? 0 : options.amplification == "none" ? 2 : 1;
    player.setMasterVolume(options.volume);
    player.stereoSeparation = options.separation;
    player.setPlaybackRules(options.rules);
}

// Negative times count as 0, and fractions are cut off, not rounded: 59.9996 with millis gives
// 0:59.999.
std::string formatTime(double seconds, bool millis) {
    if (seconds < 0) seconds = 0;
    auto whole = static_cast<long>(seconds);
    char text[48];
    // For 3725.5 seconds whole is 3725, giving 1 hour, 62 % 60 = 2 minutes and 5 seconds: 1:02:05,
    // or 1:02:05.500 with millis.
    if (whole >= 3600)
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
    else
        std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    std::string result = text;
    if (millis) {
        std::snprintf(text, sizeof text, ".%03ld", static_cast<long>((seconds - static_cast<double>(whole)) * 1000.0));
        result += text;
    }
    return result;
}

}  // namespace quorvia::cli
