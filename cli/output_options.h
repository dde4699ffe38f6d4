// The sound options shared by the commands that play a song: rate, interpolation, volume
// ramping, amplification, master volume, stereo separation and the playback rules.
#pragma once

#include <CLI/CLI.hpp>

#include "cli/interpolation_option.h"

#include <string>

#include "engine/core/playback_rules.h"

namespace quorvia {
class Player;
}

namespace quorvia::cli {

struct OutputOptions {
    int rate = 44100;
    Interpolation interpolation = kDefaultInterpolation;
    bool ramping = true;
    std::string amplification = "x2";  // x4, x2 or none; "auto" where the command offers it
    int volume = 256;                  // master volume 0..256
    int separation = 100;              // stereo separation in percent, 0..200
    PlaybackRules rules = kDefaultPlaybackRules;
};

// Playing offers -r for the rate and the fixed amplifications; rendering keeps -r for
// walking directories and also offers "auto" amplification, which the command resolves
// (cli/render_amplification.h) before applying the options.
enum class OutputOptionsFor { Playing, Rendering };
void addOutputOptions(CLI::App& command, OutputOptions& options,
                      OutputOptionsFor use = OutputOptionsFor::Playing);
// Sets the player's mixing routine, amplification, master volume and stereo separation (the rate is given
// to the player's constructor).
void applyOutputOptions(Player& player, const OutputOptions& options);

// m:ss, or m:ss.mmm with `millis`; h:mm:ss from an hour on.
std::string formatTime(double seconds, bool millis = false);

}  // namespace quorvia::cli
