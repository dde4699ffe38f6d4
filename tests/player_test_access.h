// The engine steps and channel state that the replay tests drive directly. Player keeps
// them private; this class is its one friend outside the engine, and only tests use it.
//
//   test::PlayerTestAccess::channel(player, 0).period = 2000;  // set a case up
//   test::PlayerTestAccess::tick(player);                      // one tick, no clock
#pragma once

#include <cstdint>

#include "engine/classic/classic_engine.h"
#include "engine/core/player.h"

namespace quorvia::test {

class PlayerTestAccess {
public:
    static void tick(Player& p) { p.tick(); }
    static ChannelState& channel(Player& p, int i) { return p.classic_->channels[i]; }
    static void updateVoices(Player& p) { p.classic_->updateVoices(); }
    static void setVoicePitch(Player& p, int channel, int32_t period) { p.classic_->setVoicePitch(channel, period); }
    static void setVoiceVolume(Player& p, int channel, int32_t volume) { p.classic_->setVoiceVolume(channel, volume); }

    static int32_t notePeriod(const Player& p, int note, int relativeNote, int finetune) {
        return p.classic_->notePeriod(note, relativeNote, finetune);
    }
    static int32_t periodFrequency(const Player& p, int32_t period) { return p.classic_->periodFrequency(period); }
    static int32_t autoVibrato(const Player& p, const ChannelState& c, int32_t period) {
        return p.classic_->autoVibrato(c, period);
    }
    static int32_t envelopeValue(const EnvelopeState& s, int32_t defaultValue) {
        return ClassicEngine::envelopeValue(s, defaultValue);
    }
    static void advanceEnvelope(EnvelopeState& s, bool keyOn) { ClassicEngine::advanceEnvelope(s, keyOn); }
};

}  // namespace quorvia::test
