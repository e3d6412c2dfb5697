/*
 * Runs Scale Ravero: plays a scale set by scale mode, key, octave count and direction in the
 * panel. Every control writes its value straight to the shared data store, and OnPlayScale builds
 * the notes from the store alone, so a change takes effect on the next play.
 */
#include "exercises/scale_ravero_panel.h"

#include "app/app.h"
#include "exercises/auto_repeat_dlg.h"
#include "exercises/panel_helpers.h"
#include "model/note_array.h"
#include "model/scale_rules.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/radiobox.h>
#include <wx/xrc/xmlres.h>

// clang-format off
wxBEGIN_EVENT_TABLE(WScaleRaveroPanel, WRaveroPanel)
    EVT_INIT_DIALOG(WScaleRaveroPanel::OnInitDialog)
    EVT_CHECKBOX(XRCID("IDCB_AUTOREPEAT"), WScaleRaveroPanel::OnAutoRepeat)
    EVT_RADIOBOX(XRCID("IDR_DIRECTION"), WScaleRaveroPanel::OnDirection)
    EVT_CHOICE(XRCID("IDC_SCALE_MODE"), WScaleRaveroPanel::OnScaleMode)
    EVT_CHOICE(XRCID("IDC_KEY_SIGNATURE"), WScaleRaveroPanel::OnKeySignature)
    EVT_CHOICE(XRCID("IDC_SCALE_OCTAVES"), WScaleRaveroPanel::OnOctaves)
    EVT_BUTTON(XRCID("IDB_PLAY_SCALE"), WScaleRaveroPanel::OnPlayScale)
wxEND_EVENT_TABLE();
// clang-format on

WScaleRaveroPanel::WScaleRaveroPanel()
    : m_pScaleMode(nullptr), m_pKeySignature(nullptr), m_pOctaves(nullptr), m_pAutoRepeat(nullptr),
      m_pDirection(nullptr)
{
}

WScaleRaveroPanel::~WScaleRaveroPanel() = default;

void WScaleRaveroPanel::OnInitDialog(wxInitDialogEvent&)
{
    const WDataStore& ds = wxGetApp().m_dataStore;
    m_pScaleMode = static_cast<wxChoice*>(FindWindow(XRCID("IDC_SCALE_MODE")));
    m_pKeySignature = static_cast<wxChoice*>(FindWindow(XRCID("IDC_KEY_SIGNATURE")));
    m_pOctaves = static_cast<wxChoice*>(FindWindow(XRCID("IDC_SCALE_OCTAVES")));
    m_pAutoRepeat = static_cast<wxCheckBox*>(FindWindow(XRCID("IDCB_AUTOREPEAT")));
    m_pDirection = static_cast<wxRadioBox*>(FindWindow(XRCID("IDR_DIRECTION")));

    FillScaleAndKeyChoices(m_pScaleMode, m_pKeySignature);
    wxArrayString names;
    FillOctaveCounts(names);
    m_pOctaves->Append(names);
    // Entry n stands for n + 1 octaves, e.g. a stored 2 selects entry 1; OnOctaves adds the one
    // back.
    m_pOctaves->SetSelection(ds.m_nScaleOctaves - 1);
    m_pAutoRepeat->SetValue(ds.m_bAutoRepeat);
    m_pDirection->SetSelection(ds.m_nScaleDirection);
}

void WScaleRaveroPanel::OnAutoRepeat(wxCommandEvent& event)
{
    wxGetApp().m_dataStore.m_bAutoRepeat = event.GetInt() != 0;
}

void WScaleRaveroPanel::OnScaleMode(wxCommandEvent&)
{
    // Also rebuilds the candidate pool; OnPlayScale itself reads the stored scale mode.
    SetScaleModeFromChoice(m_pScaleMode);
}

void WScaleRaveroPanel::OnKeySignature(wxCommandEvent&)
{
    SetKeyFromChoice(m_pKeySignature);
}

void WScaleRaveroPanel::OnOctaves(wxCommandEvent&)
{
    const int nSel = m_pOctaves->GetSelection();
    if (nSel != wxNOT_FOUND)
        wxGetApp().m_dataStore.m_nScaleOctaves = static_cast<uint8_t>(nSel + 1);
}

void WScaleRaveroPanel::OnDirection(wxCommandEvent&)
{
    const int nSel = m_pDirection->GetSelection();
    if (nSel != wxNOT_FOUND)
        wxGetApp().m_dataStore.m_nScaleDirection = static_cast<ScaleDir>(nSel);
}

void WScaleRaveroPanel::OnPlayScale(wxCommandEvent&)
{
    const WDataStore& ds = wxGetApp().m_dataStore;
    WNoteArray notes;
    // False leaves nothing to play; the message sends the user to Setup's instrument range.
    if (!notes.BuildScaleInRange(ds.m_nKeySignature, ds.m_nScaleMode, ds.m_nScaleDirection,
                                 ds.m_nScaleOctaves, ds.m_nPianoKeyLow, ds.m_nPianoKeyHigh))
    {
        wxMessageBox("Can't even play a one octave scale!\nSpecified Instrument Range is too "
                     "small.\nUse Setup to fix.",
                     "Uh oh", wxOK | wxICON_ERROR);
        return;
    }
    // The title counts the octaves the built notes span, read from the notes rather than from the
    // stored octave count.
    const wxString title =
        wxString::Format("Playing a %d octave scale", static_cast<uint8_t>(notes.GetOctaveSpan()));
    // Auto-repeat follows the shared setting also written by the Phrasello panel; ShowModal
    // returns when the dialog closes, while the notes still live.
    WAutoRepeatDlg dlg(title.utf8_str(), &notes, ds.m_bAutoRepeat, false, nullptr);
    dlg.SetParent(this);
    dlg.Centre(wxBOTH);
    dlg.ShowModal();
}
