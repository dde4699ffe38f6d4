// Ctrl-C for long commands. While an InterruptCatcher lives, SIGINT and SIGTERM only note
// the signal; the work polls interruptSignal(), stops, removes what it left half done and
// exits with 128 + the signal. A second signal acts as usual (ends the program at once).
#pragma once

namespace quorvia::cli {

class InterruptCatcher {
public:
    InterruptCatcher();
    ~InterruptCatcher();
    InterruptCatcher(const InterruptCatcher&) = delete;
    InterruptCatcher& operator=(const InterruptCatcher&) = delete;
};

// The signal that arrived while an InterruptCatcher lived, 0 for none.
int interruptSignal();

}  // namespace quorvia::cli
