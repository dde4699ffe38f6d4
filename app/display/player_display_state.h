// Fills the display's view of playback from the Player: whether it plays, where it is and
// how long it has played. The module, its path and the view settings are the caller's.
#pragma once

#include "app/display/display_state.h"

namespace quorvia {

class Player;

void fillDisplayState(DisplayState& state, const Player& player);

}  // namespace quorvia
