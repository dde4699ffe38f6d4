#include "platform/file_output.h"

#include <sndfile.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>

namespace quorvia {

FileOutput::FileOutput(std::string path, FileFormat format) : path_(std::move(path)), format_(format) {}

FileOutput::FileOutput(std::FILE* stream) : format_(FileFormat::RawPcm16), stream_(stream) {}

FileOutput::~FileOutput() { close(); }

std::optional<FileFormat> FileOutput::formatForPath(const std::string& path) {
    auto dot = path.find_last_of('.');
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return std::nullopt;
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "wav") return FileFormat::Wav;
    if (ext == "flac") return FileFormat::Flac;
    if (ext == "raw" || ext == "pcm") return FileFormat::RawPcm16;
    return std::nullopt;
}

ErrorCode FileOutput::openSink(int sampleRate) {
    failed_ = false;
    errorText_.clear();
    if (format_ == FileFormat::RawPcm16) {
        if (stream_ && !ownsStream_) return kOk;  // the caller's stream
        stream_ = std::fopen(path_.c_str(), "wb");
        if (!stream_) {
            errorText_ = path_ + ": " + std::strerror(errno);
            return kErrOpenDevice;
        }
        ownsStream_ = true;
        return kOk;
    }
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = (format_ == FileFormat::Wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
    SNDFILE* file = sf_open(path_.c_str(), SFM_WRITE, &info);
    if (!file) {
        errorText_ = path_ + ": " + sf_strerror(nullptr);
        return kErrOpenDevice;
    }
    soundFile_ = file;
    return kOk;
}

void FileOutput::consume(const int16_t* data, int frames) {
    if (failed_) return;
    if (soundFile_) {
        auto* file = static_cast<SNDFILE*>(soundFile_);
        if (sf_writef_short(file, data, frames) != frames) {
            failed_ = true;
            errorText_ = path_ + ": " + sf_strerror(file);
        }
        return;
    }
    if (!stream_) return;
    // Little-endian bytes whatever the machine, in pieces of a fixed size.
    unsigned char bytes[4096];
    size_t samples = static_cast<size_t>(frames) * 2;
    for (size_t done = 0; done < samples;) {
        size_t n = std::min(samples - done, sizeof bytes / 2);
        for (size_t i = 0; i < n; ++i) {
            auto v = static_cast<uint16_t>(data[done + i]);
            bytes[2 * i] = static_cast<unsigned char>(v & 0xFF);
            bytes[2 * i + 1] = static_cast<unsigned char>(v >> 8);
        }
        if (std::fwrite(bytes, 1, 2 * n, stream_) != 2 * n) {
            failed_ = true;
            errorText_ = (path_.empty() ? std::string("output stream") : path_) + ": " + std::strerror(errno);
            return;
        }
        done += n;
    }
}

ErrorCode FileOutput::closeSink() {
    ErrorCode result = kOk;
    if (soundFile_) {
        if (sf_close(static_cast<SNDFILE*>(soundFile_)) != 0) result = kErrCloseDevice;
        soundFile_ = nullptr;
    }
    if (stream_) {
        if (ownsStream_) {
            if (std::fclose(stream_) != 0) result = kErrCloseDevice;
            stream_ = nullptr;
            ownsStream_ = false;
        } else if (std::fflush(stream_) != 0) {
            result = kErrCloseDevice;
        }
    }
    if (result != kOk && errorText_.empty()) errorText_ = "cannot complete " + (path_.empty() ? "the output" : path_);
    if (result != kOk) failed_ = true;
    return result;
}

}  // namespace quorvia
