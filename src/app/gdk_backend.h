// Which display system GTK draws on.
#pragma once

// Before the toolkit starts: X11 first (through XWayland on a Wayland session), Wayland only
// when no X server is there. A Wayland client cannot place its own window, so the stored
// window position would never apply there. A GDK_BACKEND the user set is left to decide.
void PreferX11Backend();
