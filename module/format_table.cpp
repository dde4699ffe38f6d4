#include "module/format_table.h"

#include <algorithm>
#include <cstring>

#include "module/format_detect.h"
#include "module/loaders/loaders.h"

namespace quorvia {
namespace {

template <size_t Offset, size_t N>
bool signatureAt(const uint8_t* probe, const char (&text)[N]) {
    static_assert(Offset + N - 1 <= kProbeSize);
    return std::memcmp(probe + Offset, text, N - 1) == 0;
}

bool isXm(const uint8_t* p) { return signatureAt<0>(p, "Extended Module:"); }
bool isMod(const uint8_t* p) { return modChannelCount(p + 1080) != 0; }
bool isMdl(const uint8_t* p) { return signatureAt<0>(p, "DMDL"); }
bool isS3m(const uint8_t* p) { return signatureAt<44>(p, "SCRM"); }
bool isAmf(const uint8_t* p) { return signatureAt<0>(p, "ASYLUM Music Format"); }
bool isDsm(const uint8_t* p) { return signatureAt<0>(p, "DSM\x10"); }
bool isPsmOld(const uint8_t* p) { return signatureAt<0>(p, "PSM\xFE"); }
bool isPsmNew(const uint8_t* p) { return signatureAt<0>(p, "PSM "); }
bool isStm(const uint8_t* p) { return signatureAt<20>(p, "!Scream!"); }
bool isMtm(const uint8_t* p) { return signatureAt<0>(p, "MTM\x10"); }
bool isPtm(const uint8_t* p) { return signatureAt<44>(p, "PTMF"); }

// The first match wins, so the order matters: a MOD tag at 1080 beats "SCRM" at 44, and
// "DMDL" beats "SCRM".
constexpr FormatRow kFormats[] = {
    {kFormatXm, "XM", "Fasttracker II Modules", "xm", "audio/x-xm", isXm, loadXm},
    {kFormatMod, "MOD", "Protracker Modules", "mod", "audio/x-mod", isMod, loadMod},
    {kFormatMdl, "MDL", "Digitracker 3 Modules", "mdl", "audio/x-mdl", isMdl, loadMdl},
    {kFormatS3m, "S3M", "Screamtracker 3 Modules", "s3m", "audio/x-s3m", isS3m, loadS3m},
    {kFormatAmf, "AMF", "Asylum Music Format", "amf", "audio/x-amf", isAmf, loadAmf},
    {kFormatDsm, "DSM", "DSIK Modules", "dsm", "audio/x-dsm", isDsm, loadDsm},
    {kFormatPsmOld, "PSM", "MASI Modules", "psm", "audio/x-psm", isPsmOld, loadPsmOld},
    {kFormatPsmNew, "PSM", "MASI Modules", "psm", "audio/x-psm", isPsmNew, loadPsmNew},
    {kFormatStm, "STM", "Screamtracker 2 Modules", "stm", "audio/x-stm", isStm, loadStm},
    // The shared MIME database files Multitracker songs under the MOD type.
    {kFormatMtm, "MTM", "Multitracker Modules", "mtm", "audio/x-mod", isMtm, loadMtm},
    {kFormatPtm, "PTM", "Polytracker Modules", "ptm", "audio/x-ptm", isPtm, loadPtm},
};

std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::span<const FormatRow> formatTable() { return kFormats; }

const FormatRow* findFormatRow(int format) {
    for (const FormatRow& row : kFormats) {
        if (row.format == format) return &row;
    }
    return nullptr;
}

std::vector<std::string> moduleExtensions() {
    std::vector<std::string> out;
    for (const FormatRow& row : kFormats) out.emplace_back(row.extension);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool hasModuleExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (ext.size() < 2) return false;
    ext = lowerCase(std::string_view(ext).substr(1));
    return std::any_of(std::begin(kFormats), std::end(kFormats),
                       [&](const FormatRow& row) { return ext == row.extension; });
}

std::vector<FileFilter> moduleFileFilters() {
    std::vector<FileFilter> filters;
    FileFilter all{"All Known Modules", {}};
    for (const FormatRow& row : kFormats) {
        std::string pattern = std::string("*.") + row.extension;
        if (std::find(all.patterns.begin(), all.patterns.end(), pattern) == all.patterns.end()) {
            all.patterns.push_back(pattern);
        }
    }
    filters.push_back(std::move(all));
    for (const std::string& ext : moduleExtensions()) {
        const FormatRow* row = nullptr;
        for (const FormatRow& r : kFormats) {
            if (ext == r.extension) {
                row = &r;
                break;
            }
        }
        filters.push_back({std::string(row->description) + " (." + ext + ")", {"*." + ext}});
    }
    return filters;
}

}  // namespace quorvia
