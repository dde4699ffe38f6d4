// The Button layout dialog's capture of a key for one of the five hot-key slots (Play,
// Stop, Forward, Rewind, Display). A slot's "Set" button starts the capture, which its
// label shows as "Press button"; the next key that is not ignored is bound to that slot.
//
//   HotKeyCapture capture;
//   capture.setClicked(slot);                            // a "Set" button
//   if (auto slot = capture.keyPressed(key, ignored))    // a key while the dialog is open
//       app.assignHotKey(*slot, key);
//   button.set_label(capture.buttonText(slot));
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace quorvia {

inline constexpr const char* kSetButtonText = "Set";
inline constexpr const char* kPressButtonText = "Press button";

class HotKeyCapture {
public:
    // A "Set" button: on the capturing slot it cancels the capture; on any other slot it
    // moves the capture there (or starts it).
    void setClicked(int slot);
    // A key (a virtual-key number; negative for a key that has none). Returns the slot to
    // bind it to, which ends the capture; an ignored key, a key without a number, or no
    // capture give nullopt and the capture goes on.
    std::optional<int> keyPressed(int virtualKey, std::span<const int16_t> ignoredKeys);
    // The dialog closed: a capture in progress ends with it.
    void reset() { slot_ = -1; }

    bool capturing() const { return slot_ >= 0; }
    int slot() const { return slot_; }
    // The label of a slot's button: "Press button" while it captures, else "Set".
    std::string buttonText(int slot) const { return slot == slot_ ? kPressButtonText : kSetButtonText; }

private:
    int slot_ = -1;
};

// How a slot's key is shown: the key's name ("Space", "F5", "Media Next"), "none" for none.
std::string hotKeyText(int16_t key);

}  // namespace quorvia
