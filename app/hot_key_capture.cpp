/*
 * Holds the whole capture in slot_: -1 when idle, otherwise the slot waiting for a key.
 */
#include "app/hot_key_capture.h"

#include <algorithm>

#include "app/virtual_keys.h"

namespace quorvia {

void HotKeyCapture::setClicked(int slot) { slot_ = slot == slot_ ? -1 : slot; }

std::optional<int> HotKeyCapture::keyPressed(int virtualKey, std::span<const int16_t> ignoredKeys) {
    if (slot_ < 0 || virtualKey < 0) return std::nullopt;
    if (std::find(ignoredKeys.begin(), ignoredKeys.end(), virtualKey) != ignoredKeys.end()) return std::nullopt;
    int slot = slot_;
    // Cleared before the slot is returned, so one capture yields at most one binding.
    slot_ = -1;
    return slot;
}

std::string hotKeyText(int16_t key) { return key < 0 ? std::string("none") : virtualKeyName(key); }

}  // namespace quorvia
