// One JSON value per song on standard output, for `info --json` and `dump` over many songs:
// a JSON array laid out as nlohmann's dump(indent) lays one out, or JSON Lines (one compact
// value per line). The values are written as they come, so a long batch streams:
//
//     JsonList list(std::cout, lines, 2);
//     worker:          texts[i] = list.format(value);   // any thread
//     calling thread:  list.add(texts[i]);              // in song order
//     list.finish();                                    // closes the array
#pragma once

#include <nlohmann/json.hpp>

#include <ostream>
#include <string>

namespace quorvia::cli {

class JsonList {
public:
    JsonList(std::ostream& out, bool lines, int indent) : out_(out), lines_(lines), indent_(indent) {}
    std::string format(const nlohmann::ordered_json& value) const;
    void add(const std::string& formatted);
    void finish();

private:
    std::ostream& out_;
    bool lines_;
    int indent_;
    bool first_ = true;
};

// The element of a song that did not load (or a directory that could not be read).
nlohmann::ordered_json songErrorJson(const std::string& file, const std::string& error);

}  // namespace quorvia::cli
