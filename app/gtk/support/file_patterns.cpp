/*
 * Rewrites a file-name pattern character by character, turning each ASCII letter outside brackets
 * into a set of its two cases.
 */
#include "app/gtk/support/file_patterns.h"

#include <cctype>

namespace quorvia {

std::string anyCasePattern(std::string_view pattern) {
    std::string result;
    bool inBrackets = false;
    for (char c : pattern) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '[') inBrackets = true;
        if (c == ']') inBrackets = false;
        // Letters inside brackets are copied as they are, because sets cannot nest.
        if (!inBrackets && std::isalpha(u) && u < 0x80) {
            result += '[';
            result += static_cast<char>(std::tolower(u));
            result += static_cast<char>(std::toupper(u));
            result += ']';
        } else {
            result += c;
        }
    }
    return result;
}

}  // namespace quorvia
