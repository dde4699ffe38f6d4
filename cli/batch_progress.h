// The one progress line of a batch on standard error: songs done of the total, the audio
// rendered so far and the time elapsed, redrawn in place. It is drawn only when standard
// error is a terminal; messages printed through it appear above the line.
//
//     BatchProgress progress(total, rate);
//     worker threads:  progress.addFrames(n);       // audio written
//     calling thread:  progress.songDone();  progress.redraw();  progress.message("...");
//     progress.finish();                            // clears the line
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvia::cli {

class BatchProgress {
public:
    BatchProgress(size_t total, int sampleRate);

    // From any thread.
    void addFrames(int64_t frames) { frames_.fetch_add(frames, std::memory_order_relaxed); }

    // From the calling thread only.
    void songDone() { ++done_; }
    void redraw();
    // Prints a line on standard error (with the newline added), above the progress line.
    void message(const std::string& line);
    void finish();
    double elapsedSeconds() const;

private:
    void clear();

    size_t total_;
    size_t done_ = 0;
    int rate_;
    bool shown_;
    bool drawn_ = false;
    std::atomic<int64_t> frames_{0};
    std::chrono::steady_clock::time_point start_;
};

}  // namespace quorvia::cli
