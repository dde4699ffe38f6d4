// The oscilloscopes' view of a Mixer: the frame being heard and its output buffers.
#pragma once

#include "app/display/scope.h"
#include "mixer/mixer.h"

namespace quorvia {

class MixerScopeSource : public ScopeSource {
public:
    explicit MixerScopeSource(Mixer& mixer) : mixer_(mixer) {}
    int playPosition() override { return mixer_.getPlayPosition(); }
    int16_t outputSample(int frame, int channel) override { return mixer_.getOutputSample(frame, channel); }

private:
    Mixer& mixer_;
};

}  // namespace quorvia
