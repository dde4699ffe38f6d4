// Recognises a module file by its content and hands it to the loader of its format.
#pragma once

#include <filesystem>

#include "module/error_code.h"

namespace quorvia {

class Module;

enum ModuleFormat : int {
    kFormatUnknown = 0,
    kFormatXm = 1,
    kFormatMod = 2,
    kFormatMdl = 3,
    kFormatS3m = 4,
    kFormatAmf = 5,
    kFormatDsm = 6,
    kFormatPsmOld = 7,
    kFormatPsmNew = 8,
    kFormatStm = 9,
    kFormatMtm = 10,
    kFormatPtm = 11,
};

inline constexpr size_t kProbeSize = 2048;

// Format number 0..11 of the first 2048 bytes of a file (shorter files are zero-padded).
int detectFormatFromProbe(const uint8_t* probe);
int detectFormat(const std::filesystem::path& path);

// Loads a song of any recognised format; -8 for an unrecognised file.
ErrorCode loadModule(Module& module, const std::filesystem::path& path);

// A short name of a format number ("MOD", "XM", ...), "unknown" for 0. The names, the
// signatures and the loaders are rows of the format table (module/format_table.h).
const char* formatName(int format);

}  // namespace quorvia
