// What a load gives back besides the song: the error code and, for a refused file, the
// reason in words that name the place ("cut short: the header needs 336 bytes, the file
// has 80"). Warnings of a song that loads travel with the song (Module::loadWarnings).
#pragma once

#include <cstdint>
#include <string>

#include "module/error_code.h"

namespace quorvia {

struct LoadResult {
    ErrorCode code = kOk;
    std::string reason;  // empty on success

    bool ok() const { return code == kOk; }
    // A caller that only tells success from failure may keep treating a load as its code.
    operator ErrorCode() const { return code; }
};

// Collects the reason of a refusal while a loader runs; runLoader turns it into the result.
class LoadReason {
public:
    // Records why the file is refused (the first reason stays) and returns -8, so a loader
    // writes `return why.refuse("...")`.
    ErrorCode refuse(std::string text) {
        if (text_.empty()) text_ = std::move(text);
        return kErrLoaderFailed;
    }
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// "cut short: the header needs 336 bytes, the file has 80"; a part that does not start
// the file names its byte: "cut short: pattern 3 needs 1200 bytes from byte 5000, the
// file has 5600".
std::string cutShortText(const std::string& what, uint64_t needed, uint64_t from, uint64_t fileSize);

}  // namespace quorvia
