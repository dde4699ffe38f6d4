// File-name patterns that match whatever the letter case: "*.mod" becomes
// "*.[mM][oO][dD]", for file choosers whose patterns are case-sensitive.
#pragma once

#include <string>
#include <string_view>

namespace quorvia {

std::string anyCasePattern(std::string_view pattern);

}  // namespace quorvia
