#include "module/format_table.h"

#include <algorithm>
#include <cstring>

#include "module/loaders/loaders.h"
#include "module/module.h"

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

// The DOS trackers wrote their texts in the PC's code page.
TextEncoding dosText(const Module&) { return TextEncoding::Cp437; }

// MOD is the Amiga's format, whose texts are Latin-1, but PC trackers wrote it too. A tag
// only PC trackers use ("6CHN", "16CH", "TDZ4", ...), or a name byte in 128..159, where
// Latin-1 has no characters and code page 437 its accented letters, marks a PC song.
TextEncoding modText(const Module& m) {
    const std::string_view tag(m.signature, 4);
    const bool pcTag = tag.substr(1) == "CHN" || tag.substr(2) == "CH" ||
                       tag.substr(2) == "CN" || tag.substr(0, 3) == "TDZ";
    if (pcTag) return TextEncoding::Cp437;
    auto pcBytes = [](const char* text, size_t length) {
        for (size_t k = 0; k < length && text[k] != 0; ++k) {
            const auto b = static_cast<uint8_t>(text[k]);
            if (b >= 128 && b < 160) return true;
        }
        return false;
    };
    if (pcBytes(m.title, 32)) return TextEncoding::Cp437;
    for (unsigned i = 0; i < m.numInstruments && i < kMaxInstruments; ++i)
        if (pcBytes(m.instruments[i].name, sizeof m.instruments[i].name)) return TextEncoding::Cp437;
    for (unsigned i = 0; i < m.numSamples && i < kMaxSamples; ++i)
        if (pcBytes(m.samples[i].name, sizeof m.samples[i].name - 1)) return TextEncoding::Cp437;
    return TextEncoding::Latin1;
}

// The first match wins, so the order matters: "IMPM" at 0 beats a MOD tag at 1080 (which an
// Impulse Tracker file may hold by chance), a MOD tag beats "SCRM" at 44, and "DMDL" beats
// "SCRM".
constexpr FormatRow kFormats[] = {
    {"XM", "Fasttracker II Modules", "xm", "audio/x-xm", isXm, loadXm, dosText},
    {"IT", "Impulse Tracker", "it", "audio/x-it", isIt, loadIt, dosText},
    {"MOD", "Protracker Modules", "mod", "audio/x-mod", isMod, loadMod, modText},
    {"MDL", "Digitracker 3 Modules", "mdl", "audio/x-mdl", isMdl, loadMdl, dosText},
    {"S3M", "Screamtracker 3 Modules", "s3m", "audio/x-s3m", isS3m, loadS3m, dosText},
    {"AMF", "Asylum Music Format", "amf", "audio/x-amf", isAmf, loadAmf, dosText},
    {"DSM", "DSIK Modules", "dsm", "audio/x-dsm", isDsm, loadDsm, dosText},
    {"PSM", "MASI Modules", "psm", "audio/x-psm", isPsmOld, loadPsmOld, dosText},
    {"PSM", "MASI Modules", "psm", "audio/x-psm", isPsmNew, loadPsmNew, dosText},
    {"STM", "Screamtracker 2 Modules", "stm", "audio/x-stm", isStm, loadStm, dosText},
    // The shared MIME database files Multitracker songs under the MOD type.
    {"MTM", "Multitracker Modules", "mtm", "audio/x-mod", isMtm, loadMtm, dosText},
    {"PTM", "Polytracker Modules", "ptm", "audio/x-ptm", isPtm, loadPtm, dosText},
    // Without a signature, read from the header alone: tried after every other format.
    {"MOD", "Protracker Modules", "mod", "audio/x-mod", looksLikeMod15, loadMod15, modText},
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

std::string formatNameList() {
    std::vector<std::string> names;
    for (const FormatRow& row : kFormats) names.emplace_back(row.name);
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
    return list;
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
