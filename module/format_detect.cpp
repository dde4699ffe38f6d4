/*
 * Matches a song's first bytes against the format table and passes all its bytes to the matching
 * row's loader. The path versions only read the file, then call the span versions, so both share
 * one detection.
 */
#include "module/format_detect.h"

#include <algorithm>
#include <fstream>
#include <vector>

#include "module/module.h"
#include "module/song_file_read.h"

namespace quorvia {

const FormatRow* detectFormat(std::span<const uint8_t> bytes) {
    // first() must not be asked for more than the span holds. Each row gets its own copy of the
    // reader, so one check's seek does not move the next.
    const ByteReader head(bytes.first(std::min(bytes.size(), kSignatureBytes)));
    for (const FormatRow& row : formatTable()) {
        if (row.matches(head)) return &row;
    }
    return nullptr;
}

const FormatRow* detectFormat(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return nullptr;
    std::vector<uint8_t> head(kSignatureBytes);
    in.read(reinterpret_cast<char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // A short file ends the read early; only the bytes that arrived are kept.
    head.resize(static_cast<size_t>(in.gcount()));
    return detectFormat(head);
}

LoadResult loadModule(Module& module, std::span<const uint8_t> bytes) {
    if (bytes.empty()) return {kErrLoaderFailed, "the file is empty"};
    const FormatRow* row = detectFormat(bytes);
    if (row == nullptr) return {kErrLoaderFailed, "not a module: no known signature"};
    LoadResult result = row->load(module, bytes);
    // The encoding can depend on the loaded names and tag, so it is chosen after the load.
    if (result.code == kOk) {
        module.format = row;
        module.textEncoding = row->textEncoding(module);
    }
    return result;
}

LoadResult loadModule(Module& module, const std::filesystem::path& path) {
    FileBytes bytes;
    switch (const SongFileRead read = readSongFile(path, bytes)) {
        case SongFileRead::Ok: return loadModule(module, bytes);
        case SongFileRead::OutOfMemory: return {kErrOutOfMemory, "not enough memory to read it"};
        default: return {kErrLoaderFailed, std::string("the file ") + songFileReadText(read)};
    }
}

const char* formatName(const FormatRow* format) { return format != nullptr ? format->name : "unknown"; }

}  // namespace quorvia
