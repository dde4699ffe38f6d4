/*
 * Copies the Player's playback fields one by one; positionSeconds, lengthSeconds and scope keep
 * the caller's values.
 */
#include "app/display/player_display_state.h"

#include "engine/core/player.h"

namespace quorvia {

void fillDisplayState(DisplayState& state, const Player& player) {
    state.playing = player.isPlaying();
    state.paused = player.isPaused();
    state.orderPosition = player.getOrderPosition();
    state.row = player.getRow();
    // Relaxed order only makes this single read atomic.
    state.framesPlayed = player.framesPlayed.load(std::memory_order_relaxed);
    state.sampleRate = player.sampleRate;
}

}  // namespace quorvia
