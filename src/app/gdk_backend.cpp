#include "app/gdk_backend.h"

#include <gdk/gdk.h>

#include <wx/utils.h>

void PreferX11Backend()
{
    // GDK would let its own list narrow the user's choice: leave it out then.
    if (!wxGetEnv("GDK_BACKEND", nullptr))
        gdk_set_allowed_backends("x11,*");
}
