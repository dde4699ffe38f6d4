// An offline output that writes the mix to a file: WAV or FLAC (16-bit stereo, through
// libsndfile), or raw little-endian 16-bit stereo PCM to a file or to a stream the caller
// owns (for `render -o -`: stdout). Driven by runOffline (mixer/offline_output.h):
//
//     FileOutput file("song.flac", FileFormat::Flac);
//     player.setOutput(&file);
//     ... start, runOffline(file, stopCondition), stop, closeDevice ...
//     if (file.failed()) ...   // a write failed (disk full, closed pipe)
//
// The file is created by open() and completed by close() (Mixer::closeDevice). While it is
// open, the frames of a WAV or raw file already written can be read back and changed in
// place (rewrite), for a writer that learns only later what some of them should be.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "mixer/offline_output.h"

namespace quorvia {

enum class FileFormat { Wav, Flac, RawPcm16 };

class FileOutput : public OfflineOutput {
public:
    FileOutput(std::string path, FileFormat format);
    // Raw PCM to a stream that stays open and belongs to the caller; it is flushed at close.
    explicit FileOutput(std::FILE* stream);
    ~FileOutput() override;
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;

    // The format named by a file name's extension (.wav, .flac, .raw or .pcm; any case).
    static std::optional<FileFormat> formatForPath(const std::string& path);

    // A write to the file or stream failed since open; the rest of the sound is dropped.
    bool failed() const { return failed_; }
    // Why open failed or the last write failed, for the user.
    const std::string& errorText() const { return errorText_; }

    // The output is open and its written frames can be rewritten: a WAV or raw output to a
    // regular file (not FLAC, whose frames are compressed, nor a stream, a pipe or a device).
    bool canRewrite() const;
    // Reads back the written frames [first, end) in pieces of at most 65536 frames (256 KB),
    // hands each piece to `change` (interleaved stereo samples, frame count) and writes it
    // back in place. False, with errorText and failed set, when the output cannot be
    // rewritten, the range lies outside what was written or reading or writing fails.
    bool rewrite(int64_t first, int64_t end, const std::function<void(int16_t* samples, int frames)>& change);

protected:
    // -6 when the file cannot be created.
    ErrorCode openSink(int sampleRate) override;
    void consume(const int16_t* data, int frames) override;
    // -5 when the file cannot be completed.
    ErrorCode closeSink() override;
    bool sinkFailed() const override { return failed_; }

private:
    std::string path_;
    FileFormat format_;
    std::FILE* stream_ = nullptr;     // raw output
    bool ownsStream_ = false;
    void* soundFile_ = nullptr;       // SNDFILE* for WAV and FLAC
    int fd_ = -1;                     // the WAV or raw file, read and written by rewrite()
    int64_t dataOffset_ = 0;          // where its first frame lies
    bool rewritable_ = false;
    int64_t framesWritten_ = 0;
    bool failed_ = false;
    std::string errorText_;
};

}  // namespace quorvia
