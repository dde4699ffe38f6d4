/*
 * Streams JSON values as one array or as compact lines: format() only reads settings fixed at
 * construction, while add() and finish() write in call order and share first_.
 */
#include "cli/json_list.h"

namespace quorvia::cli {

std::string JsonList::format(const nlohmann::ordered_json& value) const {
    if (lines_) return value.dump();
    // An element of the array: every line indented one level.
    const std::string pad(static_cast<size_t>(indent_), ' ');
    std::string text = value.dump(indent_);
    std::string result = pad;
    result.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        result += c;
        if (c == '\n') result += pad;
    }
    return result;
}

void JsonList::add(const std::string& formatted) {
    if (lines_) {
        out_ << formatted << '\n';
    } else {
        // The separator goes before the element, so the last one gets no trailing comma.
        out_ << (first_ ? "[\n" : ",\n") << formatted;
    }
    first_ = false;
}

void JsonList::finish() {
    // Without any add() the opening bracket is still unwritten, so both brackets are written here.
    if (!lines_) out_ << (first_ ? "[]\n" : "\n]\n");
    out_.flush();
}

nlohmann::ordered_json songErrorJson(const std::string& file, const std::string& error) {
    nlohmann::ordered_json j;
    j["file"] = file;
    j["error"] = error;
    return j;
}

}  // namespace quorvia::cli
