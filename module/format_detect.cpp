#include "module/format_detect.h"

#include "module/file_stream.h"
#include "module/format_table.h"
#include "module/module.h"

namespace quorvia {

int detectFormatFromProbe(const uint8_t* probe) {
    for (const FormatRow& row : formatTable()) {
        if (row.matches(probe)) return row.format;
    }
    return kFormatUnknown;
}

int detectFormat(const std::filesystem::path& path) {
    uint8_t probe[kProbeSize] = {};
    FileStream stream(path);
    stream.readPadded(probe, kProbeSize);
    return detectFormatFromProbe(probe);
}

ErrorCode loadModule(Module& module, const std::filesystem::path& path) {
    const FormatRow* row = findFormatRow(detectFormat(path));
    if (row == nullptr) return kErrLoaderFailed;
    return row->load(module, path);
}

const char* formatName(int format) {
    const FormatRow* row = findFormatRow(format);
    return row != nullptr ? row->name : "unknown";
}

}  // namespace quorvia
