/*
 * Takes a song file from disk to a filled Module in stages: readability check, read, format
 * detection, parsing. The first stage that fails sets code and reason, and module stays null.
 * loadFailureText() later builds the message from that same pair and the path.
 */
#include "app/song_loading.h"

#include "app/file_access.h"
#include "module/format_detect.h"
#include "module/song_file_read.h"

namespace quorvia {

SongLoad loadSong(const std::filesystem::path& path) {
    SongLoad load;
    // Asked before the read because it can give a specific reason, where a failed open below only
    // says "it could not be read".
    if (std::string reason = unreadableReason(path); !reason.empty()) {
        load.code = kErrFileNotFound;
        load.reason = std::move(reason);
        return load;
    }
    FileBytes bytes;
    switch (readSongFile(path, bytes)) {
    case SongFileRead::Ok: break;
    case SongFileRead::OutOfMemory:
        load.code = kErrOutOfMemory;
        load.reason = "not enough memory to read it";
        return load;
    case SongFileRead::TooLarge:
        load.code = kErrLoaderFailed;
        load.reason = songFileReadText(SongFileRead::TooLarge);
        return load;
    case SongFileRead::CannotOpen:
        load.code = kErrFileNotFound;
        load.reason = "it could not be read";
        return load;
    }
    if (bytes.size() == 0) {
        load.code = kErrLoaderFailed;
        load.reason = "damaged: the file is empty";
        return load;
    }
    const FormatRow* format = detectFormat(bytes.span());
    if (format == nullptr) {
        load.code = kErrLoaderFailed;
        load.reason = "not a song in a format Quorvia reads";
        return load;
    }
    // Held locally until loadModule() reports kOk, so a partly filled module is destroyed on
    // return and never reaches the caller.
    auto module = std::make_unique<Module>();
    const LoadResult result = loadModule(*module, bytes.span());
    load.code = result.code;
    if (load.code == kErrOutOfMemory) {
        load.reason = "not enough memory to load it";
    } else if (load.code != kOk) {
        load.reason = std::string(formatName(format)) + " song: " + result.reason;
    } else {
        load.module = std::move(module);
    }
    return load;
}

std::string loadFailureText(const SongLoad& load, const std::filesystem::path& path) {
    // "File not found!" says the file is missing: a file that is there but cannot be read
    // (a folder, no permission) gets the heading of a file that cannot be opened.
    const bool cannotOpen = load.code == kErrFileNotFound && load.reason != kNoSuchFileReason;
    const char* message = cannotOpen ? kCouldNotOpenFileText : errorMessage(load.code);
    // The null check matters because a std::string must not be built from a null pointer.
    std::string text = message != nullptr ? message : "Loader failed";
    text += "\n\n";
    text += path.filename().string();
    text += ": ";
    text += load.reason;
    return text;
}

}  // namespace quorvia
