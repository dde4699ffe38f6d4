/*
 * Keeps one status line on standard error current by erasing and rewriting it in place, with
 * drawn_ recording whether there is a line to erase.
 */
#include "cli/batch_progress.h"

#include <unistd.h>

#include <cstdio>

#include "cli/output_options.h"

namespace quorvia::cli {

BatchProgress::BatchProgress(size_t total, int sampleRate)
    : total_(total), rate_(sampleRate), shown_(isatty(2) != 0), start_(std::chrono::steady_clock::now()) {}

double BatchProgress::elapsedSeconds() const {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void BatchProgress::redraw() {
    if (!shown_) return;
    // Relaxed order is enough: the count is only displayed and no other data depends on it.
    double audio = static_cast<double>(frames_.load(std::memory_order_relaxed)) / rate_;
    std::fprintf(stderr, "\r\033[K[%zu/%zu songs]  %s of audio  %s elapsed", done_, total_, formatTime(audio).c_str(),
                 formatTime(elapsedSeconds()).c_str());
    std::fflush(stderr);
    drawn_ = true;
}

void BatchProgress::clear() {
    // With no line drawn nothing is written, so redirected output gets no escape codes.
    if (drawn_) std::fputs("\r\033[K", stderr);
    drawn_ = false;
}

void BatchProgress::message(const std::string& line) {
    clear();
    std::fprintf(stderr, "%s\n", line.c_str());
    redraw();
}

void BatchProgress::finish() { clear(); }

}  // namespace quorvia::cli
