/*
 * Runs a modal dialog that sounds the chosen tuning note from the moment it initialises until it
 * is destroyed. The choice between A and B flat lives in the app's data store: it sets the radio
 * box at construction, StoreSelection writes it back from the radio box, and StartTuningNote reads
 * it to pick the key. A radio change restarts the note only when the stored value really changed.
 * WFrame::OnTuningNote keeps the dialog on its stack, so the destructor's AllNotesOff runs as soon
 * as ShowModal returns, whichever way the dialog was left.
 */
#include "app/tuning_dlg.h"

#include "app/app.h"
#include "app/frame.h"
#include "midi/piano.h"

#include <wx/button.h>
#include <wx/radiobox.h>
#include <wx/sizer.h>

namespace
{

constexpr std::int8_t KEY_A4 = 49;
constexpr std::int8_t KEY_B_FLAT4 = 50;

} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(WTuningDlg, wxDialog)
    EVT_RADIOBOX(WTuningDlg::ID_RADIO_BOX, WTuningDlg::OnRadioBox)
    EVT_INIT_DIALOG(WTuningDlg::OnInitDialog)
wxEND_EVENT_TABLE();
// clang-format on

WTuningDlg::WTuningDlg()
    : wxDialog(nullptr, wxID_ANY, "Tuning", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE)
{
    const wxString items[] = {"A", "B flat"};
    m_pRadioBox = new wxRadioBox(this, ID_RADIO_BOX, "Tuning Note", wxDefaultPosition,
                                 wxDefaultSize, WXSIZEOF(items), items, 2, wxRA_SPECIFY_ROWS);
    // Item 0 is A and item 1 is B flat, the same mapping StoreSelection uses to write the setting
    // back.
    m_pRadioBox->SetSelection(wxGetApp().m_dataStore.m_bTuningNoteIsA ? 0 : 1);

    auto* pInnerSizer = new wxBoxSizer(wxVERTICAL);
    pInnerSizer->Add(m_pRadioBox, 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 15);
    // The button fills the column, so it needs no horizontal alignment of its own.
    pInnerSizer->Add(new wxButton(this, wxID_OK, "&Stop"), 0, wxEXPAND | wxALL, 15);

    auto* pOuterSizer = new wxBoxSizer(wxVERTICAL);
    // This adds 30 pixels on each side on top of the inner sizer's 15-pixel border.
    pOuterSizer->Add(pInnerSizer, 0, wxLEFT | wxRIGHT, 30);
    SetSizerAndFit(pOuterSizer);
}

WTuningDlg::~WTuningDlg()
{
    AllNotesOff();
}

bool WTuningDlg::StartTuningNote()
{
    // The result of PlayTuningNote is passed up, but neither caller here looks at it.
    return PlayTuningNote(wxGetApp().m_dataStore.m_bTuningNoteIsA ? KEY_A4 : KEY_B_FLAT4);
}

void WTuningDlg::StoreSelection()
{
    switch (m_pRadioBox->GetSelection())
    {
    case 0:
        wxGetApp().m_dataStore.m_bTuningNoteIsA = true;
        break;
    case 1:
        wxGetApp().m_dataStore.m_bTuningNoteIsA = false;
        break;
    default:
        break;
    }
}

void WTuningDlg::OnInitDialog(wxInitDialogEvent&)
{
    StartTuningNote();
}

void WTuningDlg::OnRadioBox(wxCommandEvent&)
{
    const bool bWasA = wxGetApp().m_dataStore.m_bTuningNoteIsA;
    StoreSelection();
    // Picking the item that is already selected changes nothing, so the sounding note is not cut
    // off and started again.
    if (wxGetApp().m_dataStore.m_bTuningNoteIsA != bWasA)
    {
        // The old note is turned off before the other one starts.
        AllNotesOff();
        StartTuningNote();
    }
}

void WFrame::OnTuningNote(wxCommandEvent&)
{
    WTuningDlg dlg;
    // The dialog is built without a parent; setting the frame as its parent before Centre lets it
    // centre over the frame.
    dlg.SetParent(this);
    dlg.Centre(wxBOTH);
    dlg.ShowModal();
}
