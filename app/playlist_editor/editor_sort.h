// The orders the playlist editor's two lists can be sorted in by a click on a column
// header. Each comparison gives <0, 0 or >0 (descending turns the sign around); names and
// extensions compare without regard to letter case.
//
//   browser:  0 Name, 1 Type (directories before files, then by name), 2 Ext., 3 Size
//   playlist: 0 Name, 1 No., 2 Ext.
//
// By extension, a name without one counts as greater than any name with one, so it comes
// last in ascending order; equal extensions fall back to the names.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/playlist_editor/file_browser.h"
#include "playlist/playlist_entry.h"

namespace quorvia {

inline constexpr int kBrowserColumns = 4;
inline constexpr int kPlaylistColumns = 5;  // Name, No., Ext., Title, Time

// The module extension of a name, as it is written there: the text after its last "."
// when that is a module format's extension, else the text before its first "." when that
// is one (Amiga names, "mod.title"); "" for any other name ("notes.txt", "song.v2").
std::string_view fileExtension(std::string_view name);
// Byte-wise comparison with ASCII letters folded to lower case.
int compareNoCase(std::string_view a, std::string_view b);
// Two names by extension, as described above.
int compareByExtension(std::string_view a, std::string_view b, bool descending);

int compareBrowserItems(const BrowserItem& a, const BrowserItem& b, int column, bool descending);
int comparePlaylistEntries(const PlaylistEntry& a, const PlaylistEntry& b, int column, bool descending);

}  // namespace quorvia
