// Not a test: a GTK module (GTK_MODULES) for endings.sh. On SIGUSR1 the program it is loaded
// into makes an X request that fails, then opens one of GDK's error traps before the error is
// read: GDK's own handler, which stands in for any other while a trap is open, gets an error no
// trap covers and ends the process, as when GTK checks the window manager just after the
// server's windows vanished.
#include <csignal>

#include <X11/Xlib.h>
#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>

namespace
{

gboolean MakeAnXErrorWhileATrapIsOpen(gpointer)
{
    GdkDisplay* pDisplay = gdk_display_get_default();
    Display* pXDisplay = GDK_DISPLAY_XDISPLAY(pDisplay);
    // No drawable is None: BadDrawable, as in CreatePixmap on a window that has gone.
    XCreatePixmap(pXDisplay, None, 1, 1, 24);
    gdk_x11_display_error_trap_push(pDisplay);
    XSync(pXDisplay, False);
    gdk_x11_display_error_trap_pop_ignored(pDisplay);
    return G_SOURCE_REMOVE;
}

} // namespace

extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***)
{
    g_unix_signal_add(SIGUSR1, MakeAnXErrorWhileATrapIsOpen, nullptr);
}
