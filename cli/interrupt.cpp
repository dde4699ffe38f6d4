#include "cli/interrupt.h"

#include <atomic>
#include <csignal>
#include <utility>

namespace quorvia::cli {
namespace {

std::atomic<int> caught{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

struct sigaction previousInt;
struct sigaction previousTerm;

extern "C" void noteSignal(int signal) { caught.store(signal, std::memory_order_relaxed); }

}  // namespace

InterruptCatcher::InterruptCatcher() {
    caught.store(0, std::memory_order_relaxed);
    struct sigaction action = {};
    action.sa_handler = noteSignal;
    sigemptyset(&action.sa_mask);
    // The handler is used once: a second Ctrl-C ends a program that does not stop.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    // A signal the program was started to ignore (nohup, a background job) stays ignored.
    for (auto [signal, previous] : {std::pair{SIGINT, &previousInt}, std::pair{SIGTERM, &previousTerm}}) {
        sigaction(signal, nullptr, previous);
        if (previous->sa_handler != SIG_IGN) sigaction(signal, &action, nullptr);
    }
}

InterruptCatcher::~InterruptCatcher() {
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
}

int interruptSignal() { return caught.load(std::memory_order_relaxed); }

}  // namespace quorvia::cli
