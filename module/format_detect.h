// Recognises a module file by its content and hands it to the loader of its format.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "module/load_result.h"
#include "module/format_table.h"

namespace quorvia {

class Module;

// The row of the first format whose signature the bytes carry (only the first
// kSignatureBytes are looked at); null when no format matches.
const FormatRow* detectFormat(std::span<const uint8_t> bytes);
// The same for a file, of which only the start is read; null for a file that cannot be read.
const FormatRow* detectFormat(const std::filesystem::path& path);

// Loads a song of any recognised format from its bytes; -8 for bytes no format recognises
// (the module is then left as it was). A refusal carries its reason ("not a module: no
// known signature", "cut short: ...").
LoadResult loadModule(Module& module, std::span<const uint8_t> bytes);
// Reads the file once (kMaxSongFileBytes at most) and loads it; -8 for a file that cannot be
// read, is too large or is not recognised, -7 when memory runs out.
LoadResult loadModule(Module& module, const std::filesystem::path& path);

// The short name of a detected format ("MOD", "XM", ...), "unknown" for null.
const char* formatName(const FormatRow* format);

}  // namespace quorvia
