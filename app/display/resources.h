// Data files built into the program: the skins and the slider knob picture.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quorvia {

inline constexpr int kMainSkinResource = 104;
inline constexpr int kKnobResource = 107;
inline constexpr int kVolumeSkinResource = 110;

struct Resource {
    const uint8_t* data = nullptr;
    size_t size = 0;
};

// The built-in data with this number; empty when there is none.
Resource findResource(int number);

}  // namespace quorvia
