#pragma once

#include <cstdlib>

namespace zenovaris {

// Picks Qt's display platform before the application is made, unless the user picked one.
//
// GNOME's Wayland session sets DISPLAY (for XWayland) beside WAYLAND_DISPLAY, and Qt would take
// its Wayland plugin when installed. A Wayland window can neither place itself nor keep out of the
// taskbar, so the window would be neither centred nor skip the taskbar: with DISPLAY set, X11 goes
// first. Wayland stays as the fallback for an X server that does not answer, and is what runs when
// WAYLAND_DISPLAY alone is set; there the compositor places the window and lists it.
inline void ChooseDisplayPlatform()
{
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && *value != '\0';
    };
    if (set("QT_QPA_PLATFORM") || !set("DISPLAY")) return;
    setenv("QT_QPA_PLATFORM", set("WAYLAND_DISPLAY") ? "xcb;wayland" : "xcb", 1);
}

}  // namespace zenovaris
