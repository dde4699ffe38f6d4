/*
 * Turns a column number and a direction into a three-way order for two list items. Both list
 * comparisons switch on the column and build on the same helpers: case-folded text, plain numbers,
 * and the extension found in a name. The direction ends up as a sign of 1 or -1 that multiplies
 * the result, so equal items stay equal either way. Nothing here keeps state.
 */
#include "app/playlist_editor/editor_sort.h"

#include <filesystem>

#include "module/format_table.h"

namespace quorvia {

namespace {

int signOf(bool descending) { return descending ? -1 : 1; }

// Compares instead of subtracting, because a difference of unsigned sizes would wrap around rather
// than go negative.
template <class T>
int threeWay(T a, T b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

// The result is a view into `name`, so it is valid only as long as the caller's characters are.
// For "mod.my.song" the last part "song" is no module extension, so the first part "mod" is
// returned.
std::string_view fileExtension(std::string_view name) {
    auto isModuleExtension = [](std::string_view ext) {
        return !ext.empty() && hasModuleExtension(std::filesystem::path("x." + std::string(ext)));
    };
    const size_t last = name.rfind('.');
    if (last == std::string_view::npos) return {};
    if (isModuleExtension(name.substr(last + 1))) return name.substr(last + 1);
    const size_t first = name.find('.');
    if (first > 0 && isModuleExtension(name.substr(0, first))) return name.substr(0, first);
    return {};
}

int compareNoCase(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Unsigned, so that bytes above 127 sort after ASCII even where char is signed.
        auto x = static_cast<unsigned char>(lower(a[i]));
        auto y = static_cast<unsigned char>(lower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // With one a prefix of the other, the shorter comes first: "mod" before "module".
    return threeWay(a.size(), b.size());
}

int compareByExtension(std::string_view a, std::string_view b, bool descending) {
    int sign = signOf(descending);
    std::string_view ea = fileExtension(a);
    std::string_view eb = fileExtension(b);
    // A name without an extension is greater than one with: both directions must agree,
    // or the sort has no consistent order to reach.
    if (ea.empty() != eb.empty()) return ea.empty() ? sign : -sign;
    int c = compareNoCase(ea, eb);
    if (c == 0) c = compareNoCase(a, b);
    return sign * c;
}

int compareBrowserItems(const BrowserItem& a, const BrowserItem& b, int column, bool descending) {
    int sign = signOf(descending);
    switch (column) {
    case 1:
        if (a.isDirectory != b.isDirectory) return a.isDirectory ? -sign : sign;
        [[fallthrough]];
    case 0:
        return sign * compareNoCase(a.name, b.name);
    case 2:
        // The direction is passed on and not multiplied in again, since a second sign would cancel
        // the first.
        return compareByExtension(a.name, b.name, descending);
    case 3:
        return sign * threeWay(a.size, b.size);
    default:
        return 0;
    }
}

int comparePlaylistEntries(const PlaylistEntry& a, const PlaylistEntry& b, int column, bool descending) {
    int sign = signOf(descending);
    switch (column) {
    case 0:
        return sign * compareNoCase(a.name, b.name);
    case 1:
        return sign * threeWay(a.number, b.number);
    case 2:
        return compareByExtension(a.name, b.name, descending);
    case 3:
        return sign * compareNoCase(a.title, b.title);
    case 4:
        return sign * threeWay(a.lengthSeconds, b.lengthSeconds);
    default:
        return 0;
    }
}

}  // namespace quorvia
