/*
 * Loads a song for a command and turns the outcome into text for standard error. The text is built
 * in two layers: the error code gives the message, and a load result adds its reason. The report
 * functions put the program's name and the path in front.
 */
#include "cli/song_file.h"

#include <iostream>
#include <string>

#include "module/format_detect.h"
#include "module/module.h"
#include "module/song_file_read.h"

namespace quorvia::cli {

LoadResult loadSongFile(Module& module, const std::filesystem::path& path) {
    std::error_code ec;
    // With an error code, exists() does not throw; a path that cannot be looked up gives false and
    // is reported as not found.
    if (!std::filesystem::exists(path, ec)) return {kErrFileNotFound, ""};
    return loadModule(module, path);
}

std::string loadErrorText(ErrorCode code, const std::filesystem::path& path) {
    // file_size() returns the largest possible value when it fails, which would pass for an
    // oversized file, so ec is tested after the call.
    std::error_code ec;
    if (code == kErrLoaderFailed && !path.empty() && std::filesystem::is_regular_file(path, ec) &&
        std::filesystem::file_size(path, ec) > kMaxSongFileBytes && !ec)
        return std::string("File ") + songFileReadText(SongFileRead::TooLarge);
    // A code without a message gives a null pointer, from which a std::string must not be built.
    std::string message = errorMessage(code) ? errorMessage(code) : "Unknown error";
    for (char& c : message)
        if (c == '\n') c = ' ';
    return message;
}

std::string loadErrorText(const LoadResult& load, const std::filesystem::path& path) {
    // The rfind below starts at position 0, so it tests for a prefix and does not find "File "
    // further on.
    std::string text = loadErrorText(load.code, path);
    // A file refused for its size already says so.
    if (load.reason.empty() || text.rfind("File ", 0) == 0) return text;
    std::string reason = load.reason;
    for (char& c : reason)
        if (c == '\n') c = ' ';
    return text + ": " + reason;
}

void reportLoadError(const std::filesystem::path& path, ErrorCode code) {
    std::cerr << "quorvia-cli: " << path.string() << ": " << loadErrorText(code, path) << "\n";
}

void reportLoadError(const std::filesystem::path& path, const LoadResult& load) {
    std::cerr << "quorvia-cli: " << path.string() << ": " << loadErrorText(load, path) << "\n";
}

void reportLoadWarnings(const std::filesystem::path& path, const Module& module) {
    for (const std::string& warning : module.loadWarnings)
        std::cerr << "quorvia-cli: " << path.string() << ": warning: " << warning << "\n";
}

}  // namespace quorvia::cli
