#include "app/shutdown.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>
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

// Does nothing but write the settings file, then hands on to the toolkit's handler, which ends
// the process.
XIOErrorHandler g_pfnToolkitIoErrorHandler = nullptr;

int OnXIoError(Display* pDisplay)
{
    SaveSettings();
    return g_pfnToolkitIoErrorHandler ? g_pfnToolkitIoErrorHandler(pDisplay) : 0;
}

std::string_view FieldText(const GLogField& field)
{
    const char* pszValue = static_cast<const char*>(field.value);
    return field.length < 0 ? std::string_view(pszValue)
                            : std::string_view(pszValue, static_cast<size_t>(field.length));
}

// GDK's warning just before it ends the process for an X error that none of its error traps
// covers. An X error handler of the program's own would miss most such errors: while any trap is
// open (GTK opens them all the time) GDK's handler stands in for every other.
bool IsGdkFatalXError(GLogLevelFlags level, const GLogField* pFields, gsize nFields)
{
    if (!(level & (G_LOG_LEVEL_ERROR | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING)))
        return false;
    bool bGdk = false;
    bool bXError = false;
    for (const GLogField& field : std::span(pFields, nFields))
    {
        const std::string_view key = field.key;
        if (key == "GLIB_DOMAIN")
            bGdk = FieldText(field) == "Gdk";
        else if (key == "MESSAGE")
            bXError = FieldText(field).find("received an X Window System error") !=
                      std::string_view::npos;
    }
    return bGdk && bXError;
}

// Every message of the process passes here, from any thread; GDK's comes on the UI thread.
GLogWriterOutput WriteLogMessage(GLogLevelFlags level, const GLogField* pFields, gsize nFields,
                                 gpointer)
{
    if (IsGdkFatalXError(level, pFields, nFields))
        SaveSettings();
    return g_log_writer_default(level, pFields, nFields, nullptr);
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

void SaveSettingsWhenGdkEndsOnXError()
{
    g_log_set_writer_func(WriteLogMessage, nullptr, nullptr);
}

void SaveSettingsWhenDisplayIsLost()
{
    g_pfnToolkitIoErrorHandler = XSetIOErrorHandler(OnXIoError);
}
