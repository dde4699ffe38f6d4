// Keys as the settings store them: the Windows virtual-key numbers (0x41 'A', 0x0D Return,
// 0x70 F1, 0xB3 media play/pause ...), translated from and to the key values the window
// toolkit reports (X11/GDK keysyms). Numbers only, so the logic and its tests need no
// toolkit header.
//
//   int key = virtualKeyFromKeyValue(keyval);   // -1 when the key has no virtual key
//   std::string label = virtualKeyName(key);     // "F5", "Return", "Media Next" ...
#pragma once

#include <cstdint>
#include <string>

namespace quorvia {

inline constexpr int kNoVirtualKey = -1;

// The virtual key of a key value, or kNoVirtualKey. Letters map to the same key in either
// case; the keypad's digits to the numeric-pad keys.
int virtualKeyFromKeyValue(uint32_t keyValue);
// A key value that gives this virtual key (the unshifted one for letters), or 0 for none.
uint32_t keyValueFromVirtualKey(int virtualKey);
// A short English name for showing a key, e.g. in the button layout; "Key 0xNN" for a
// number without a name, "" for kNoVirtualKey.
std::string virtualKeyName(int virtualKey);

}  // namespace quorvia
