// The amplification `render` uses by default: the loudest of x4, x2 and none under which
// the song does not clip, found in the one pass that renders it. The song plays into an
// AutoAmplifiedOutput while the mixer raises its amplification whenever the song gets
// louder (mixer/rising_amplification.h); once the song is over, the sound written before
// the last rise is brought to the final amplification, giving the same bytes as a render
// at that amplification:
//
//     FileOutput file(path, format);
//     AutoAmplifiedOutput output(file, directory);   // the temporary file's directory
//     output.setFrameLimit(limit);                   // not on `file`
//     player.setOutput(&output);
//     player.start(...);  runOffline(output, ...);
//     if (played to the end) output.finish();        // the final amplification
//     player.stop();                                 // closes both
//     output.amplification();                        // "x4", "x2" or "none"
//
// A WAV or raw file is written as the song plays; at the end the frames written at a
// louder amplification than the final one are read back and rewritten in place
// (FileOutput::rewrite). A FLAC file or a stream cannot be rewritten: there the sound is
// kept in a temporary file as 16-bit stereo until the amplification is known, or reaches
// "none" (then it cannot change any more, so the kept sound is written out there and the
// rest passes straight through). The temporary file has no name (or loses it at once), so
// nothing is left behind however the program ends.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mixer/offline_output.h"
#include "mixer/rising_amplification.h"

namespace quorvia {
class FileOutput;
}

namespace quorvia::cli {

inline constexpr const char* kAutoAmplification = "auto";

// The name of an amplification shift: "x4", "x2" or "none".
const char* amplificationName(int shift);

// Where temporary files go when there is no better place: $TMPDIR, else /tmp.
std::string defaultTemporaryDirectory();

class AutoAmplifiedOutput : public OfflineOutput {
public:
    // `target` must outlive this output; it is opened and closed with it. The temporary
    // file goes into `directory` ("" the current one), or defaultTemporaryDirectory()
    // where that fails.
    AutoAmplifiedOutput(FileOutput& target, std::string directory);
    ~AutoAmplifiedOutput() override;
    AutoAmplifiedOutput(const AutoAmplifiedOutput&) = delete;
    AutoAmplifiedOutput& operator=(const AutoAmplifiedOutput&) = delete;

    // Opens the target, then the temporary file where the target cannot be rewritten; the
    // mixer starts at x4 and raises its amplification as the song needs.
    ErrorCode open(int sampleRate, Mixer* owner) override;
    int write(const int16_t* data, int frames) override;
    ErrorCode close() override;

    // Brings the sound written or kept so far to the final amplification in the target.
    // False when the temporary file or the target failed (errorText says why).
    bool finish();

    // The amplification of the sound kept so far: the loudest that does not clip it.
    std::string amplification() const { return amplificationName(finalShift()); }
    // Keeping or writing the sound failed.
    bool failed() const;
    const std::string& errorText() const;

protected:
    ErrorCode openSink(int sampleRate) override;
    void consume(const int16_t* data, int frames) override;
    ErrorCode closeSink() override;
    bool sinkFailed() const override;

private:
    // Frames from `frame` on were kept at amplification shift `shift`.
    struct Segment {
        int64_t frame;
        int shift;
    };
    int finalShift() const;
    // The kept sound into the target at the final shift.
    bool writeKept();
    // The frames written into the target below the final shift rewritten at it.
    bool rewriteWritten();
    void fail(const std::string& what, int error);

    FileOutput& target_;
    std::string directory_;
    std::string usedDirectory_;
    Mixer* mixer_ = nullptr;
    RisingAmplification rising_;
    int bufferShift_[2] = {0, 0};  // the shift each of the mixer's output buffers was converted at
    bool direct_ = false;  // into the target as the song plays, rewritten at the end
    int fd_ = -1;
    int64_t framesKept_ = 0;  // in the temporary file, or written into the target when direct
    bool passing_ = false;     // the kept sound is out; the rest goes straight to the target
    std::vector<Segment> segments_;
    bool failed_ = false;
    std::string errorText_;
};

}  // namespace quorvia::cli
