#include "app/gtk/display_power.h"

#include <gdk/gdkx.h>
#include <X11/Xlib.h>
#include <X11/extensions/dpms.h>

namespace quorvia {
namespace {

// The X display, when it is one with DPMS; null otherwise.
Display* dpmsDisplay(const Glib::RefPtr<Gdk::Display>& display) {
    if (!display || !GDK_IS_X11_DISPLAY(display->gobj())) return nullptr;
    Display* x = gdk_x11_display_get_xdisplay(display->gobj());
    int event = 0, error = 0;
    if (!DPMSQueryExtension(x, &event, &error) || !DPMSCapable(x)) return nullptr;
    return x;
}

}  // namespace

bool setDisplayPowerOn(const Glib::RefPtr<Gdk::Display>& display, bool on) {
    // Whether DPMS was off until we switched the monitor off: switching it on again then
    // leaves the user's power settings as they were.
    static bool enabledByUs = false;
    Display* x = dpmsDisplay(display);
    if (x == nullptr) return false;
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    if (!DPMSInfo(x, &level, &enabled)) return false;
    gdk_x11_display_error_trap_push(display->gobj());
    if (on) {
        if (enabled && level != DPMSModeOn) DPMSForceLevel(x, DPMSModeOn);
        if (enabledByUs) DPMSDisable(x);
        enabledByUs = false;
    } else {
        // Forcing a level needs DPMS enabled.
        if (!enabled) {
            DPMSEnable(x);
            enabledByUs = true;
        }
        DPMSForceLevel(x, DPMSModeOff);
    }
    XFlush(x);
    return gdk_x11_display_error_trap_pop(display->gobj()) == 0;
}

std::optional<bool> displayPowerOn(const Glib::RefPtr<Gdk::Display>& display) {
    Display* x = dpmsDisplay(display);
    if (x == nullptr) return std::nullopt;
    CARD16 level = DPMSModeOn;
    BOOL enabled = False;
    if (!DPMSInfo(x, &level, &enabled)) return std::nullopt;
    return !enabled || level == DPMSModeOn;
}

}  // namespace quorvia
