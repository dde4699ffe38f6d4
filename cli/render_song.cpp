/*
 * Plays one song offline into a file, through the automatic amplification output when the options
 * ask for it and straight into the file otherwise. The output gets its frame limit before the
 * player gets the output; then start, runOffline, finish and stop follow in that order. The
 * outcome is gathered last, after a refused start too.
 */
#include "cli/render_song.h"

#include <cmath>
#include <memory>
#include <optional>

#include "cli/render_amplification.h"
#include "engine/core/player.h"
#include "mixer/offline_output.h"
#include "platform/file_output.h"

namespace quorvia::cli {

RenderedSong renderSong(const Module& module, FileOutput& file, const OutputOptions& sound, double maxSeconds,
                        const std::string& temporaryDirectory, const std::function<bool(int64_t frames)>& stop,
                        int startOrder) {
    RenderedSong result;
    // Declared before the player, so it is destroyed after the player that was given a pointer to
    // it.
    std::optional<AutoAmplifiedOutput> automatic;
    OfflineOutput* output = &file;
    if (sound.amplification == kAutoAmplification) output = &automatic.emplace(file, temporaryDirectory);
    auto player = std::make_unique<Player>(sound.rate);
    applyOutputOptions(*player, sound);
    player->setStopAtSongEnd(true);
    // Rounded up to whole frames: 0.0001 s at 44100 Hz is 4.41 frames and gives 5.
    output->setFrameLimit(static_cast<int64_t>(std::ceil(maxSeconds * sound.rate)));
    player->setOutput(output);
    auto finishResult = [&] {
        result.failed = automatic ? automatic->failed() : file.failed();
        result.errorText = automatic ? automatic->errorText() : file.errorText();
        result.amplification = automatic ? automatic->amplification() : sound.amplification;
    };
    result.code = player->start(&module, false, startOrder);
    if (result.code != 0) {
        player->stop();
        finishResult();
        return result;
    }
    bool stopped = false;
    runOffline(*output, [&] {
        stopped = stop && stop(output->framesSunk());
        return stopped;
    });
    // A stop request that arrives when the song has ended or the limit is reached still counts as
    // complete.
    result.complete = !stopped || player->hasSongEnded() || output->limitReached();
    result.cut = output->limitReached() && !player->hasSongEnded();
    result.frames = output->framesSunk();
    // What is still queued lies beyond the frame limit, so the kept sound is whole.
    if (automatic && result.complete) automatic->finish();
    player->stop();
    // Read after stop() has closed the output, so that a failure in closing is reported too.
    finishResult();
    return result;
}

}  // namespace quorvia::cli
