// --interpolation none|linear|cubic|sinc: how a command's mixer reads samples between their
// frames (mixer/interpolation.h). The switches of earlier versions keep their meaning:
// --interpolation alone is linear, --no-interpolation is none.
#pragma once

#include <CLI/CLI.hpp>

#include "mixer/interpolation.h"

namespace quorvia::cli {

// What the commands play with unless told otherwise.
inline constexpr Interpolation kDefaultInterpolation = Interpolation::Sinc;

void addInterpolationOption(CLI::App& command, Interpolation& kind);

}  // namespace quorvia::cli
