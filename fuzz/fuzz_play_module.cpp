// Loads arbitrary bytes as a song file and, when the load succeeds, plays the song for a
// few seconds through the replay engine and every mixing routine: whatever a loader lets
// through, the engine and the mixer must neither crash nor read outside a sample.
#include <cstdint>
#include <memory>
#include <span>

#include "engine/core/player.h"
#include "engine/core/subsongs.h"
#include "mixer/null_output.h"
#include "module/format_detect.h"
#include "module/module.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto module = std::make_unique<quorvia::Module>();
    if (quorvia::loadModule(*module, std::span<const uint8_t>(data, size)) != 0) return 0;

    // The input's last byte picks the interpolation kind and ramping, so each routine gets
    // its share, and the rule set (the two clocks and order walks).
    const int routine = size ? data[size - 1] & 7 : 7;
    const bool classic = size && (data[size - 1] & 8) != 0;
    quorvia::NullOutput output;
    auto player = std::make_unique<quorvia::Player>(11025);
    player->setBufferSize(8);
    player->setPlaybackRules(classic ? quorvia::PlaybackRules::Classic : quorvia::PlaybackRules::Tracker);
    player->interpolation = quorvia::kInterpolations[static_cast<size_t>(routine >> 1)];
    player->volumeRamping = (routine & 1) != 0;
    player->setStopAtSongEnd(true);
    player->setOutput(&output);
    output.setFrameLimit(11025 * 4);  // four seconds at most
    if (player->start(module.get(), false, 0) == 0) quorvia::runOffline(output);
    player->stop();

    // The songs inside it, each walked for a second at most.
    quorvia::findSubsongs(*module, [&](int start) { return quorvia::walkSong(*module, start, 1.0); });
    return 0;
}
