// The main window: the menus and the panel of the current exercise mode.
#pragma once

#include <functional>

#include <wx/frame.h>

class WRaveroPanel;
class wxKeyEvent;
class wxMoveEvent;

// Menu command ids. Each mode has its own id; ids and mode indices (RaveroMode) run in
// different orders.
enum
{
    ID_MODE_NOTE_RAVERO = 101,
    ID_MODE_PHRASELLO = 102,
    ID_MODE_SCALE_RAVERO = 103,
    ID_MODE_NOTE_RECOGNITION = 104,
    ID_MODE_INTERVAL_RECOGNITION = 105,
    ID_MODE_SCALE_RECOGNITION = 106,
    ID_TUNING_NOTE = 107,
    ID_SETUP = 108,
    ID_ALL_NOTES_OFF = 109,
    ID_ONLINE_MANUAL = 110,
    ID_PRODUCT_WEBSITE = 111,
    ID_HOME_PAGE = 112
};

// Fixed size: the window always takes the size of the current panel. Keeps the current mode
// in RaveroMode and its screen position in TopFramePosX/Y.
class WFrame : public wxFrame
{
public:
    // Builds the menus, opens the stored mode and places the window at the stored position
    // (centred when none is stored or it lies on no display). Does not show the window.
    explicit WFrame(const wxString& strTitle);
    ~WFrame() override;

    // The panel of the current mode; null until a mode opened.
    WRaveroPanel* GetPanel() const { return m_pPanel; }

private:
    // Tests put a panel of their own in place to watch what the frame calls on it.
    friend class WFrameTestAccess;

    // Makes pPanel (loaded and initialised) the current panel, fits the frame to it, then
    // deletes the panel it replaces.
    void SetPanel(WRaveroPanel* pPanel);
    // Builds, loads and installs the panel of the mode with the menu id nId; on a failed load
    // logs why and leaves everything as it was.
    void OpenMode(int nId);
    void PlaceWindow();

    void OnFileExit(wxCommandEvent& event);
    void OnModeNoteRavero(wxCommandEvent& event);
    void OnModePhrasello(wxCommandEvent& event);
    void OnModeScaleRavero(wxCommandEvent& event);
    void OnModeNoteRecognition(wxCommandEvent& event);
    void OnModeIntervalRecognition(wxCommandEvent& event);
    void OnModeScaleRecognition(wxCommandEvent& event);
    void OnAllNotesOff(wxCommandEvent& event);
    void OnWebLink(wxCommandEvent& event);
    void OnMove(wxMoveEvent& event);
    void OnCharHook(wxKeyEvent& event);

    // The dialogs' handlers (Setup, Tuning Note, About).
    void OnSetup(wxCommandEvent& event);
    void OnTuningNote(wxCommandEvent& event);
    void OnAbout(wxCommandEvent& event);

    WRaveroPanel* m_pPanel;

    wxDECLARE_EVENT_TABLE();
};

// Starts the user's browser on an address; false when none could be started.
using WBrowserLauncher = std::function<bool(const wxString& strUrl)>;
// For tests: replaces how the web links start the browser; an empty launcher puts back the
// toolkit's default browser. Returns the launcher it replaces (empty for the default).
WBrowserLauncher SetBrowserLauncher(WBrowserLauncher launcher);
