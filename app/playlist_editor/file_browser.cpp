/*
 * Reads one directory into `items` and keeps path_ as the place they came from. list() does the
 * reading and filtering, open() adds the fallback to the root, and enter() and goUp() only work
 * out a path and hand it to open().
 */
#include "app/playlist_editor/file_browser.h"

#include <filesystem>
#include <system_error>

#include "module/format_table.h"

namespace quorvia {

namespace fs = std::filesystem;

namespace {

bool isDirectory(const std::string& path) {
    std::error_code ec;
    // With an error code, an unreadable or missing path gives false instead of an exception.
    return !path.empty() && fs::is_directory(path, ec);
}

}  // namespace

bool isModuleFileName(std::string_view name) {
    if (hasModuleExtension(fs::path(std::string(name)))) return true;
    // Named the Amiga way, the format first: "mod.title".
    const size_t dot = name.find('.');
    // The part before the first dot is tried as an extension: "mod.title" is tested as "x.mod".
    // Both sides of the dot must be non-empty.
    return dot != std::string_view::npos && dot > 0 && dot + 1 < name.size() &&
           hasModuleExtension(fs::path("x." + std::string(name.substr(0, dot))));
}

std::string startDirectory(const std::optional<std::string>& musicDirectory,
                           const std::optional<std::string>& homeDirectory) {
    if (musicDirectory && isDirectory(*musicDirectory)) return *musicDirectory;
    if (homeDirectory && isDirectory(*homeDirectory)) return *homeDirectory;
    return "/";
}

bool FileBrowser::list(const std::string& directory) {
    items.clear();
    std::error_code ec;
    fs::directory_iterator it(directory, ec);
    if (ec) return false;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;  // what was listed so far stays
        std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.') continue;
        BrowserItem item;
        item.name = std::move(name);
        // Kept apart from `ec`, so trouble with one entry does not end the listing.
        std::error_code statError;
        item.isDirectory = it->is_directory(statError);  // follows symbolic links
        if (!item.isDirectory) {
            if (!isModuleFileName(item.name)) continue;
            uint64_t size = it->file_size(statError);
            // On failure file_size() returns the largest possible value, so the size is set to 0
            // instead.
            item.size = statError ? 0 : size;
        }
        items.push_back(std::move(item));
    }
    // Reached only once the directory has opened; a failed listing leaves path_ alone, but `items`
    // is already empty.
    path_ = directory;
    while (path_.size() > 1 && path_.back() == '/') path_.pop_back();
    return true;
}

bool FileBrowser::open(std::string directory) {
    if (!directory.empty() && directory.front() == '/' && list(directory)) return true;
    const std::string root(1, '/');
    list(root);
    // Set even when the root could not be listed, so path_ never keeps the directory that failed.
    path_ = root;
    return false;
}

bool FileBrowser::enter(std::string_view name) { return open(filePath(name)); }

void FileBrowser::goUp() {
    if (path_ == "/") return;
    size_t slash = path_.rfind('/');
    // "/music/old" becomes "/music"; for "/music" the only slash is at 0, and cutting there would
    // leave an empty path.
    open(slash == 0 || slash == std::string::npos ? "/" : path_.substr(0, slash));
}

std::string FileBrowser::filePath(std::string_view name) const {
    std::string result = path_;
    if (result.empty() || result.back() != '/') result += '/';
    result += name;
    return result;
}

std::string browserSizeText(const BrowserItem& item) {
    if (item.isDirectory) return "n/a";
    // Integer division rounds down: 2047 bytes show as "1K".
    return std::to_string(item.size / 1024) + "K";
}

}  // namespace quorvia
