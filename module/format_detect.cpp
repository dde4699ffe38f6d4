#include "module/format_detect.h"

#include <cstring>

#include "module/file_stream.h"
#include "module/loaders/loaders.h"
#include "module/module.h"

namespace quorvia {
namespace {

bool bytesAt(const uint8_t* probe, size_t offset, const void* text, size_t length) {
    return std::memcmp(probe + offset, text, length) == 0;
}

}  // namespace

int detectFormatFromProbe(const uint8_t* p) {
    if (bytesAt(p, 0, "Extended Module:", 16)) return kFormatXm;
    if (modChannelCount(p + 1080) != 0) return kFormatMod;
    if (bytesAt(p, 0, "DMDL", 4)) return kFormatMdl;
    if (bytesAt(p, 44, "SCRM", 4)) return kFormatS3m;
    if (bytesAt(p, 0, "ASYLUM Music Format", 19)) return kFormatAmf;
    if (bytesAt(p, 0, "DSM\x10", 4)) return kFormatDsm;
    if (bytesAt(p, 0, "PSM\xFE", 4)) return kFormatPsmOld;
    if (bytesAt(p, 0, "PSM ", 4)) return kFormatPsmNew;
    if (bytesAt(p, 20, "!Scream!", 8)) return kFormatStm;
    if (bytesAt(p, 0, "MTM\x10", 4)) return kFormatMtm;
    if (bytesAt(p, 44, "PTMF", 4)) return kFormatPtm;
    return kFormatUnknown;
}

int detectFormat(const std::filesystem::path& path) {
    uint8_t probe[kProbeSize] = {};
    FileStream stream(path);
    stream.readPadded(probe, kProbeSize);
    return detectFormatFromProbe(probe);
}

ErrorCode loadModule(Module& module, const std::filesystem::path& path) {
    switch (detectFormat(path)) {
        case kFormatXm: return loadXm(module, path);
        case kFormatMod: return loadMod(module, path);
        case kFormatMdl: return loadMdl(module, path);
        case kFormatS3m: return loadS3m(module, path);
        case kFormatAmf: return loadAmf(module, path);
        case kFormatDsm: return loadDsm(module, path);
        case kFormatPsmOld: return loadPsmOld(module, path);
        case kFormatPsmNew: return loadPsmNew(module, path);
        case kFormatStm: return loadStm(module, path);
        case kFormatMtm: return loadMtm(module, path);
        case kFormatPtm: return loadPtm(module, path);
        default: return kErrLoaderFailed;
    }
}

const char* formatName(int format) {
    static const char* const names[] = {"unknown", "XM",  "MOD",     "MDL",     "S3M", "AMF",
                                        "DSM",     "PSM", "PSM",     "STM",     "MTM", "PTM"};
    if (format < 0 || format > kFormatPtm) return names[0];
    return names[format];
}

}  // namespace quorvia
