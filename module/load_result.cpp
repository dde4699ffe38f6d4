#include "module/load_result.h"

namespace quorvia {

std::string cutShortText(const std::string& what, uint64_t needed, uint64_t from, uint64_t fileSize) {
    // The parts are named as nouns: a plural one ("the sample headers") takes "need".
    const bool plural = !what.empty() && what.back() == 's';
    std::string text = "cut short: " + what + (plural ? " need " : " needs ") + std::to_string(needed) + " bytes";
    if (from != 0) text += " from byte " + std::to_string(from);
    return text + ", the file has " + std::to_string(fileSize);
}

}  // namespace quorvia
