#include "app/gtk_support.h"

#include <wx/listbox.h>
#include <wx/spinctrl.h>
#include <wx/window.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <climits>
#include <optional>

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

void TakeNewMnemonics(wxWindow* pWindow)
{
    GtkWidget* pTop = gtk_widget_get_toplevel(pWindow->GetHandle());
    // What GTK itself does once idle.
    if (GTK_IS_WINDOW(pTop))
        g_signal_emit_by_name(pTop, "keys-changed");
}

namespace
{

// A spin control's number typed outside its range, between GTK reading it and GTK putting the
// control's value back into the text.
struct TypedOutOfRange
{
    wxSpinCtrl* pSpin;
    std::optional<int> value;
};

// GTK reads the typed text, to clamp it next; wxWidgets reads it as well, at every key.
gint OnSpinInput(GtkSpinButton* pButton, gdouble* pNewValue, gpointer pData)
{
    auto* pTyped = static_cast<TypedOutOfRange*>(pData);
    pTyped->value.reset();
    long nTyped = 0;
    const wxString text = wxString::FromUTF8(gtk_entry_get_text(GTK_ENTRY(pButton)));
    if (!text.Strip(wxString::both).ToLong(&nTyped))
        return FALSE; // GTK's own reading
    if (pTyped->pSpin->GetMin() <= nTyped && nTyped <= pTyped->pSpin->GetMax())
        return FALSE;
    pTyped->value = static_cast<int>(std::clamp<long>(nTyped, INT_MIN, INT_MAX));
    *pNewValue = gtk_spin_button_get_value(pButton); // the control keeps its value
    return TRUE;
}

// GTK writes the value into the text, which only it does: the typed number is done with.
gboolean OnSpinOutput(GtkSpinButton*, gpointer pData)
{
    auto* pTyped = static_cast<TypedOutOfRange*>(pData);
    if (pTyped->value)
    {
        // Once GTK has finished with the control: the handler may show a message box.
        pTyped->pSpin->CallAfter(
            [pSpin = pTyped->pSpin, nValue = *pTyped->value]
            {
                wxSpinEvent event(wxEVT_SPINCTRL, pSpin->GetId());
                event.SetEventObject(pSpin);
                event.SetPosition(nValue);
                pSpin->HandleWindowEvent(event);
            });
        pTyped->value.reset();
    }
    return FALSE; // GTK's own text
}

} // namespace

void ReportTypedValuesOutOfRange(wxSpinCtrl* pSpin)
{
    auto* pTyped = new TypedOutOfRange{pSpin, std::nullopt};
    GtkWidget* pButton = pSpin->GetHandle();
    g_signal_connect(pButton, "input", G_CALLBACK(OnSpinInput), pTyped);
    // The control's end frees the record.
    g_signal_connect_data(
        pButton, "output", G_CALLBACK(OnSpinOutput), pTyped,
        [](gpointer pData, GClosure*) { delete static_cast<TypedOutOfRange*>(pData); },
        GConnectFlags(0));
}

void ShowRealScrollbar(wxListBox* pList)
{
    GtkWidget* pScrolled = pList->GetHandle();
    if (GTK_IS_SCROLLED_WINDOW(pScrolled))
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(pScrolled), FALSE);
}

namespace
{

// The selection mode a list had before it took the focus, plus one; none while it has it.
const char* const MODE_BEFORE_FOCUS = "phrasello-mode-before-focus";

// Before GTK's own handler, which puts the cursor of a view without one on the first row and
// selects that row. No selection mode, no selection: the cursor goes there all the same.
void BeforeListGrabsFocus(GtkWidget* pWidget, gpointer)
{
    GtkTreeView* pView = GTK_TREE_VIEW(pWidget);
    GtkTreePath* pCursor = nullptr;
    gtk_tree_view_get_cursor(pView, &pCursor, nullptr);
    if (pCursor)
    {
        gtk_tree_path_free(pCursor);
        return;
    }
    // GTK would put the cursor on a selected row, which stays selected.
    GtkTreeSelection* pSelection = gtk_tree_view_get_selection(pView);
    if (gtk_tree_selection_count_selected_rows(pSelection) > 0)
        return;
    g_object_set_data(G_OBJECT(pView), MODE_BEFORE_FOCUS,
                      GINT_TO_POINTER(gtk_tree_selection_get_mode(pSelection) + 1));
    gtk_tree_selection_set_mode(pSelection, GTK_SELECTION_NONE);
}

void AfterListGrabsFocus(GtkWidget* pWidget, gpointer)
{
    const int nMode = GPOINTER_TO_INT(g_object_steal_data(G_OBJECT(pWidget), MODE_BEFORE_FOCUS));
    if (nMode > 0)
        gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(pWidget)),
                                    static_cast<GtkSelectionMode>(nMode - 1));
}

} // namespace

void SelectNothingOnFocus(wxListBox* pList)
{
    GtkWidget* pScrolled = pList->GetHandle();
    GtkWidget* pView = GTK_IS_BIN(pScrolled) ? gtk_bin_get_child(GTK_BIN(pScrolled)) : nullptr;
    if (!GTK_IS_TREE_VIEW(pView))
        return;
    g_signal_connect(pView, "grab-focus", G_CALLBACK(BeforeListGrabsFocus), nullptr);
    g_signal_connect_after(pView, "grab-focus", G_CALLBACK(AfterListGrabsFocus), nullptr);
}
