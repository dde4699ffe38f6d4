// Files dropped onto the main window from a file manager. The window hands over the
// dropped text/uri-list; parseUriList turns it into local paths (file:// URIs only), and
// planDrop decides what the drop does by what the files hold:
//
//   one playlist         -> open it as Open Playlist does (unsaved changes asked first)
//   one module           -> open it and play it
//   several modules      -> a new playlist of them (unsaved changes asked first) that
//                           starts playing with the first
//   anything else        -> ignored, and the user is told which files
//
//   DropPlan plan = planDrop(parseUriList(text));
//   application.applyDrop(plan);
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvia {

// The local path of a file URI: "file:///p", "file://localhost/p" or "file:/p", with
// percent escapes decoded (the bytes are the path's bytes, UTF-8 as file managers write
// it). Empty for another scheme, another host, a malformed or NUL escape, or a path that
// is not absolute. A query or fragment part is not part of the path.
std::filesystem::path fileUriToPath(std::string_view uri);

struct UriList {
    std::vector<std::filesystem::path> files;  // local files, in the order given
    std::vector<std::string> rejected;         // URIs that name no local file
};

// A text/uri-list: one URI per line (CRLF or LF), lines starting with "#" are comments,
// blank lines are skipped.
UriList parseUriList(std::string_view text);

enum class DroppedFileKind { Module, Playlist, Other };

// What a file holds, by its content: a playlist file, a module of a known format, or
// anything else (also a missing file or a folder).
DroppedFileKind droppedFileKind(const std::filesystem::path& path);

enum class DropAction {
    Nothing,           // nothing to open (only the message, if any)
    OpenPlaylist,      // files[0] is a playlist
    PlayModule,        // files[0] is a module
    PlayAsNewPlaylist  // files (two or more) are modules
};

struct DropPlan {
    DropAction action = DropAction::Nothing;
    std::vector<std::filesystem::path> files;
    // What the user is told about the files that are not used; empty when all are.
    std::string message;
};

inline constexpr const char* kDropCaption = "Drop";

// Decides what a drop does. Modules take precedence: playlists dropped together with
// modules, or with other playlists, are ignored and named in the message, as are files
// that are neither.
DropPlan planDrop(const UriList& dropped,
                  const std::function<DroppedFileKind(const std::filesystem::path&)>& kindOf = droppedFileKind);

}  // namespace quorvia
