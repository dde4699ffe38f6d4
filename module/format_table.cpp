/*
 * Holds the signature tests and the table that ties each one to its names and loader. Detection
 * walks the rows in order and stops at the first match, whereas the extension and file chooser
 * helpers derive their lists from the same rows, so a new row reaches them without further
 * changes. Two rows may share an extension, which is why those helpers remove duplicates.
 */
#include "module/format_table.h"

#include <algorithm>
#include <cstring>

#include "module/loaders/loaders.h"

namespace quorvia {
namespace {

// True when the text (without its terminating zero) lies at the offset.
template <size_t N>
bool signatureAt(ByteReader head, uint64_t offset, const char (&text)[N]) {
    // N counts the terminating zero of the literal, so "SCRM" has N = 5 and 4 bytes are compared.
    // The reader is passed by value, so seeking here does not move the caller's copy.
    char found[N - 1];
    head.seek(offset);
    head.read(found, N - 1);
    return std::memcmp(found, text, N - 1) == 0;
}

bool isXm(ByteReader h) { return signatureAt(h, 0, "Extended Module:"); }
// There is no single text to compare: the tag counts as a signature when modChannelCount() gets a
// nonzero channel count from the four bytes at 1080.
bool isMod(ByteReader h) {
    uint8_t tag[4];
    h.seek(1080);
    h.read(tag, sizeof tag);
    return modChannelCount(tag) != 0;
}
bool isMdl(ByteReader h) { return signatureAt(h, 0, "DMDL"); }
bool isS3m(ByteReader h) { return signatureAt(h, 44, "SCRM"); }
bool isAmf(ByteReader h) { return signatureAt(h, 0, "ASYLUM Music Format"); }
bool isDsm(ByteReader h) { return signatureAt(h, 0, "DSM\x10"); }
bool isPsmOld(ByteReader h) { return signatureAt(h, 0, "PSM\xFE"); }
// The fourth byte, a space here and 0xFE in isPsmOld(), keeps the two PSM tests from both matching
// one file.
bool isPsmNew(ByteReader h) { return signatureAt(h, 0, "PSM "); }
bool isStm(ByteReader h) { return signatureAt(h, 20, "!Scream!"); }
bool isMtm(ByteReader h) { return signatureAt(h, 0, "MTM\x10"); }
bool isPtm(ByteReader h) { return signatureAt(h, 44, "PTMF"); }
bool isIt(ByteReader h) { return signatureAt(h, 0, "IMPM"); }

// The first match wins, so the order matters: "IMPM" at 0 beats a MOD tag at 1080 (which an
// Impulse Tracker file may hold by chance), a MOD tag beats "SCRM" at 44, and "DMDL" beats
// "SCRM".
constexpr FormatRow kFormats[] = {
    {"XM", "Fasttracker II Modules", "xm", "audio/x-xm", isXm, loadXm},
    {"IT", "Impulse Tracker", "it", "audio/x-it", isIt, loadIt},
    {"MOD", "Protracker Modules", "mod", "audio/x-mod", isMod, loadMod},
    {"MDL", "Digitracker 3 Modules", "mdl", "audio/x-mdl", isMdl, loadMdl},
    {"S3M", "Screamtracker 3 Modules", "s3m", "audio/x-s3m", isS3m, loadS3m},
    {"AMF", "Asylum Music Format", "amf", "audio/x-amf", isAmf, loadAmf},
    {"DSM", "DSIK Modules", "dsm", "audio/x-dsm", isDsm, loadDsm},
    {"PSM", "MASI Modules", "psm", "audio/x-psm", isPsmOld, loadPsmOld},
    {"PSM", "MASI Modules", "psm", "audio/x-psm", isPsmNew, loadPsmNew},
    {"STM", "Screamtracker 2 Modules", "stm", "audio/x-stm", isStm, loadStm},
    // The shared MIME database files Multitracker songs under the MOD type.
    {"MTM", "Multitracker Modules", "mtm", "audio/x-mod", isMtm, loadMtm},
    {"PTM", "Polytracker Modules", "ptm", "audio/x-ptm", isPtm, loadPtm},
};

// Changes ASCII letters only and leaves other bytes alone, so the result does not depend on the
// locale.
std::string lowerCase(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

}  // namespace

std::span<const FormatRow> formatTable() { return kFormats; }

std::vector<std::string> moduleExtensions() {
    std::vector<std::string> out;
    for (const FormatRow& row : kFormats) out.emplace_back(row.extension);
    // unique() drops only neighbouring duplicates, so the sort must come first; it brings the two
    // "psm" entries together.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool hasModuleExtension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    // The extension includes its dot: a path without one gives an empty string and "song." gives
    // just ".", neither of which leaves anything to compare.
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
        // The list is searched instead of sorted, so the combined filter keeps its patterns in
        // table order.
        if (std::find(all.patterns.begin(), all.patterns.end(), pattern) == all.patterns.end()) {
            all.patterns.push_back(pattern);
        }
    }
    filters.push_back(std::move(all));
    for (const std::string& ext : moduleExtensions()) {
        // The extension came from this same table, so the search below always finds a row before
        // the pointer is used. For a shared extension the first row supplies the description.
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
