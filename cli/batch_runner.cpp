/*
 * Spreads the indices 0 to count_ - 1 over worker threads and returns their outcomes to the thread
 * that called run, strictly in index order. Workers claim indices from an atomic counter and
 * publish each outcome under a mutex together with a flag. The calling thread waits for the flag
 * of the next index due, so a slow early job holds back later ones that have finished. The
 * callbacks run with the mutex released, so workers can go on publishing meanwhile.
 */
#include "cli/batch_runner.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "cli/interrupt.h"

namespace quorvia::cli {

BatchRunner::BatchRunner(size_t count, int threads) : count_(count), threads_(std::max(threads, 1)) {
    // 8 threads for 3 songs become 3; with no songs, one worker starts, finds no index and ends.
    if (static_cast<size_t>(threads_) > count_) threads_ = static_cast<int>(std::max<size_t>(count_, 1));
}

bool BatchRunner::stopRequested() const { return stop_.load(std::memory_order_relaxed) || interruptSignal() != 0; }

int BatchRunner::defaultThreads() { return static_cast<int>(std::max(1u, std::thread::hardware_concurrency())); }

void BatchRunner::run(const Job& job, const Done& done, const Tick& tick) {
    enum : uint8_t { kPending, kFinished };
    std::mutex mutex;
    std::condition_variable finished;
    std::vector<uint8_t> state(count_, kPending);  // guarded by `mutex`
    std::vector<BatchOutcome> outcomes(count_);    // slot i written by its worker before state[i]
    std::atomic<size_t> next{0};

    auto work = [&] {
        for (;;) {
            size_t i = next.fetch_add(1, std::memory_order_relaxed);
            if (i >= count_) return;
            BatchOutcome outcome;
            // A skipped index is still published below, as the calling thread waits for every one.
            if (!stopRequested()) {
                outcome.ran = true;
                try {
                    job(i);
                } catch (const std::exception& e) {
                    outcome.exception = e.what();
                } catch (...) {
                    outcome.exception = "unknown error";
                }
            }
            {
                std::lock_guard lock(mutex);
                outcomes[i] = std::move(outcome);
                state[i] = kFinished;
            }
            finished.notify_one();
        }
    };

    using Clock = std::chrono::steady_clock;
    constexpr auto kTickEvery = std::chrono::milliseconds(200);
    auto lastTick = Clock::now();
    std::vector<std::jthread> workers;
    workers.reserve(static_cast<size_t>(threads_));
    for (int t = 0; t < threads_; ++t) workers.emplace_back(work);

    size_t handedBack = 0;
    std::unique_lock lock(mutex);
    while (handedBack < count_) {
        // The timeout lets tick run during a long job; the flag is tested before waiting, so an
        // earlier notification is not missed.
        finished.wait_for(lock, kTickEvery, [&] { return state[handedBack] == kFinished; });
        while (handedBack < count_ && state[handedBack] == kFinished) {
            BatchOutcome outcome = std::move(outcomes[handedBack]);
            lock.unlock();
            done(handedBack, outcome);
            lock.lock();
            ++handedBack;
        }
        if (tick && Clock::now() - lastTick >= kTickEvery) {
            lock.unlock();
            tick();
            lastTick = Clock::now();
            lock.lock();
        }
    }
    lock.unlock();
    workers.clear();  // joins
}

}  // namespace quorvia::cli
