#include "app/gtk_support.h"

#include <wx/window.h>

#include <gtk/gtk.h>

void PaintPendingChanges(wxWindow* pWindow)
{
    GtkWidget* pTop = gtk_widget_get_toplevel(pWindow->GetHandle());
    // A relabelled GTK button holds a new label widget, which has no place until the layout
    // has run: painting first would show the button empty.
    if (GTK_IS_CONTAINER(pTop))
        gtk_container_check_resize(GTK_CONTAINER(pTop));
    pWindow->Update();
    // Update only sends the drawing; wait until the X server has put it on the screen.
    gdk_display_sync(gtk_widget_get_display(pTop));
}
