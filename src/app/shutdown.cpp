#include "app/shutdown.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <X11/Xlib.h>
#include <gtk/gtk.h>

#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/utils.h>

#include "app/app.h"

namespace
{

// The quit signal the program is ending for; 0 until one arrives.
int g_nQuitSignal = 0;

void EndTheRun();

// Every modal dialog open, innermost last. Once the program is ending, no new one opens:
// nobody would answer it.
class WModalDialogs : public wxModalDialogHook
{
public:
    // Asks the innermost dialog to close, unless it has been asked already. False when no
    // dialog is open.
    bool DismissInnermost()
    {
        if (m_open.empty())
            return false;
        WOpen& innermost = m_open.back();
        if (!innermost.bDismissed)
        {
            innermost.bDismissed = true;
            Dismiss(innermost.pDialog);
        }
        return true;
    }

protected:
    int Enter(wxDialog* pDialog) override
    {
        if (g_nQuitSignal)
            return wxID_CANCEL;
        m_open.push_back({pDialog, false});
        return wxID_NONE;
    }

    void Exit(wxDialog* pDialog) override
    {
        std::erase_if(m_open, [pDialog](const WOpen& open) { return open.pDialog == pDialog; });
        // Its loop has returned; the end goes on from the loop around it.
        if (g_nQuitSignal)
            wxTheApp->CallAfter(&EndTheRun);
    }

private:
    struct WOpen
    {
        wxDialog* pDialog;
        bool bDismissed;
    };

    static void Dismiss(wxDialog* pDialog)
    {
        // GTK runs a message box's loop itself; the program's own dialogs end through
        // EndModal, which the playing dialog extends to stop its worker first.
        if (dynamic_cast<wxMessageDialog*>(pDialog))
            gtk_dialog_response(GTK_DIALOG(pDialog->GetHandle()), GTK_RESPONSE_CANCEL);
        else
            pDialog->EndModal(wxID_CANCEL);
    }

    std::vector<WOpen> m_open;
};

WModalDialogs& ModalDialogs()
{
    static WModalDialogs s_dialogs;
    return s_dialogs;
}

// One step towards the end: the innermost dialog is dismissed, and once none is left, the
// frame closes as File > Exit closes it.
void EndTheRun()
{
    if (ModalDialogs().DismissInnermost())
        return;
    if (wxFrame* pFrame = dynamic_cast<wxFrame*>(wxTheApp->GetTopWindow()))
        pFrame->Close(false);
    // The closed frame is destroyed, which ends the event loop, at idle time; no GTK event
    // need come to bring it.
    wxWakeUpIdle();
}

void EndByTheSignal()
{
    std::fflush(nullptr);
    std::signal(g_nQuitSignal, SIG_DFL);
    std::raise(g_nQuitSignal);
}

// On the UI thread, from the toolkit's event loop.
void OnQuitSignal(int nSignal)
{
    if (g_nQuitSignal)
        return;
    g_nQuitSignal = nSignal;
    std::atexit(EndByTheSignal);
    EndTheRun();
}

// The toolkit clears its pointer to the application object before deleting it.
void SaveSettings()
{
    if (wxTheApp)
        wxGetApp().m_dataStore.Save();
}

// Each does nothing but write the settings file, then hands on to the toolkit's handler, which
// ends the process.
XIOErrorHandler g_pfnToolkitIoErrorHandler = nullptr;
XErrorHandler g_pfnToolkitErrorHandler = nullptr;

int OnXIoError(Display* pDisplay)
{
    SaveSettings();
    return g_pfnToolkitIoErrorHandler ? g_pfnToolkitIoErrorHandler(pDisplay) : 0;
}

// While GDK expects an error (in an error trap) its own handler stands in for this one, so an
// error that reaches this one is nearly always one GDK ends the process for: as when the
// server's windows vanish before its connection does, at the end of a Wayland session. The
// exception, a late error of a trap GDK closed without waiting for it, costs one save more.
int OnXError(Display* pDisplay, XErrorEvent* pEvent)
{
    SaveSettings();
    return g_pfnToolkitErrorHandler ? g_pfnToolkitErrorHandler(pDisplay, pEvent) : 0;
}

} // namespace

void EndOnQuitSignals()
{
    ModalDialogs().Register();
    for (const int nSignal : {SIGTERM, SIGINT, SIGHUP})
    {
        // Ignored by whoever started the program (nohup, a shell's background job): it is not
        // meant to end the program, and still does not.
        struct sigaction old;
        if (sigaction(nSignal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN)
            continue;
        wxTheApp->SetSignalHandler(nSignal, OnQuitSignal);
    }
}

void SaveSettingsWhenDisplayIsLost()
{
    g_pfnToolkitErrorHandler = XSetErrorHandler(OnXError);
    g_pfnToolkitIoErrorHandler = XSetIOErrorHandler(OnXIoError);
}
