/*
 * Runs the note-recognition exercise: a random note from g_candidateNotes plays, and the user
 * picks its pitch from a choice control. FillNoteChoice lists the key's root, then the pitch class
 * of each of the scale rule's intervals, and each entry stores its pitch number as client data.
 * OnNoteChoice checks the answer against that number rather than the item's text. The choice is
 * refilled whenever the scale or key changes. m_nState works as in the interval panel: RIGHT and
 * GIVEN_UP show their message and fall back to IDLE. Play draws a new note only when idle, and a
 * new note is never the same one as just before.
 */
#include "exercises/note_identify_panel.h"

#include "app/app.h"
#include "app/gtk_support.h"
#include "exercises/panel_helpers.h"
#include "model/scale_rules.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

// clang-format off
wxBEGIN_EVENT_TABLE(WNoteIdentifyPanel, wxPanel)
    EVT_INIT_DIALOG(WNoteIdentifyPanel::OnInitDialog)
    EVT_CHOICE(XRCID("IDC_NOTE"), WNoteIdentifyPanel::OnNoteChoice)
    EVT_BUTTON(XRCID("IDB_PLAY_NOTE"), WNoteIdentifyPanel::OnPlayNote)
    EVT_BUTTON(XRCID("IDB_TELL_ME"), WNoteIdentifyPanel::OnTellMe)
    EVT_BUTTON(XRCID("IDB_PLAY_SCALE"), WNoteIdentifyPanel::OnPlayScale)
    EVT_CHOICE(XRCID("IDC_SCALE_MODE"), WNoteIdentifyPanel::OnScaleMode)
    EVT_CHOICE(XRCID("IDC_KEY_SIGNATURE"), WNoteIdentifyPanel::OnKeySignature)
wxEND_EVENT_TABLE();
// clang-format on

namespace
{

// Shown when the pool holds a single note and it is the one just asked, since DrawNote would
// otherwise never find a different one.
const char* const kOnlyLastNote = "Your range holds only the note you just heard. Pick another "
                                  "scale or key, or widen the range in Setup.";

} // namespace

WNoteIdentifyPanel::WNoteIdentifyPanel() = default;

WNoteIdentifyPanel::~WNoteIdentifyPanel() = default;

void WNoteIdentifyPanel::OnInitDialog(wxInitDialogEvent&)
{
    m_pScaleMode = XRCCTRL(*this, "IDC_SCALE_MODE", wxChoice);
    m_pKeySignature = XRCCTRL(*this, "IDC_KEY_SIGNATURE", wxChoice);
    m_pNoteChoice = XRCCTRL(*this, "IDC_NOTE", wxChoice);
    m_pStatus = XRCCTRL(*this, "IDT_STATUS", wxStaticText);
    m_pPlayButton = XRCCTRL(*this, "IDB_PLAY_NOTE", wxButton);

    FillScaleAndKeyChoices(m_pScaleMode, m_pKeySignature);
    // The answers depend on the stored scale and key, which FillScaleAndKeyChoices is given first.
    FillNoteChoice();
    m_pPlayButton->SetLabel("&Play Note");
    // Room for three lines of status, as the words on a pool too small to draw from take: its
    // row is barely higher than two, and the panel does not grow later.
    m_pStatus->SetMinSize(wxSize(m_pStatus->GetMinSize().x, 3 * m_pStatus->GetCharHeight()));
}

void WNoteIdentifyPanel::FillNoteChoice()
{
    m_pNoteChoice->Clear();
    const WDataStore& store = wxGetApp().m_dataStore;
    // When no rule matches the stored scale mode, the choice stays empty.
    const ScaleRule* pRule = FindScaleRule(store.m_nScaleMode);
    if (!pRule)
        return;
    const int nKey = store.m_nKeySignature;
    auto append = [this](int nPitch)
    { m_pNoteChoice->Append(g_aszPitchNames[nPitch], reinterpret_cast<void*>(wxIntPtr(nPitch))); };
    append(nKey);
    // Wraps into 0 to 11: with key 7 and an interval of 5, (5 + 7) % 12 gives 0.
    for (int i = 0; i < pRule->ctIntervals; ++i)
        append((pRule->aIntervals[i] + nKey) % 12);
    // No answer starts out selected.
    m_pNoteChoice->SetSelection(wxNOT_FOUND);
}

void WNoteIdentifyPanel::SetState(int nState)
{
    m_nState = nState;
    switch (nState)
    {
    case STATE_IDLE:
        m_pNoteChoice->SetSelection(wxNOT_FOUND);
        ShowStatus(m_pStatus, "");
        m_pPlayButton->SetLabel("&Play New Note");
        break;
    case STATE_ASKED:
        m_pNoteChoice->SetSelection(wxNOT_FOUND);
        ShowStatus(m_pStatus, "");
        m_pPlayButton->SetLabel("&Play Note Again");
        break;
    // The user's pick stays selected next to "Yes".
    case STATE_RIGHT:
        ShowStatus(m_pStatus, "Yes, that's correct!");
        m_pPlayButton->SetLabel("&Play New Note");
        m_nState = STATE_IDLE;
        break;
    case STATE_GIVEN_UP:
        m_pNoteChoice->SetSelection(wxNOT_FOUND);
        // The pitch name of the note that was asked is shown.
        ShowStatus(m_pStatus, wxString::Format("The note was %s", m_note.GetPitchName()));
        m_pPlayButton->SetLabel("&Play New Note");
        m_nState = STATE_IDLE;
        break;
    }
}

bool WNoteIdentifyPanel::DrawNote()
{
    // A copy is taken because the loop below overwrites m_note.
    const WNote previous = m_note;
    // A previous note without note info counts as no previous note, as when no note has been asked
    // yet.
    const bool bOnlyPrevious = g_candidateNotes.size() == 1 && previous.m_pNoteInfo &&
                               g_candidateNotes[0].m_pNoteInfo == previous.m_pNoteInfo;
    // Either case would leave the loop below nothing to pick, so the draw is refused with a
    // message and m_note stays as it was.
    if (g_candidateNotes.empty() || bOnlyPrevious)
    {
        ShowStatus(m_pStatus,
                   g_candidateNotes.empty() ? NoRootInRangeText() : wxString(kOnlyLastNote));
        return false;
    }
    WNoteArray drawn;
    do
    {
        // Draws one note from the pool; the loop repeats until that note differs from the previous
        // one.
        g_candidateNotes.RandomSequence(drawn, 1, 0);
        m_note = drawn[0];
    } while (previous.m_pNoteInfo && m_note.m_pNoteInfo == previous.m_pNoteInfo);
    return true;
}

void WNoteIdentifyPanel::OnPlayNote(wxCommandEvent&)
{
    // While a question is pending, Play replays the same note.
    if (!IsQuestionPending())
    {
        if (!DrawNote())
            return;
        SetState(STATE_ASKED);
    }
    // The note blocks this thread: show the new texts first.
    PaintPendingChanges(this);
    m_note.Play(false);
}

void WNoteIdentifyPanel::OnNoteChoice(wxCommandEvent&)
{
    if (!IsQuestionPending())
    {
        ShowStatus(m_pStatus, "You want to hear the note first?!?");
        return;
    }
    const int nPick = m_pNoteChoice->GetSelection();
    if (nPick == wxNOT_FOUND)
        return;
    const auto nPitch = static_cast<int>(wxPtrToUInt(m_pNoteChoice->GetClientData(nPick)));
    // Pitch classes are compared, so a correct name in any octave counts as right.
    if (nPitch == m_note.GetPitchClass())
        SetState(STATE_RIGHT);
    else
        ShowStatus(m_pStatus, "Sorry, please try again.");
}

void WNoteIdentifyPanel::OnTellMe(wxCommandEvent&)
{
    // The selection is cleared in both branches.
    m_pNoteChoice->SetSelection(wxNOT_FOUND);
    if (!IsQuestionPending())
        ShowStatus(m_pStatus, "You want to hear the note first?!?");
    else
        SetState(STATE_GIVEN_UP);
}

void WNoteIdentifyPanel::OnPlayScale(wxCommandEvent&)
{
    PlaySelectedScale(this, m_pScaleMode, m_pKeySignature);
}

void WNoteIdentifyPanel::OnScaleMode(wxCommandEvent&)
{
    SetScaleModeFromChoice(m_pScaleMode);
    // The answers are refilled to match the new scale before the pending question is dropped.
    FillNoteChoice();
    SetState(STATE_IDLE);
}

void WNoteIdentifyPanel::OnKeySignature(wxCommandEvent&)
{
    SetKeyFromChoice(m_pKeySignature);
    // The answers are refilled to match the new key before the pending question is dropped.
    FillNoteChoice();
    SetState(STATE_IDLE);
}
