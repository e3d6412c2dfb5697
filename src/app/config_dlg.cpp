/*
 * Runs the Setup dialog, where the user picks the lowest and highest note of their instrument from
 * two lists built from g_aNoteInfo. A list index maps to a piano key by its offset from the
 * table's first key, both when a stored key is selected and when a selection is read back. OK
 * checks the range, writes it to the settings, saves them and rebuilds the candidate-note pool.
 * Play Range sounds the two chosen notes, and Defaults only moves the selections. WFrame::OnSetup
 * runs the dialog modally and then tells the panel.
 */
#include "app/config_dlg.h"

#include "app/app.h"
#include "app/frame.h"
#include "app/gtk_support.h"
#include "exercises/ravero_panel.h"
#include "model/note_array.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
#include <cstdint>

namespace
{

// The keys in the lists run from the table's first entry to its last (LastKey), and every index
// mapping below is relative to this key.
std::int8_t FirstKey()
{
    return g_aNoteInfo[0].nPianoKey;
}

std::int8_t LastKey()
{
    return g_aNoteInfo[g_ctNoteInfo - 1].nPianoKey;
}

wxArrayString NoteList()
{
    wxArrayString names;
    for (std::uint32_t i = 0; i < g_ctNoteInfo; ++i)
    {
        // NoteNameOfKey's buffer is overwritten by the next call: copy it now.
        const char* pszName = NoteNameOfKey(g_aNoteInfo[i].nPianoKey);
        names.Add(pszName ? wxString(pszName) : wxString());
    }
    return names;
}

// The key of a choice's selection, or false when nothing is selected.
bool SelectedKey(const wxChoice* pChoice, std::int8_t& nKey)
{
    const int iSel = pChoice->GetSelection();
    if (iSel == wxNOT_FOUND)
        return false;
    // Index to key by offset: with a first key of 1, selection 15 gives key 16. This holds only
    // while the table's keys run one apart, in order.
    nKey = static_cast<std::int8_t>(FirstKey() + iSel);
    return true;
}

// The keys of both choices; false, once the user has been told under pszCaption, when either
// has no selection.
bool SelectedRange(const wxChoice* pLowest, const wxChoice* pHighest, const char* pszCaption,
                   std::int8_t& nLow, std::int8_t& nHigh)
{
    if (SelectedKey(pLowest, nLow) && SelectedKey(pHighest, nHigh))
        return true;
    // The caption is the only part of this message that differs between OK and Play Range.
    wxMessageBox("Unexpected error, nothing selected", pszCaption, wxOK | wxICON_EXCLAMATION);
    return false;
}

void SelectKey(wxChoice* pChoice, std::int8_t nKey)
{
    // Inverse of SelectedKey: key 16, with a first key of 1, selects index 15.
    pChoice->SetSelection(static_cast<int>(nKey) - static_cast<int>(FirstKey()));
}

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(WConfigDlg, wxDialog)
    EVT_BUTTON(wxID_OK, WConfigDlg::OnOK)
    EVT_BUTTON(wxID_CANCEL, WConfigDlg::OnCancel)
    EVT_BUTTON(WConfigDlg::ID_DEFAULTS, WConfigDlg::OnDefaults)
    EVT_BUTTON(WConfigDlg::ID_PLAY_RANGE, WConfigDlg::OnPlayRange)
wxEND_EVENT_TABLE();
// clang-format on

WConfigDlg::WConfigDlg()
    : wxDialog(nullptr, wxID_ANY, "Setup", wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE)
{
    const WDataStore& store = wxGetApp().m_dataStore;

    auto* pRangeSizer =
        new wxStaticBoxSizer(wxHORIZONTAL, this, "Your instrument's range (in concert pitch)");
    auto* pGridSizer = new wxGridSizer(2, 2, 5, 5);
    const wxArrayString notes = NoteList();

    pGridSizer->Add(new wxStaticText(this, wxID_ANY, "Lowest note:"), 0,
                    wxALIGN_CENTER_VERTICAL | wxLEFT, 15);
    m_pLowestChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, notes);
    SelectKey(m_pLowestChoice, store.m_nPianoKeyLow);
    pGridSizer->Add(m_pLowestChoice, 0, wxLEFT, 0);

    pGridSizer->Add(new wxStaticText(this, wxID_ANY, "Highest note:"), 0,
                    wxALIGN_CENTER_VERTICAL | wxLEFT, 15);
    m_pHighestChoice = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, notes);
    SelectKey(m_pHighestChoice, store.m_nPianoKeyHigh);
    pGridSizer->Add(m_pHighestChoice, 0, wxLEFT, 0);

    pRangeSizer->Add(pGridSizer, 0, wxALL | wxCENTRE, 5);
    pRangeSizer->Add(new wxButton(this, ID_PLAY_RANGE, "&Play Range"), 0,
                     wxALIGN_CENTER_VERTICAL | wxRIGHT, 15);

    auto* pButtonRow = new wxBoxSizer(wxHORIZONTAL);
    pButtonRow->Add(new wxButton(this, wxID_OK, "&OK"), 0, wxRIGHT, 15);
    pButtonRow->AddStretchSpacer(1);
    pButtonRow->Add(new wxButton(this, ID_DEFAULTS, "&Defaults"), 0, 0, 0);
    pButtonRow->AddStretchSpacer(1);
    pButtonRow->Add(new wxButton(this, wxID_CANCEL, "&Cancel"), 0, wxLEFT, 15);

    m_pTopSizer = new wxBoxSizer(wxVERTICAL);
    m_pTopSizer->Add(pRangeSizer, 0, wxALL | wxCENTRE, 15);
    m_pTopSizer->Add(pButtonRow, 0, wxEXPAND | wxALL, 15);
    SetSizerAndFit(m_pTopSizer);
}

WConfigDlg::~WConfigDlg() = default;

void WConfigDlg::OnOK(wxCommandEvent&)
{
    std::int8_t nLow = 0;
    std::int8_t nHigh = 0;
    if (!SelectedRange(m_pLowestChoice, m_pHighestChoice, "Ah... no", nLow, nHigh))
        return;
    // Equal notes are refused as well, because the range needs at least two keys.
    if (nHigh <= nLow)
    {
        wxMessageBox("You need to make the highest piano note higher than the lowest piano note",
                     "Ah... no", wxOK | wxICON_EXCLAMATION);
        return;
    }

    WDataStore& store = wxGetApp().m_dataStore;
    store.m_nPianoKeyLow = nLow;
    store.m_nPianoKeyHigh = nHigh;
    // Saved before the pool is rebuilt, and the dialog closes even if the new range leaves the
    // pool empty.
    store.Save();
    RebuildCandidateNotes();
    EndModal(wxID_OK);
}

void WConfigDlg::OnCancel(wxCommandEvent&)
{
    EndModal(wxID_CANCEL);
}

void WConfigDlg::OnDefaults(wxCommandEvent&)
{
    // Each default is clamped into the table's range, so a shorter table still gets valid
    // selections.
    SelectKey(m_pLowestChoice, std::max<std::int8_t>(FirstKey(), 16));
    SelectKey(m_pHighestChoice, std::min<std::int8_t>(LastKey(), 64));
}

void WConfigDlg::OnPlayRange(wxCommandEvent&)
{
    std::int8_t nLow = 0;
    std::int8_t nHigh = 0;
    if (!SelectedRange(m_pLowestChoice, m_pHighestChoice, "Ah.... sorry!", nLow, nHigh))
        return;
    // The notes block this thread: show what the user chose first. Lowest choice first even
    // when the two are inverted: the user hears what they chose.
    PaintPendingChanges(this);
    WNote(nLow).Play(false);
    WNote(nHigh).Play(false);
}

void WFrame::OnSetup(wxCommandEvent&)
{
    // Built fresh each time, so the selections start from the stored range and not from an earlier
    // visit.
    WConfigDlg dlg;
    dlg.SetParent(this);
    dlg.Centre(wxBOTH);
    dlg.ShowModal();
    // The panel hears of the close whether the user pressed OK or Cancel.
    if (m_pPanel)
        m_pPanel->OnSetupClosed();
}
