// One song played once into a file: the one way a song becomes a file, for `render -o`
// and for every song of a `render --dir` batch.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cli/output_options.h"
#include "module/error_code.h"

namespace quorvia {
class FileOutput;
class Module;
}  // namespace quorvia

namespace quorvia::cli {

// How a render ended.
struct RenderedSong {
    ErrorCode code = kOk;   // the player did not start (an output that did not open: errorText)
    int64_t frames = 0;
    bool complete = false;  // played to its end or to maxSeconds, not stopped early
    bool cut = false;       // ended at maxSeconds: the song does not end
    bool failed = false;    // writing the sound failed (errorText says why)
    std::string errorText;
    std::string amplification;  // the one used, also when "auto" chose it
};

// Plays the song once into `file` (not yet opened) with the sound options, at most
// `maxSeconds` long. With "auto" amplification (cli/render_amplification.h) the sound is
// kept in a temporary file in `temporaryDirectory` until the song is over and its
// amplification known. `stop` is asked before each buffer with the frames played so far;
// true ends the render there, and then no sound is written. The file is closed on return.
// The song starts at `startOrder` (one of the module's songs, see engine/core/subsongs.h).
RenderedSong renderSong(const Module& module, FileOutput& file, const OutputOptions& sound, double maxSeconds,
                        const std::string& temporaryDirectory,
                        const std::function<bool(int64_t frames)>& stop = {}, int startOrder = 0);

}  // namespace quorvia::cli
