// Runs the jobs of a batch (one per song) on worker threads, and hands each finished job
// back to the calling thread in input order, however the jobs finish:
//
//     BatchRunner batch(songs.size(), threads);
//     batch.run([&](size_t i) { ... results[i] = ...; },             // on a worker thread
//               [&](size_t i, const BatchOutcome& o) { print(i); },  // calling thread, in order
//               [&] { redrawProgress(); });                          // calling thread, 5 times a second
//
// Workers take the next index from a shared counter, so every job runs once. A job shares
// nothing mutable with the others except through its own result slot (which the caller
// reads only once the job is handed back) and atomics. Jobs poll stopRequested() between
// pieces of work: it turns true when a job or the caller calls requestStop() (a write
// error), or when SIGINT or SIGTERM arrived under an InterruptCatcher. After a stop, jobs
// not yet begun are skipped (handed back with ran == false).
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace quorvia::cli {

struct BatchOutcome {
    bool ran = false;       // false: skipped after a stop
    std::string exception;  // what an exception out of the job said
};

class BatchRunner {
public:
    // `threads` is capped to `count` (and at least 1).
    BatchRunner(size_t count, int threads);

    using Job = std::function<void(size_t index)>;
    using Done = std::function<void(size_t index, const BatchOutcome& outcome)>;
    using Tick = std::function<void()>;
    // Runs every job; returns once all are handed back and the workers have ended.
    void run(const Job& job, const Done& done, const Tick& tick = {});

    void requestStop() { stop_.store(true, std::memory_order_relaxed); }
    bool stopRequested() const;

    // The default number of jobs at once: the number of cores.
    static int defaultThreads();

private:
    size_t count_;
    int threads_;
    std::atomic<bool> stop_{false};
};

}  // namespace quorvia::cli
