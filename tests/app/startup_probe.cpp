// Not a test: the program's real start-up and shut-down (the toolkit's entry with this
// process's own arguments) with the recording MIDI device in place of the synthesiser,
// reporting what happened, one line each, for startup_test.cpp. Once the main window is up
// it chooses File > Exit, or sends itself a signal.
//
// Environment: PHRASELLO_PROBE_REPORT, the file to write; PHRASELLO_PROBE_NO_SOUND=1 to make
// opening the output fail; PHRASELLO_PROBE_DISPLAY=1 to report GDK's display;
// PHRASELLO_PROBE_SIGNAL, the number of the signal to send in place of File > Exit;
// XDG_CONFIG_HOME, the settings folder.
#include <signal.h>
#include <stdlib.h>

#include <fstream>
#include <string>

#include <gdk/gdk.h>

#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/log.h>

#include "app/app.h"
#include "support/midi_recorder.h"

namespace
{

std::ofstream g_report;
WMidiRecorder* g_pMidi = nullptr;

std::string SettingsFile()
{
    const char* pszFolder = getenv("XDG_CONFIG_HOME");
    return std::string(pszFolder ? pszFolder : "") + "/Phrasello.conf";
}

void ReportSettingsFile()
{
    g_report << "settings file " << (wxFileExists(SettingsFile()) ? "present" : "absent")
             << std::endl;
}

void ReportMidi()
{
    static const char* const s_apszKinds[] = {"open", "msg", "reset", "close"};
    for (const WMidiEvent& event : g_pMidi->Events())
    {
        g_report << "midi " << s_apszKinds[event.kind];
        if (event.kind == WMidiEvent::MESSAGE)
            g_report << wxString::Format(" %02x %02x %02x", event.Status(), event.Data1(),
                                         event.Data2());
        g_report << "\n";
    }
}

class ReportLog : public wxLog
{
protected:
    void DoLogRecord(wxLogLevel level, const wxString& strMessage, const wxLogRecordInfo&) override
    {
        if (level <= wxLOG_Warning)
            g_report << "log " << strMessage.utf8_string() << std::endl;
    }
};

class ProbeApp : public WApp
{
public:
    bool OnInit() override
    {
        delete wxLog::SetActiveTarget(new ReportLog);
        const bool bStarted = WApp::OnInit();
        g_report << "started " << (bStarted ? "yes" : "no") << "\n";
        // The program keeps GTK from OpenGL only while the toolkit starts.
        const char* pszGdkGl = getenv("GDK_GL");
        g_report << "GDK_GL " << (pszGdkGl ? pszGdkGl : "unset") << "\n";
        // For display_backend.sh: GdkX11Display or GdkWaylandDisplay.
        if (getenv("PHRASELLO_PROBE_DISPLAY"))
            g_report << "display " << G_OBJECT_TYPE_NAME(gdk_display_get_default()) << "\n";
        for (wxWindow* pWindow : wxTopLevelWindows)
            g_report << "window \"" << pWindow->GetLabel().utf8_string() << "\" "
                     << (pWindow->IsShown() ? "shown" : "hidden") << "\n";
        const char* pszSignal = getenv("PHRASELLO_PROBE_SIGNAL");
        if (bStarted && pszSignal)
            CallAfter([nSignal = atoi(pszSignal)] { raise(nSignal); });
        else if (bStarted)
            CallAfter(
                []
                {
                    wxWindow* pFrame = wxTopLevelWindows.GetFirst()->GetData();
                    wxCommandEvent event(wxEVT_MENU, wxID_EXIT);
                    event.SetEventObject(pFrame);
                    pFrame->HandleWindowEvent(event);
                });
        return bStarted;
    }

    // Runs before WApp's destructor saves the settings.
    ~ProbeApp() override
    {
        g_report << "app destroyed\n";
        ReportMidi();
        ReportSettingsFile();
    }
};

wxAppConsole* CreateProbeApp()
{
    wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "startup probe");
    return new ProbeApp;
}

wxAppInitializer g_appInitializer(CreateProbeApp);

} // namespace

WApp& wxGetApp()
{
    return *static_cast<WApp*>(wxApp::GetInstance());
}

int main(int argc, char** argv)
{
    const char* pszReport = getenv("PHRASELLO_PROBE_REPORT");
    if (!pszReport)
        return 2;
    g_report.open(pszReport);
    WMidiRecorder midi;
    g_pMidi = &midi;
    const char* pszNoSound = getenv("PHRASELLO_PROBE_NO_SOUND");
    midi.SetOpenFails(pszNoSound && std::string(pszNoSound) == "1");

    const int nResult = wxEntry(argc, argv);

    g_report << "after exit\n";
    ReportSettingsFile();
    g_report << "result " << nResult << std::endl;
    return nResult;
}
