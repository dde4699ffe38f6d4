// The formats Quorvia reads, one row each, in the order their signatures are tested.
//
// Everything that needs to know the formats reads this table: detection and loading
// (format_detect.cpp), the names the CLI prints, the directory walks of batch commands, the
// file chooser's filters and the desktop's MIME types. Adding a format is adding a row here
// and a loader file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "module/error_code.h"

namespace quorvia {

class Module;

struct FormatRow {
    int format;                   // the format number (ModuleFormat)
    const char* name;             // short name: "MOD", "XM", ...
    const char* description;      // "Protracker Modules", the file chooser's wording
    const char* extension;        // lower case, without the dot
    const char* mimeType;         // the desktop's type for files with that extension
    // True when the first kProbeSize bytes of a file (zero-padded) carry the signature.
    bool (*matches)(const uint8_t* probe);
    ErrorCode (*load)(Module& module, const std::filesystem::path& path);
};

// Every row, in detection order.
std::span<const FormatRow> formatTable();

// The row of a format number; null for 0 or an unknown number.
const FormatRow* findFormatRow(int format);

// The distinct file name extensions of the table, lower case, sorted.
std::vector<std::string> moduleExtensions();

// True when the path's extension is one of a module format, in any letter case.
bool hasModuleExtension(const std::filesystem::path& path);

// A file chooser filter: its shown name and its patterns ("*.mod").
struct FileFilter {
    std::string name;
    std::vector<std::string> patterns;
};

// "All Known Modules" with every extension, then one filter per extension in alphabetical
// order ("Protracker Modules (.mod)"). Patterns are lower case; a chooser that matches
// case-sensitively should accept the upper-case form too.
std::vector<FileFilter> moduleFileFilters();

}  // namespace quorvia
