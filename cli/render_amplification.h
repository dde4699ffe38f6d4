// The amplification `render` uses by default: the loudest setting under which the song
// does not clip. Rendering a file, unlike playing, can afford a silent pass over the whole
// song first:
//
//     OutputOptions output = options;
//     if (output.amplification == kAutoAmplification)
//         output.amplification = loudestUnclippedAmplification(module, output, maxSeconds);
//     applyOutputOptions(player, output);
#pragma once

#include <string>

#include "cli/output_options.h"

namespace quorvia {
class Module;
}

namespace quorvia::cli {

inline constexpr const char* kAutoAmplification = "auto";

// The highest of "x4", "x2" and "none" under which no sample of the mix (with the other
// settings of `options`) passes full scale, found by playing the song once without output
// as far as `maxSeconds`. "none" also when even that clips, or when the song cannot play.
std::string loudestUnclippedAmplification(const Module& module, const OutputOptions& options, double maxSeconds);

}  // namespace quorvia::cli
