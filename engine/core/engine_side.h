// The replay core as its engines see it: Player's side of ReplayCore, which hands an
// engine the song, the position and pattern, the order walk's moves, the speed and tempo,
// the mixer's voices and what the displays read, and nothing else of the Player.
#pragma once

#include <algorithm>

#include "engine/core/player.h"

namespace quorvia {

class Player::EngineSide final : public ReplayCore {
public:
    explicit EngineSide(Player& player) : p_(player) {}

    const Module& song() const override { return *p_.module; }
    const ReplayRules& rules() const override { return p_.rules(); }
    int songChannels() const override { return p_.channelCount(); }

    int order() const override { return p_.getOrderPosition(); }
    int row() const override { return p_.getRow(); }
    void setRow(int row) override { p_.row = row; }
    int patternRows() const override { return p_.view_.rows; }
    int patternChannels() const override { return p_.numChannels; }
    int patternEffects() const override { return p_.numEffects; }
    const uint8_t* cell(int row, int channel) const override { return p_.cellAt(row, channel); }
    int rowsAt(int order) const override { return p_.viewPattern(order).rows; }

    bool enterRow(int order, int row) override { return p_.enterRow(order, row); }
    void loopBack(int first, int last) override { p_.loopBack(first, last); }
    bool takesJump(int target) const override { return p_.takesJump(target); }
    bool moveToOrder(int order, OrderMove move) override { return p_.advanceToOrder(order, move); }

    int speed() const override { return p_.speed; }
    void setSpeed(int speed) override { p_.speed = std::clamp<int32_t>(speed, 1, kMaxSpeed); }
    int tempo() const override { return p_.tempo; }
    void setTempo(int tempo) override { p_.setTempo(tempo); }

    Voice& voice(int k) override { return p_.voices[k]; }
    Voice& pendingVoice(int k) override { return p_.pendingVoices[k]; }
    int sampleRate() const override { return p_.sampleRate; }
    int32_t rateScale() const override { return p_.rateScale; }
    int32_t stereoSeparation() const override { return p_.stereoSeparation.load(std::memory_order_relaxed); }
    int32_t masterVolume() const override { return p_.getMasterVolume(); }

    void showTick(int tick) override { p_.currentTick = tick; }
    void showGlobalVolume(int volume) override { p_.globalVolume = volume; }

private:
    Player& p_;
};

}  // namespace quorvia
