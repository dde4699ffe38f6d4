// A rectangle of the main picture in window coordinates (x to the right, y downwards),
// with inclusive edges.
#pragma once

namespace quorvia {

struct ScreenRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
};

}  // namespace quorvia
