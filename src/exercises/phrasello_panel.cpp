/*
 * Runs the Phrasello and Note Ravero exercises: a random sequence, or one note in single-note
 * mode, is drawn from the candidate pool and played for the user to play back. DrawSequence
 * replaces m_sequence only when a draw succeeds, and PlaySequence plays it, drawing and playing
 * again while the playing dialog returns ID_NEW. Every control writes straight to the shared data
 * store, and scale or key changes redraw at once.
 */
#include "exercises/phrasello_panel.h"

#include "app/app.h"
#include "app/gtk_support.h"
#include "exercises/auto_repeat_dlg.h"
#include "exercises/panel_helpers.h"
#include "model/scale_rules.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/xrc/xmlres.h>

namespace
{
// Spin limits for the sequence length; the store keeps it in a uint8_t, which 1 to 20 fits.
const int MIN_SEQUENCE_COUNT = 1;
const int MAX_SEQUENCE_COUNT = 20;
// Limits of the biggest jump between neighbouring notes, in half steps: 2 up to 24, two octaves.
const int MIN_INTERVAL_SIZE = 2;
const int MAX_INTERVAL_SIZE = 24;

const char* const ONE_NOTE = "Dude, you have the pitch range set so small that is never going to "
                             "work.\n\nTry going into Setup and making the range a little bigger.";
} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(WPhraselloPanel, WRaveroPanel)
    EVT_INIT_DIALOG(WPhraselloPanel::OnInitDialog)
    EVT_BUTTON(XRCID("IDB_NEW_SEQUENCE"), WPhraselloPanel::OnNewSequence)
    EVT_BUTTON(XRCID("IDB_REPEAT"), WPhraselloPanel::OnRepeat)
    EVT_BUTTON(XRCID("IDB_SHOW_ME"), WPhraselloPanel::OnShowMe)
    EVT_BUTTON(XRCID("IDB_PLAY_SCALE"), WPhraselloPanel::OnPlayScale)
    EVT_CHECKBOX(XRCID("IDC_AUTOREPEAT"), WPhraselloPanel::OnAutoRepeat)
    EVT_CHOICE(XRCID("IDC_SCALE_MODE"), WPhraselloPanel::OnScaleMode)
    EVT_CHOICE(XRCID("IDC_KEY_SIGNATURE"), WPhraselloPanel::OnKeySignature)
    EVT_SPINCTRL(XRCID("IDE_SEQUENCE_COUNT"), WPhraselloPanel::OnSequenceCount)
    EVT_SPINCTRL(XRCID("IDE_INTERVAL_SIZE"), WPhraselloPanel::OnIntervalSize)
wxEND_EVENT_TABLE();
// clang-format on

WPhraselloPanel::WPhraselloPanel(bool bSingleNote)
    : m_bSingleNote(bSingleNote), m_pNewButton(nullptr), m_pAutoRepeat(nullptr),
      m_pScaleMode(nullptr), m_pKeySignature(nullptr), m_pSequenceCount(nullptr),
      m_pIntervalSize(nullptr)
{
}

WPhraselloPanel::~WPhraselloPanel() = default;

void WPhraselloPanel::OnInitDialog(wxInitDialogEvent&)
{
    const WDataStore& ds = wxGetApp().m_dataStore;
    m_pNewButton = static_cast<wxButton*>(FindWindow(XRCID("IDB_NEW_SEQUENCE")));
    m_pAutoRepeat = static_cast<wxCheckBox*>(FindWindow(XRCID("IDC_AUTOREPEAT")));
    m_pScaleMode = static_cast<wxChoice*>(FindWindow(XRCID("IDC_SCALE_MODE")));
    m_pKeySignature = static_cast<wxChoice*>(FindWindow(XRCID("IDC_KEY_SIGNATURE")));

    FillScaleAndKeyChoices(m_pScaleMode, m_pKeySignature);

    // In single-note mode the spin controls are never looked up, so m_pSequenceCount and
    // m_pIntervalSize stay null; their handlers read only the event.
    if (!m_bSingleNote)
    {
        // The range goes first: GTK clamps a value to the document's placeholder range.
        m_pSequenceCount = static_cast<wxSpinCtrl*>(FindWindow(XRCID("IDE_SEQUENCE_COUNT")));
        m_pSequenceCount->SetRange(MIN_SEQUENCE_COUNT, MAX_SEQUENCE_COUNT);
        m_pSequenceCount->SetValue(wxString::Format("%d", ds.m_nSequenceCount));
        ReportTypedValuesOutOfRange(m_pSequenceCount);
        m_pIntervalSize = static_cast<wxSpinCtrl*>(FindWindow(XRCID("IDE_INTERVAL_SIZE")));
        m_pIntervalSize->SetRange(MIN_INTERVAL_SIZE, MAX_INTERVAL_SIZE);
        m_pIntervalSize->SetValue(wxString::Format("%d", ds.m_nRandomIntervalSize));
        ReportTypedValuesOutOfRange(m_pIntervalSize);
    }
    m_pAutoRepeat->SetValue(ds.m_bAutoRepeat);
    // Before this call m_pNewButton was null, so the label is set once the button is found.
    UpdateNewButtonLabel();
}

void WPhraselloPanel::UpdateNewButtonLabel()
{
    if (!m_pNewButton)
        return;
    if (m_bSingleNote)
        m_pNewButton->SetLabel("&New Note");
    else
        m_pNewButton->SetLabel(
            wxString::Format("&New Sequence of %d Notes", wxGetApp().m_dataStore.m_nSequenceCount));
}

bool WPhraselloPanel::DrawSequence()
{
    const WDataStore& ds = wxGetApp().m_dataStore;
    // One note needs no neighbour within the jump; otherwise the stored count is drawn, e.g. 5
    // notes with steps of at most 4 half steps.
    const unsigned count = m_bSingleNote ? 1 : ds.m_nSequenceCount;
    const int nMaxJump = ds.m_nRandomIntervalSize;
    WNoteArray drawn;
    if (!DrawRandomSequence(drawn, count, nMaxJump))
    {
        wxMessageBox(WhyNoSequence(nMaxJump, ONE_NOTE, "note jump"), "What are you thinking?",
                     wxOK | wxICON_ERROR | wxCENTRE);
        return false;
    }
    // Swapping in only after success keeps the old sequence for Repeat and Show Me when the draw
    // fails.
    m_sequence.swap(drawn);
    return true;
}

void WPhraselloPanel::PlaySequence()
{
    // Each pass plays m_sequence once; it ends unless the dialog returns ID_NEW and a new draw
    // succeeds, and auto-repeat is read anew each pass.
    for (;;)
    {
        const bool bAutoRepeat = wxGetApp().m_dataStore.m_bAutoRepeat;
        const char* pszTitle = m_bSingleNote ? "Repeating a Note"
                               : bAutoRepeat ? "Repeating a Sequence"
                                             : "Playing a Sequence";
        // A single note without auto-repeat plays directly, with no dialog; with auto-repeat it
        // goes through the dialog like a sequence.
        if (m_sequence.size() == 1 && !bAutoRepeat)
        {
            // The note blocks this thread: show what changed first.
            PaintPendingChanges(this);
            m_sequence[0].Play(false);
            return;
        }
        int nResult;
        {
            WAutoRepeatDlg dlg(pszTitle, &m_sequence, bAutoRepeat, bAutoRepeat,
                               m_bSingleNote ? "&New Note" : nullptr);
            dlg.SetParent(this);
            dlg.Centre(wxBOTH);
            nResult = dlg.ShowModal();
        }
        if (nResult != WAutoRepeatDlg::ID_NEW || !DrawSequence())
            return;
    }
}

void WPhraselloPanel::OnNewSequence(wxCommandEvent&)
{
    if (DrawSequence())
        PlaySequence();
}

void WPhraselloPanel::OnRepeat(wxCommandEvent&)
{
    // Repeat plays the last drawn sequence without drawing; before the first draw there is nothing
    // to play.
    if (m_sequence.empty())
    {
        wxMessageBox("No notes in your sequence yet, dude!", "D'oh!",
                     wxOK | wxICON_ERROR | wxCENTRE);
        return;
    }
    PlaySequence();
}

void WPhraselloPanel::OnShowMe(wxCommandEvent&)
{
    if (m_sequence.empty())
    {
        wxMessageBox("No notes in your sequence yet, dude!", "D'oh!",
                     wxOK | wxICON_ERROR | wxCENTRE);
        return;
    }
    wxString names;
    for (const WNote& note : m_sequence)
    {
        if (!names.empty())
            names += " ";
        names += note.GetName(); // copied at once: the name buffer is shared
    }
    wxMessageBox(names, m_bSingleNote ? "Note Name" : "Sequence Notes",
                 wxOK | wxICON_INFORMATION | wxCENTRE);
}

void WPhraselloPanel::OnPlayScale(wxCommandEvent&)
{
    PlaySelectedScale(this, m_pScaleMode, m_pKeySignature);
}

void WPhraselloPanel::OnAutoRepeat(wxCommandEvent& event)
{
    // The same store field as the Scale Ravero panel's check box; PlaySequence reads it when it
    // plays.
    wxGetApp().m_dataStore.m_bAutoRepeat = event.GetInt() != 0;
}

void WPhraselloPanel::OnScaleMode(wxCommandEvent&)
{
    SetScaleModeFromChoice(m_pScaleMode);
    // The pool changed with the scale, so a sequence from the old pool is replaced at once; a
    // failed draw shows its message now and keeps the old sequence.
    DrawSequence();
}

void WPhraselloPanel::OnKeySignature(wxCommandEvent&)
{
    SetKeyFromChoice(m_pKeySignature);
    DrawSequence();
}

void WPhraselloPanel::OnSequenceCount(wxSpinEvent& event)
{
    const int v = event.GetInt();
    if (!IsSpinValueInRange(v, MIN_SEQUENCE_COUNT, MAX_SEQUENCE_COUNT,
                            "Random sequence length must be %d to %d notes."))
        return;
    // IsSpinValueInRange has kept v within 1 to 20, so the narrowing cast holds it.
    wxGetApp().m_dataStore.m_nSequenceCount = static_cast<uint8_t>(v);
    UpdateNewButtonLabel();
}

void WPhraselloPanel::OnIntervalSize(wxSpinEvent& event)
{
    const int v = event.GetInt();
    if (IsSpinValueInRange(v, MIN_INTERVAL_SIZE, MAX_INTERVAL_SIZE,
                           "Maximum random interval size must be %d to %d halftones."))
        wxGetApp().m_dataStore.m_nRandomIntervalSize = static_cast<int8_t>(v);
}
