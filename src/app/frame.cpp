#include "app/frame.h"

#include <memory>

#include <wx/accel.h>
#include <wx/display.h>
#include <wx/log.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/xrc/xmlres.h>

#include "app/app.h"
#include "app/gtk_support.h"
#include "app/product.h"
#include "app/resources.h"
#include "exercises/interval_identify_panel.h"
#include "exercises/note_identify_panel.h"
#include "exercises/phrasello_panel.h"
#include "exercises/ravero_panel.h"
#include "exercises/scale_identify_panel.h"
#include "exercises/scale_ravero_panel.h"
#include "midi/piano.h"

namespace
{

// One exercise mode.
struct WModeInfo
{
    unsigned nMode;          // its RaveroMode
    int nId;                 // its menu command
    const char* pszLabel;    // its menu item, with the accelerator
    const char* pszXrcPanel; // the XRC panel loaded into its panel
    const char* pszCaption;  // the frame's caption while it is open
    WRaveroPanel* (*pfnNewPanel)();
};

// The six modes, in menu order. An exercise brings its panel class by changing the factory of
// its row.
const WModeInfo g_aModes[] = {
    {0, ID_MODE_NOTE_RECOGNITION, "&Note Recognition\tCtrl-N", "panel_NoteIdentify",
     "Note Recognition", []() -> WRaveroPanel* { return new WNoteIdentifyPanel; }},
    {1, ID_MODE_INTERVAL_RECOGNITION, "&Interval Recognition\tCtrl-I", "panel_IntervalIdentify",
     "Interval Recognition", []() -> WRaveroPanel* { return new WIntervalIdentifyPanel; }},
    {2, ID_MODE_SCALE_RECOGNITION, "S&cale Recognition\tCtrl-C", "panel_ScaleIdentify",
     "Scale Recognition", []() -> WRaveroPanel* { return new WScaleIdentifyPanel; }},
    {5, ID_MODE_NOTE_RAVERO, "Note &Ravero\tCtrl-M", "panel_NoteRavero", "Note Ravero",
     []() -> WRaveroPanel* { return new WPhraselloPanel(true); }},
    {3, ID_MODE_PHRASELLO, "&Phrasello\tCtrl-R", "panel_Phrasello", "Phrasello",
     []() -> WRaveroPanel* { return new WPhraselloPanel(false); }},
    {4, ID_MODE_SCALE_RAVERO, "&Scale Ravero\tCtrl-S", "panel_ScaleRavero", "Scale Ravero",
     []() -> WRaveroPanel* { return new WScaleRaveroPanel; }},
};

const WModeInfo* FindMode(unsigned nMode)
{
    for (const WModeInfo& mode : g_aModes)
        if (mode.nMode == nMode)
            return &mode;
    return nullptr;
}

const WModeInfo* FindModeOfId(int nId)
{
    for (const WModeInfo& mode : g_aModes)
        if (mode.nId == nId)
            return &mode;
    return nullptr;
}

WBrowserLauncher& BrowserLauncher()
{
    static WBrowserLauncher s_launcher;
    return s_launcher;
}

bool LaunchBrowser(const wxString& strUrl)
{
    const WBrowserLauncher& launcher = BrowserLauncher();
    if (launcher)
        return launcher(strUrl);
    // The toolkit would log a box of its own before the caller's.
    const wxLogNull noToolkitBox;
    return wxLaunchDefaultBrowser(strUrl, 0);
}

bool IsKeyOf(const wxAcceleratorEntry& accel, const wxKeyEvent& event)
{
    int nModifiers = wxMOD_NONE;
    if (accel.GetFlags() & wxACCEL_CTRL)
        nModifiers |= wxMOD_CONTROL;
    if (accel.GetFlags() & wxACCEL_ALT)
        nModifiers |= wxMOD_ALT;
    if (accel.GetFlags() & wxACCEL_SHIFT)
        nModifiers |= wxMOD_SHIFT;
    return event.GetModifiers() == nModifiers &&
           wxToupper(event.GetKeyCode()) == wxToupper(accel.GetKeyCode());
}

// The item of the menu bar whose accelerator the key is; null when there is none.
wxMenuItem* FindItemOfKey(const wxMenuBar& menuBar, const wxKeyEvent& event)
{
    for (std::size_t i = 0; i < menuBar.GetMenuCount(); ++i)
        for (wxMenuItem* pItem : menuBar.GetMenu(i)->GetMenuItems())
        {
            const std::unique_ptr<wxAcceleratorEntry> pAccel(pItem->GetAccel());
            if (pAccel && IsKeyOf(*pAccel, event))
                return pItem;
        }
    return nullptr;
}

// True when rect shares at least one pixel with some display.
bool IsOnAnyDisplay(const wxRect& rect)
{
    for (unsigned i = 0; i < wxDisplay::GetCount(); ++i)
        if (wxDisplay(i).GetGeometry().Intersects(rect))
            return true;
    return false;
}

} // namespace

WBrowserLauncher SetBrowserLauncher(WBrowserLauncher launcher)
{
    WBrowserLauncher previous = std::move(BrowserLauncher());
    BrowserLauncher() = std::move(launcher);
    return previous;
}

// clang-format off
wxBEGIN_EVENT_TABLE(WFrame, wxFrame)
    EVT_MENU(wxID_EXIT, WFrame::OnFileExit)
    EVT_MENU(wxID_ABOUT, WFrame::OnAbout)
    EVT_MENU(ID_MODE_NOTE_RAVERO, WFrame::OnModeNoteRavero)
    EVT_MENU(ID_MODE_PHRASELLO, WFrame::OnModePhrasello)
    EVT_MENU(ID_MODE_SCALE_RAVERO, WFrame::OnModeScaleRavero)
    EVT_MENU(ID_MODE_NOTE_RECOGNITION, WFrame::OnModeNoteRecognition)
    EVT_MENU(ID_MODE_INTERVAL_RECOGNITION, WFrame::OnModeIntervalRecognition)
    EVT_MENU(ID_MODE_SCALE_RECOGNITION, WFrame::OnModeScaleRecognition)
    EVT_MENU(ID_TUNING_NOTE, WFrame::OnTuningNote)
    EVT_MENU(ID_SETUP, WFrame::OnSetup)
    EVT_MENU(ID_ALL_NOTES_OFF, WFrame::OnAllNotesOff)
    EVT_MENU(ID_ONLINE_MANUAL, WFrame::OnWebLink)
    EVT_MENU(ID_PRODUCT_WEBSITE, WFrame::OnWebLink)
    EVT_MENU(ID_HOME_PAGE, WFrame::OnWebLink)
    EVT_MOVE(WFrame::OnMove)
    EVT_CHAR_HOOK(WFrame::OnCharHook)
wxEND_EVENT_TABLE();
// clang-format on

WFrame::WFrame(const wxString& strTitle)
    : wxFrame(nullptr, wxID_ANY, strTitle, wxDefaultPosition, wxDefaultSize,
              wxCAPTION | wxSYSTEM_MENU | wxMINIMIZE_BOX | wxCLOSE_BOX | wxCLIP_CHILDREN, "frame"),
      m_pPanel(nullptr)
{
    SetIcons(GetMainIcons());

    wxMenu* pFileMenu = new wxMenu;
    pFileMenu->Append(wxID_EXIT, "E&xit");

    wxMenu* pModeMenu = new wxMenu;
    for (const WModeInfo& mode : g_aModes)
        pModeMenu->AppendRadioItem(mode.nId, mode.pszLabel);
    pModeMenu->AppendSeparator();
    pModeMenu->Append(ID_TUNING_NOTE, "&Tuning Note\tCtrl-T");
    pModeMenu->Append(ID_SETUP, "Set&up...");
    pModeMenu->Append(ID_ALL_NOTES_OFF, "&All Notes Off");

    wxMenu* pHelpMenu = new wxMenu;
    pHelpMenu->Append(ID_ONLINE_MANUAL, "&Online Manual");
    pHelpMenu->Append(ID_PRODUCT_WEBSITE, "Product &Website");
    pHelpMenu->AppendSeparator();
    pHelpMenu->Append(ID_HOME_PAGE, "&Calvenor Industries");
    pHelpMenu->AppendSeparator();
    pHelpMenu->Append(wxID_ABOUT, "&About...");

    wxMenuBar* pMenuBar = new wxMenuBar;
    pMenuBar->Append(pFileMenu, "&File");
    pMenuBar->Append(pModeMenu, "&Program Mode");
    pMenuBar->Append(pHelpMenu, "&Help");
    // Before the first panel, which sizes the frame with the menu bar in place.
    SetMenuBar(pMenuBar);

    if (const WModeInfo* pMode = FindMode(wxGetApp().m_dataStore.m_nRaveroMode))
    {
        pMenuBar->Check(pMode->nId, true);
        OpenMode(pMode->nId);
    }
    else
        wxFAIL_MSG("FALSE");

    // At the size of the first panel.
    PlaceWindow();
}

WFrame::~WFrame() = default;

void WFrame::SetPanel(WRaveroPanel* pPanel)
{
    WRaveroPanel* pOldPanel = m_pPanel;
    m_pPanel = pPanel;
    // The client area holds the whole panel: its sizer's items and its border, which would
    // otherwise squeeze the last rows (GTK then warns about every squeezed control).
    const wxSize panelSize = pPanel->GetBestSize();
    SetMinClientSize(panelSize);
    SetClientSize(panelSize);
    delete pOldPanel;
    // Keys typed ahead may be waiting already.
    TakeNewMnemonics(this);
    // Alone now, the panel fills the frame, as the first one does when the frame is shown, and
    // places its controls at the sizes their contents give them now.
    Layout();
    pPanel->Layout();
    // As in a dialog, the first control in tab order takes the focus, so that Enter and Space
    // work at once; the control that had it went with the old panel.
    pPanel->SetFocus();
}

void WFrame::OpenMode(int nId)
{
    const WModeInfo* pMode = FindModeOfId(nId);
    wxCHECK_RET(pMode, "FALSE");

    WRaveroPanel* pPanel = pMode->pfnNewPanel();
    if (!wxXmlResource::Get()->LoadPanel(pPanel, this, pMode->pszXrcPanel))
    {
        wxLogError("Resource load of %s failed", pMode->pszXrcPanel);
        delete pPanel;
        // The toolkit moved the mark to the chosen item; the previous mode stays.
        if (const WModeInfo* pCurrent = FindMode(wxGetApp().m_dataStore.m_nRaveroMode))
            GetMenuBar()->Check(pCurrent->nId, true);
        return;
    }
    pPanel->InitDialog();
    SetPanel(pPanel);
    SetLabel(pMode->pszCaption);
    wxGetApp().m_dataStore.m_nRaveroMode = static_cast<std::uint8_t>(pMode->nMode);
}

void WFrame::PlaceWindow()
{
    const WDataStore& store = wxGetApp().m_dataStore;
    if (store.m_nTopFramePosX == WDataStore::NO_POSITION &&
        store.m_nTopFramePosY == WDataStore::NO_POSITION)
    {
        Centre(wxBOTH);
        return;
    }
    Move(store.m_nTopFramePosX, store.m_nTopFramePosY);
    // A display that is gone (or a position edited by hand) must not lose the window.
    if (!IsOnAnyDisplay(GetRect()))
        Centre(wxBOTH);
}

void WFrame::OnFileExit(wxCommandEvent&)
{
    Close(false);
}

void WFrame::OnModeNoteRavero(wxCommandEvent&)
{
    OpenMode(ID_MODE_NOTE_RAVERO);
}

void WFrame::OnModePhrasello(wxCommandEvent&)
{
    OpenMode(ID_MODE_PHRASELLO);
}

void WFrame::OnModeScaleRavero(wxCommandEvent&)
{
    OpenMode(ID_MODE_SCALE_RAVERO);
}

void WFrame::OnModeNoteRecognition(wxCommandEvent&)
{
    OpenMode(ID_MODE_NOTE_RECOGNITION);
}

void WFrame::OnModeIntervalRecognition(wxCommandEvent&)
{
    OpenMode(ID_MODE_INTERVAL_RECOGNITION);
}

void WFrame::OnModeScaleRecognition(wxCommandEvent&)
{
    OpenMode(ID_MODE_SCALE_RECOGNITION);
}

void WFrame::OnAllNotesOff(wxCommandEvent&)
{
    AllNotesOff();
}

void WFrame::OnWebLink(wxCommandEvent& event)
{
    const char* pszUrl = nullptr;
    switch (event.GetId())
    {
    case ID_ONLINE_MANUAL:
        pszUrl = g_pszManualUrl;
        break;
    case ID_PRODUCT_WEBSITE:
        pszUrl = g_pszProductUrl;
        break;
    case ID_HOME_PAGE:
        pszUrl = g_pszHomeUrl;
        break;
    default:
        wxFAIL_MSG("FALSE");
        return;
    }
    if (!LaunchBrowser(pszUrl))
        wxMessageBox(
            wxString::Format("Unable to open a browser for you.\n\nPlease go to %s", pszUrl),
            "D'oh!", wxOK | wxICON_ERROR);
}

void WFrame::OnMove(wxMoveEvent&)
{
    // Moves of the constructor, before the window is shown, and of an iconised window are
    // not the user's.
    if (IsIconized())
        return;
    if (!IsShown())
        return;
    const wxPoint position = GetPosition();
    WDataStore& store = wxGetApp().m_dataStore;
    store.m_nTopFramePosX = position.x;
    store.m_nTopFramePosY = position.y;
}

void WFrame::OnCharHook(wxKeyEvent& event)
{
    // GTK offers a key to the focused control before the menus' accelerators, and controls
    // take some for themselves: a list Ctrl+N for its cursor, a text entry Ctrl+C to copy.
    // The menus come first here, as the toolkit would send them: nothing for a radio item
    // that already carries the mark.
    if (wxMenuItem* pItem = FindItemOfKey(*GetMenuBar(), event))
        ProcessCommand(pItem);
    else
        event.Skip();
}

// OnSetup, OnTuningNote and OnAbout live with their dialogs (config_dlg.cpp, tuning_dlg.cpp,
// about_dlg.cpp).
