// An offline output that discards the sound: for measuring speed and for tests and
// snapshots that only need the mixer to run. A tap, if set, sees every buffer that the
// output takes (after the frame limit). Drive it with runOffline (mixer/offline_output.h).
#pragma once

#include <functional>
#include <utility>

#include "mixer/offline_output.h"

namespace quorvia {

class NullOutput : public OfflineOutput {
public:
    using Tap = std::function<void(const int16_t* data, int frames)>;

    NullOutput() = default;
    explicit NullOutput(Tap tap) : tap_(std::move(tap)) {}
    ~NullOutput() override { close(); }

    void setTap(Tap tap) { tap_ = std::move(tap); }

protected:
    ErrorCode openSink(int) override { return kOk; }
    void consume(const int16_t* data, int frames) override {
        if (tap_) tap_(data, frames);
    }
    ErrorCode closeSink() override { return kOk; }

private:
    Tap tap_;
};

}  // namespace quorvia
