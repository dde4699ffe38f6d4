/*
 * Runs a player against a frame-limited output until the song ends or the limit cuts it, then
 * reports which happened.
 */
#include "tests/render_check.h"

#include <memory>

#include "engine/core/player.h"
#include "mixer/null_output.h"
#include "module/module.h"

namespace quorvia::test {

RenderResult renderOnce(const Module& module, int sampleRate, double maxSeconds, int startOrder, PlaybackRules rules) {
    RenderResult result;
    NullOutput output;
    // The defaults give 1200 * 11025 = 13230000 frames; a fractional frame is dropped.
    output.setFrameLimit(static_cast<int64_t>(maxSeconds * sampleRate));
    auto player = std::make_unique<Player>(sampleRate);
    player->setBufferSize(90);
    player->setStopAtSongEnd(true);
    player->setPlaybackRules(rules);
    player->setOutput(&output);
    result.startResult = player->start(&module, false, startOrder);
    // On a failed start `ended` stays false and `frames` 0, so check `startResult` before reading
    // them as a cut.
    if (result.startResult != 0) return result;
    runOffline(output);
    result.ended = player->hasSongEnded();
    result.frames = output.framesSunk();
    player->stop();
    return result;
}

}  // namespace quorvia::test
