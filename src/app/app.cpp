#include "app/app.h"

#include <wx/log.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "app/frame.h"
#include "app/gdk_backend.h"
#include "app/resources.h"
#include "app/shutdown.h"
#include "midi/piano.h"
#include "model/note_array.h"
#include "model/util.h"

namespace
{

// GTK would load an OpenGL driver at start only to pick a visual, and the program draws
// nothing with OpenGL: about 200 ms of CPU time and 50 MB less to start (bench/run-startup). Set
// before the toolkit starts, unless the user set it; taken back once it has, so that nothing
// the program starts inherits it.
bool g_bSetGdkGl = false;

void KeepGtkFromOpenGl()
{
    g_bSetGdkGl = !wxGetEnv("GDK_GL", nullptr) && wxSetEnv("GDK_GL", "disable");
}

void RestoreGdkGl()
{
    if (g_bSetGdkGl)
        wxUnsetEnv("GDK_GL");
    g_bSetGdkGl = false;
}

} // namespace

// The toolkit constructs the application object before it starts GTK.
WApp::WApp()
{
    KeepGtkFromOpenGl();
    PreferX11Backend();
}

WApp::~WApp() = default;

bool WApp::OnInit()
{
    RestoreGdkGl();
    EndOnQuitSignals();
    SaveSettingsWhenDisplayIsLost();
    // The base class is not asked: it would parse the command line, which the program
    // ignores.
    SeedRandom();
    wxXmlResource::Get()->InitAllHandlers();
    InitXmlResource();
    // An empty pool ends the program quietly, before any sound is opened.
    if (!RebuildCandidateNotes())
        return false;
    if (!OpenMidi())
    {
        wxLogError("Could not initialize sound system.");
        return false;
    }
    WFrame* pFrame = new WFrame("Phrasello");
    pFrame->Show(true);
    return true;
}

int WApp::OnExit()
{
    CloseMidi();
    return wxApp::OnExit();
}

bool RebuildCandidateNotes()
{
    const WDataStore& store = wxGetApp().m_dataStore;
    return g_candidateNotes.BuildScale(store.m_nScaleMode, store.m_nKeySignature,
                                       store.m_nPianoKeyLow, store.m_nPianoKeyHigh);
}
