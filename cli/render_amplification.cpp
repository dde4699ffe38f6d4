#include "cli/render_amplification.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "engine/player.h"
#include "mixer/null_output.h"
#include "module/module.h"

namespace quorvia::cli {

std::string loudestUnclippedAmplification(const Module& module, const OutputOptions& options, double maxSeconds) {
    // The pass mixes without amplification: each output sample is the mix sum shifted
    // down by 2, so x4 (no shift) keeps the sum in 16 bits exactly when the quarter lies
    // in -8192..8191, and x2 exactly when it lies in -16384..16383.
    OutputOptions silent = options;
    silent.amplification = "none";
    int lowest = 0;
    int highest = 0;
    NullOutput output([&](const int16_t* data, int frames) {
        for (int i = 0; i < frames * 2; ++i) {
            lowest = std::min<int>(lowest, data[i]);
            highest = std::max<int>(highest, data[i]);
        }
    });
    auto player = std::make_unique<Player>(options.rate);
    applyOutputOptions(*player, silent);
    player->setStopAtSongEnd(true);
    output.setFrameLimit(static_cast<int64_t>(std::ceil(maxSeconds * options.rate)));
    player->setOutput(&output);
    if (player->start(&module, false, 0) != 0) {
        player->stop();
        return "none";
    }
    runOffline(output);
    player->stop();
    if (lowest >= -8192 && highest <= 8191) return "x4";
    if (lowest >= -16384 && highest <= 16383) return "x2";
    return "none";
}

}  // namespace quorvia::cli
