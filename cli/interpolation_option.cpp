/*
 * Adds two switches that write to one Interpolation of the caller's, which must outlive the
 * parsing because the callbacks keep a reference to it.
 */
#include "cli/interpolation_option.h"

#include <string>

namespace quorvia::cli {

void addInterpolationOption(CLI::App& command, Interpolation& kind) {
    // The check on the option's values runs before the callback, so the dereference holds as long
    // as interpolationFromName knows each non-empty name in that list.
    command
        .add_option_function<std::string>(
            "--interpolation",
            [&kind](const std::string& name) {
                // Alone, as the on/off switch of earlier versions: linear.
                kind = name.empty() ? Interpolation::Linear : *interpolationFromName(name);
            },
            std::string("Interpolation between sample frames: none, linear, cubic or sinc (windowed sinc, "
                        "band-limited); alone it means linear (default ") +
                interpolationName(kDefaultInterpolation) + ")")
        ->expected(0, 1)
        ->type_name("KIND")
        ->check(CLI::IsMember({"", "none", "linear", "cubic", "sinc"}));
    command.add_flag_callback(
        "--no-interpolation", [&kind] { kind = Interpolation::None; }, "The same as --interpolation none");
}

}  // namespace quorvia::cli
