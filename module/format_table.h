// The formats Quorvia reads, one row each, in the order their signatures are tested.
//
// This table is the only list of formats. Detection and loading (format_detect.cpp), the
// names the CLI prints, the directory walks of batch commands, the file chooser's filters
// and the desktop's MIME types all read it. A format is identified by its row: detection
// hands back a row pointer, null for a file no row recognises.
//
// Adding a format: write module/loaders/NAME_loader.cpp with an entry
// `LoadResult loadName(Module&, std::span<const uint8_t>)` (declared in loaders.h) that reads
// its headers through a ByteReader, then add one row below with the signature test.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "module/byte_reader.h"
#include "module/load_result.h"
#include "module/text_encoding.h"

namespace quorvia {

class Module;

struct FormatRow {
    const char* name;             // short name: "MOD", "XM", ...
    const char* description;      // "Protracker Modules", the file chooser's wording
    const char* extension;        // lower case, without the dot
    const char* mimeType;         // the desktop's type for files with that extension
    // True when the file's first bytes carry the signature. Reads past the end give zeros,
    // so a short file is tested as if padded with zeros.
    bool (*matches)(ByteReader head);
    // Clears the module and loads the whole file's bytes into it: 0, -7 or -8 (with the reason).
    LoadResult (*load)(Module& module, std::span<const uint8_t> bytes);
    // The code page of the song's texts (title, names, message), from the loaded song.
    TextEncoding (*textEncoding)(const Module& module);
};

// Bytes at the start of a file that every signature lies within.
inline constexpr size_t kSignatureBytes = 2048;

// Every row, in detection order.
std::span<const FormatRow> formatTable();

// The distinct file name extensions of the table, lower case, sorted.
std::vector<std::string> moduleExtensions();

// The formats' short names, each once, in alphabetical order and joined by ", "
// ("AMF, DSM, IT, ..."), for help texts and the About box.
std::string formatNameList();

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
