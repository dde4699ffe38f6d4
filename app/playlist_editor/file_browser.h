// The playlist editor's file browser: the subdirectories and module files of one
// directory, and the walk through the directory tree.
//
//   FileBrowser browser(startDirectory(musicDir, home));
//   browser.open(browser.path());          // list it (falls back to "/")
//   browser.enter("Chiptunes");            // a subdirectory
//   browser.goUp();                        // ".." (nothing at "/")
//   browser.filePath(item.name);           // what to play or add
//
// Hidden entries (names beginning with ".") never show; of the files only module files
// (by extension, without regard to letter case) do. The items are in directory order;
// the editor sorts them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvia {

struct BrowserItem {
    std::string name;
    bool isDirectory = false;
    uint64_t size = 0;  // bytes; 0 for a directory
    bool selected = false;
};

// True for a file name whose extension is one of the module formats', or that starts with
// one as Amiga names do ("mod.title").
bool isModuleFileName(std::string_view name);

// The directory the browser starts in: the music directory when it is one, else the home
// directory when it is one, else "/".
std::string startDirectory(const std::optional<std::string>& musicDirectory,
                           const std::optional<std::string>& homeDirectory);

class FileBrowser {
public:
    explicit FileBrowser(std::string directory = "/") : path_(std::move(directory)) {}

    // Lists `directory` (an absolute path). When it cannot be listed the browser goes to
    // "/" instead; when that fails too it stays empty. False when `directory` failed.
    bool open(std::string directory);
    // Into a subdirectory of the current one.
    bool enter(std::string_view name);
    // To the parent directory; nothing at "/".
    void goUp();

    // The current directory: absolute, no trailing "/" except for the root itself.
    const std::string& path() const { return path_; }
    // The path of an item of the current directory.
    std::string filePath(std::string_view name) const;

    std::vector<BrowserItem> items;

private:
    bool list(const std::string& directory);
    std::string path_;
};

// The size column: "n/a" for a directory, else whole kilobytes ("0K" below 1024 bytes).
std::string browserSizeText(const BrowserItem& item);

}  // namespace quorvia
