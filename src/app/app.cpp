#include "app/app.h"

#include <wx/log.h>
#include <wx/xrc/xmlres.h>

#include "app/frame.h"
#include "app/resources.h"
#include "midi/piano.h"
#include "model/note_array.h"
#include "model/util.h"

WApp::WApp() = default;

WApp::~WApp() = default;

bool WApp::OnInit()
{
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
