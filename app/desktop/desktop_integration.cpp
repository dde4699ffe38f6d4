/*
 * Installs the desktop entry, MIME package and icons under a data directory. The wanted files are
 * built in memory from the built-in bytes, then each is compared with the one on disk and written
 * only if it differs. Two flags gathered on the way decide, after the loop, which database tools
 * run.
 */
#include "app/desktop/desktop_integration.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>
#include <system_error>

#include "app/desktop/desktop_entry.h"
#include "playlist/atomic_file.h"

namespace quorvia {

// Built in from data/desktop/.
extern const unsigned char kDesktopEntry[];
extern const std::size_t kDesktopEntrySize;
extern const unsigned char kMimePackage[];
extern const std::size_t kMimePackageSize;
extern const unsigned char kIcon48[];
extern const std::size_t kIcon48Size;
extern const unsigned char kIcon256[];
extern const std::size_t kIcon256Size;

namespace fs = std::filesystem;

namespace {

constexpr const char* kEntryPath = "applications/org.quorvia.Quorvia.desktop";
// The name earlier versions wrote the entry under; two entries would show the program twice.
constexpr const char* kOldEntryPath = "applications/quorvia.desktop";
constexpr const char* kMimePath = "mime/packages/quorvia.xml";

// The braces pick the constructor from a pointer range, as pointers cannot be list elements of
// type uint8_t.
std::vector<uint8_t> bytesOf(const unsigned char* data, size_t size) { return {data, data + size}; }

// A file that is absent or cannot be opened counts as different, so the caller tries to write it.
bool sameContent(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<uint8_t> existing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return existing == bytes;
}

// Whether the file at `path` is an entry this program wrote: one that opens our playlists.
// A file of the user's own under that name is left alone.
bool isOurOldEntry(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // All three marks must be there. The line breaks around the Icon line make it match whole, so
    // Icon=quorvia2 does not count.
    return text.starts_with("[Desktop Entry]") && text.find("\nIcon=quorvia\n") != std::string::npos &&
           text.find("application/x-quorvia-playlist;") != std::string::npos;
}

}  // namespace

std::vector<DesktopFile> desktopFiles(const std::string& programPath) {
    std::vector<DesktopFile> files;
    std::string_view entryTemplate(reinterpret_cast<const char*>(kDesktopEntry), kDesktopEntrySize);
    if (auto entry = desktopEntryForProgram(entryTemplate, programPath))
        files.push_back({kEntryPath, std::vector<uint8_t>(entry->begin(), entry->end())});
    files.push_back({kMimePath, bytesOf(kMimePackage, kMimePackageSize)});
    files.push_back({"icons/hicolor/48x48/apps/quorvia.png", bytesOf(kIcon48, kIcon48Size)});
    files.push_back({"icons/hicolor/256x256/apps/quorvia.png", bytesOf(kIcon256, kIcon256Size)});
    return files;
}

std::optional<fs::path> userDataHome() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // An empty or relative value is passed over and HOME is tried next.
    if (dataHome && dataHome[0] == '/') return fs::path(dataHome);
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return fs::path(home) / ".local" / "share";
    return std::nullopt;
}

DesktopInstallResult installDesktopFiles(const fs::path& dataHome, const std::string& programPath,
                                         const ToolRunner& runTool) {
    DesktopInstallResult result;
    bool entryChanged = false;
    bool mimeChanged = false;
    for (const DesktopFile& file : desktopFiles(programPath)) {
        const fs::path path = dataHome / file.relativePath;
        if (sameContent(path, file.bytes)) continue;
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        // A failure is counted and the remaining files are still tried. The continue also skips
        // the flags, so no database is refreshed for a file that was not written.
        if (ec || !writeFileAtomically(path, file.bytes)) {
            ++result.failed;
            continue;
        }
        ++result.written;
        // Only these two files have a database to refresh here; a changed icon sets no flag.
        if (file.relativePath == kEntryPath) entryChanged = true;
        if (file.relativePath == kMimePath) mimeChanged = true;
    }
    const fs::path oldEntry = dataHome / kOldEntryPath;
    // Looks on disk, not at the loop's result: the new entry may have been there already, or be
    // missing because the path could not be quoted. In the latter case the old entry stays, so the
    // program keeps one.
    if (fs::exists(dataHome / kEntryPath) && isOurOldEntry(oldEntry)) {
        std::error_code ec;
        // True only if a file was really removed, which the entry database must also learn of.
        if (fs::remove(oldEntry, ec)) entryChanged = true;
    }
    if (mimeChanged) runTool({"update-mime-database", (dataHome / "mime").string()});
    // Runs after the removal, so one refresh covers both the new entry and the old one's end.
    if (entryChanged) runTool({"update-desktop-database", (dataHome / "applications").string()});
    return result;
}

}  // namespace quorvia
