// The application object: owns the settings and brings the program up and down.
#pragma once

#include <wx/app.h>

#include "settings/data_store.h"

class WApp : public wxApp
{
public:
    // Loads every setting (through m_dataStore).
    WApp();
    // Saves every setting (through m_dataStore), also after a failed start.
    ~WApp() override;

    // Random generator, XRC document, candidate-note pool, MIDI output, main window, in that
    // order. False ends the program: the pool came out empty (nothing said) or no sound
    // output opened (logged). Command-line arguments are ignored.
    bool OnInit() override;
    // Closes the MIDI output.
    int OnExit() override;

    // Read and written in memory by the frame, the panels and the dialogs; reaches the
    // user's file at exit and on Setup's OK.
    WDataStore m_dataStore;
};

wxDECLARE_APP(WApp);

// Refills g_candidateNotes from the stored scale mode, key and instrument range. False when
// the pool came out empty; callers go on either way.
bool RebuildCandidateNotes();
