/*
 * Turns stereo 16-bit frames into a WAV, FLAC or raw PCM output and can patch frames already
 * written. openSink picks one of two paths, libsndfile through soundFile_ or a stdio stream
 * through stream_, and consume and closeSink follow whichever pointer is set. WAV and raw files
 * also keep a descriptor in fd_, which rewrite uses with dataOffset_ and framesWritten_ to find a
 * frame by arithmetic. A failure in consume or rewrite sets failed_, after which consume drops
 * further frames and rewrite refuses until openSink clears the state.
 */
#include "platform/file_output.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/file_io.h"

namespace quorvia {
namespace {

constexpr int kBytesPerFrame = 4;
// Frames read back and rewritten at a time.
constexpr int kRewriteFrames = 65536;

// Creates (or empties) the file at `path` for reading back too; write-only where the file
// allows no reading. -1 with errno set when neither works.
int createFile(const std::string& path, bool& readable) {
    readable = true;
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    // Only a permission failure earns the write-only attempt; for other errors the caller gets -1
    // with errno still describing this open.
    if (fd >= 0 || errno != EACCES) return fd;
    readable = false;
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
}

bool isRegularFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

FileOutput::FileOutput(std::string path, FileFormat format) : path_(std::move(path)), format_(format) {}

FileOutput::FileOutput(std::FILE* stream) : format_(FileFormat::RawPcm16), stream_(stream) {}

FileOutput::~FileOutput() { close(); }

std::optional<FileFormat> FileOutput::formatForPath(const std::string& path) {
    auto dot = path.find_last_of('.');
    // A slash after the last dot puts the dot in a directory name, so "mix.wav/take" has no
    // extension.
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
    framesWritten_ = 0;
    dataOffset_ = 0;
    rewritable_ = false;
    if (format_ == FileFormat::RawPcm16) {
        if (stream_ && !ownsStream_) return kOk;  // the caller's stream
        bool readable = false;
        int fd = createFile(path_, readable);
        stream_ = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
        if (!stream_) {
            // The text is built before the descriptor is closed, since close may change errno.
            errorText_ = path_ + ": " + std::strerror(errno);
            if (fd >= 0) ::close(fd);
            return kErrOpenDevice;
        }
        ownsStream_ = true;
        fd_ = fd;  // closed with the stream
        rewritable_ = readable && isRegularFile(fd);
        return kOk;
    }
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = (format_ == FileFormat::Wav ? SF_FORMAT_WAV : SF_FORMAT_FLAC) | SF_FORMAT_PCM_16;
    if (format_ == FileFormat::Flac) {
        SNDFILE* file = sf_open(path_.c_str(), SFM_WRITE, &info);
        if (!file) {
            errorText_ = path_ + ": " + sf_strerror(nullptr);
            return kErrOpenDevice;
        }
        soundFile_ = file;
        return kOk;
    }
    // A WAV file through a descriptor of our own, which stays open for rewrite(): the
    // header comes first, then the frames as little-endian 16-bit samples.
    bool readable = false;
    int fd = createFile(path_, readable);
    if (fd < 0) {
        errorText_ = path_ + ": " + std::strerror(errno);
        return kErrOpenDevice;
    }
    // SF_FALSE leaves the descriptor ours after sf_close, so closeSink closes it separately, as
    // the failure path below does.
    SNDFILE* file = sf_open_fd(fd, SFM_WRITE, &info, SF_FALSE);
    if (!file) {
        errorText_ = path_ + ": " + sf_strerror(nullptr);
        ::close(fd);
        return kErrOpenDevice;
    }
    soundFile_ = file;
    fd_ = fd;
    // The position after opening is taken as the start of the frames. On a pipe lseek gives -1,
    // which the test for header > 0 turns into not rewritable.
    const off_t header = ::lseek(fd, 0, SEEK_CUR);
    dataOffset_ = header;
    rewritable_ = readable && header > 0 && isRegularFile(fd);
    return kOk;
}

void FileOutput::consume(const int16_t* data, int frames) {
    if (failed_) return;
    if (soundFile_) {
        auto* file = static_cast<SNDFILE*>(soundFile_);
        if (sf_writef_short(file, data, frames) != frames) {
            failed_ = true;
            errorText_ = path_ + ": " + sf_strerror(file);
            return;
        }
        framesWritten_ += frames;
        return;
    }
    if (!stream_) return;
    // Little-endian bytes whatever the machine, in pieces of a fixed size.
    unsigned char bytes[4096];
    size_t samples = static_cast<size_t>(frames) * 2;
    for (size_t done = 0; done < samples;) {
        // The buffer holds 2048 samples, or 1024 frames, so 3000 frames (6000 samples) go out as
        // 2048, 2048 and 1904 samples.
        size_t n = std::min(samples - done, sizeof bytes / 2);
        for (size_t i = 0; i < n; ++i) {
            // The unsigned value yields the two's complement bytes: -2 becomes 0xFFFE, stored as
            // FE then FF.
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
    framesWritten_ += frames;
}

bool FileOutput::canRewrite() const { return isOpen() && rewritable_ && !failed_; }

bool FileOutput::rewrite(int64_t first, int64_t end, const std::function<void(int16_t* samples, int frames)>& change) {
    auto refuse = [&](const std::string& why) {
        // An earlier failure keeps its own text, so the user sees the first cause rather than the
        // refusal that follows from it.
        if (!failed_) errorText_ = path_ + ": " + why;
        failed_ = true;
        return false;
    };
    if (!canRewrite()) return refuse("cannot rewrite the written sound");
    if (first < 0 || first > end || end > framesWritten_) return refuse("rewrite beyond the written sound");
    if (first == end) return true;
    // Frames may still sit in the stdio buffer, where neither fstat nor pread on the descriptor
    // would see them.
    if (stream_ && std::fflush(stream_) != 0) return refuse(std::strerror(errno));
    // Everything written so far lies in the file, the frames last: the file ends exactly
    // where they do, else the frames are not where they are looked for.
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return refuse(std::strerror(errno));
    // With a dataOffset_ of 44 and 1000 frames written, the size must be 4044.
    if (st.st_size != dataOffset_ + framesWritten_ * kBytesPerFrame) return refuse("the written sound is not where expected");
    // The file's samples are little-endian: on a little-endian machine they are read and
    // written as they are, elsewhere their bytes are swapped on the way.
    std::vector<int16_t> samples(static_cast<size_t>(kRewriteFrames) * 2);
    auto swapBytes = [&](size_t count) {
        if constexpr (std::endian::native != std::endian::little)
            for (size_t i = 0; i < count; ++i) {
                auto v = static_cast<uint16_t>(samples[i]);
                samples[i] = static_cast<int16_t>(static_cast<uint16_t>(v << 8 | v >> 8));
            }
    };
    auto* bytes = reinterpret_cast<unsigned char*>(samples.data());
    for (int64_t frame = first; frame < end;) {
        // Rewriting frames 0 to 100000 takes pieces of 65536 and 34464 frames. A failure in a
        // later piece leaves the earlier ones changed in the file.
        const int n = static_cast<int>(std::min<int64_t>(kRewriteFrames, end - frame));
        const size_t size = static_cast<size_t>(n) * kBytesPerFrame;
        const int64_t offset = dataOffset_ + frame * kBytesPerFrame;
        if (!readAllAt(fd_, bytes, size, offset)) return refuse(std::strerror(errno));
        swapBytes(size / 2);
        change(samples.data(), n);
        swapBytes(size / 2);
        // Writing at an offset keeps the descriptor's position, so frames consumed later still
        // land at the end.
        if (!writeAllAt(fd_, bytes, size, offset)) return refuse(std::strerror(errno));
        frame += n;
    }
    return true;
}

ErrorCode FileOutput::closeSink() {
    ErrorCode result = kOk;
    // sf_close comes before close because it may still write through the descriptor, for instance
    // to complete the WAV header. For raw files fd_ is left alone here: fclose below closes it,
    // and a second close could hit a descriptor reused elsewhere.
    if (soundFile_) {
        if (sf_close(static_cast<SNDFILE*>(soundFile_)) != 0) result = kErrCloseDevice;
        soundFile_ = nullptr;
        if (fd_ >= 0 && ::close(fd_) != 0) result = kErrCloseDevice;
    }
    fd_ = -1;
    rewritable_ = false;
    if (stream_) {
        if (ownsStream_) {
            if (std::fclose(stream_) != 0) result = kErrCloseDevice;
            // The owned stream is forgotten so that a later openSink creates the file anew; a
            // caller's stream is kept for another round.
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
