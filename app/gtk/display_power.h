// Switching the monitor off and on through the X server's display power management
// (DPMS). Where the display is not X11 or the server has no DPMS, nothing can be done and
// the calls say so.
#pragma once

#include <gdkmm/display.h>

#include <optional>

namespace quorvia {

// Forces the monitor on or off; false when the display cannot be switched.
bool setDisplayPowerOn(const Glib::RefPtr<Gdk::Display>& display, bool on);
// Whether the monitor is on; nullopt when that cannot be asked.
std::optional<bool> displayPowerOn(const Glib::RefPtr<Gdk::Display>& display);

}  // namespace quorvia
