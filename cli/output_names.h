// The names of a batch's output files, decided before any song is rendered: each song's
// file name with the output format's extension in place of its own. Songs that would get
// the same name (the same name in different folders, or one song with two extensions)
// get distinct ones: the first in input order keeps the name, later ones take "-2", "-3",
// ... after the stem, skipping every name another song has by right. Names are compared
// ignoring letter case, so the files stay distinct on case-insensitive file systems too.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quorvia::cli {

// One output file name per song, in the songs' order; `extension` without the dot.
std::vector<std::string> outputNames(const std::vector<std::filesystem::path>& songs, const std::string& extension);

}  // namespace quorvia::cli
