#include "cli/render_amplification.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "mixer/mixer.h"
#include "platform/file_io.h"
#include "platform/file_output.h"

namespace quorvia::cli {
namespace {

constexpr int kBytesPerFrame = 4;
// Frames brought to the final amplification at a time.
constexpr int kChunkFrames = 16384;

// A file without a name in `directory`; where the file system has no such files, a named
// one that loses its name at once. -1 (errno set) when neither can be made.
int createUnnamedFile(const std::string& directory) {
    int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) return fd;
    std::string name = directory + "/.quorvia-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd >= 0) ::unlink(name.c_str());
    return fd;
}

}  // namespace

const char* amplificationName(int shift) {
    return shift <= 0 ? "x4" : shift == 1 ? "x2" : "none";
}

std::string defaultTemporaryDirectory() {
    const char* tmp = std::getenv("TMPDIR");
    return tmp && *tmp ? tmp : "/tmp";
}

AutoAmplifiedOutput::AutoAmplifiedOutput(FileOutput& target, std::string directory)
    : target_(target), directory_(directory.empty() ? std::string(".") : std::move(directory)) {}

AutoAmplifiedOutput::~AutoAmplifiedOutput() { close(); }

ErrorCode AutoAmplifiedOutput::open(int sampleRate, Mixer* owner) {
    if (isOpen()) return kErrOpenDevice;
    failed_ = false;
    errorText_.clear();
    segments_.clear();
    framesKept_ = 0;
    passing_ = false;
    ErrorCode code = target_.open(sampleRate, owner);
    if (code != kOk) return code;
    direct_ = target_.canRewrite();
    code = OfflineOutput::open(sampleRate, owner);
    if (code != kOk) {
        target_.close();
        return code;
    }
    mixer_ = owner;
    rising_ = RisingAmplification{};
    rising_.limitFrames(frameLimit());
    bufferShift_[0] = bufferShift_[1] = 0;
    owner->ampShift = 0;
    owner->risingAmplification = &rising_;
    return kOk;
}

int AutoAmplifiedOutput::write(const int16_t* data, int frames) {
    int result = OfflineOutput::write(data, frames);
    // The mixer has just converted this buffer, at the shift it holds now.
    if (result == 0 && mixer_)
        bufferShift_[data == mixer_->outputBuffers[1] ? 1 : 0] = mixer_->ampShift.load(std::memory_order_relaxed);
    return result;
}

ErrorCode AutoAmplifiedOutput::close() {
    if (mixer_ && mixer_->risingAmplification == &rising_) mixer_->risingAmplification = nullptr;
    mixer_ = nullptr;
    ErrorCode kept = OfflineOutput::close();
    ErrorCode written = target_.close();
    return kept != kOk ? kept : written;
}

ErrorCode AutoAmplifiedOutput::openSink(int) {
    if (direct_) return kOk;
    const std::string directories[] = {directory_, defaultTemporaryDirectory()};
    int error = 0;
    for (const auto& directory : directories) {
        fd_ = createUnnamedFile(directory);
        if (fd_ >= 0) {
            usedDirectory_ = directory;
            return kOk;
        }
        if (error == 0) error = errno;
    }
    usedDirectory_ = directory_;
    fail("cannot create a temporary file", error);
    return kErrOpenDevice;
}

void AutoAmplifiedOutput::consume(const int16_t* data, int frames) {
    if (failed()) return;
    const int shift = bufferShift_[mixer_ && data == mixer_->outputBuffers[1] ? 1 : 0];
    if (segments_.empty() || segments_.back().shift != shift) segments_.push_back({framesKept_, shift});
    if (direct_) {
        if (target_.writeThrough(data, frames)) framesKept_ += frames;
        return;
    }
    // At the largest shift the amplification is final: what was kept goes out, and from
    // then on the sound passes straight through.
    if (shift >= RisingAmplification::kMaxShift && !passing_) {
        if (!writeKept()) return;
        passing_ = true;
    }
    if (passing_) {
        target_.writeThrough(data, frames);
        return;
    }
    if (!writeAll(fd_, data, static_cast<size_t>(frames) * kBytesPerFrame)) {
        fail("cannot write the temporary file", errno);
        return;
    }
    framesKept_ += frames;
}

ErrorCode AutoAmplifiedOutput::closeSink() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return kOk;
}

int AutoAmplifiedOutput::finalShift() const {
    int shift = 0;
    for (const auto& segment : segments_) shift = std::max(shift, segment.shift);
    return shift;
}

bool AutoAmplifiedOutput::finish() {
    if (!isOpen() || failed()) return false;
    if (passing_) return true;
    passing_ = true;
    return direct_ ? rewriteWritten() : writeKept();
}

bool AutoAmplifiedOutput::rewriteWritten() {
    // As in writeKept: the samples written below the final shift, shifted on by the
    // difference, become the samples the final shift gives their sums. The shift only
    // rose, so only the frames before its last rise change.
    const int last = finalShift();
    for (size_t s = 0; s < segments_.size() && segments_[s].shift < last; ++s) {
        const int64_t end = s + 1 < segments_.size() ? segments_[s + 1].frame : framesKept_;
        const int extra = last - segments_[s].shift;
        bool rewritten = target_.rewrite(segments_[s].frame, end, [extra](int16_t* samples, int frames) {
            RisingAmplification::shiftFurther(samples, static_cast<size_t>(frames) * 2, extra);
        });
        if (!rewritten) return false;
    }
    return true;
}

bool AutoAmplifiedOutput::writeKept() {
    // Each sample kept below the final shift is its sum shifted without clipping, so
    // shifting it on by the difference gives the sample the final shift gives the sum.
    const int last = finalShift();
    std::vector<int16_t> chunk(static_cast<size_t>(kChunkFrames) * 2);
    for (size_t s = 0; s < segments_.size(); ++s) {
        const int64_t end = s + 1 < segments_.size() ? segments_[s + 1].frame : framesKept_;
        const int extra = last - segments_[s].shift;
        for (int64_t frame = segments_[s].frame; frame < end;) {
            const int n = static_cast<int>(std::min<int64_t>(kChunkFrames, end - frame));
            if (!readAllAt(fd_, chunk.data(), static_cast<size_t>(n) * kBytesPerFrame, frame * kBytesPerFrame)) {
                fail("cannot read the temporary file", errno);
                return false;
            }
            RisingAmplification::shiftFurther(chunk.data(), static_cast<size_t>(n) * 2, extra);
            if (!target_.writeThrough(chunk.data(), n)) return false;
            frame += n;
        }
    }
    return true;
}

bool AutoAmplifiedOutput::sinkFailed() const { return failed(); }

bool AutoAmplifiedOutput::failed() const { return failed_ || target_.failed(); }

const std::string& AutoAmplifiedOutput::errorText() const {
    return errorText_.empty() ? target_.errorText() : errorText_;
}

void AutoAmplifiedOutput::fail(const std::string& what, int error) {
    failed_ = true;
    errorText_ = usedDirectory_ + ": " + what + ": " + std::strerror(error);
}

}  // namespace quorvia::cli
