/*
 * Runs the interval-recognition exercise on a panel loaded from XRC. OnInitDialog looks up the
 * controls, and every handler below relies on those pointers being set first. m_nState is only
 * ever IDLE or ASKED after SetState returns: RIGHT and GIVEN_UP show their message and then fall
 * back to IDLE. Play draws a new pair only when idle and otherwise replays the pending one. An
 * answer is the list index, compared with the pair's first interval. The maximum interval size and
 * the play-together flag live in the app's data store, and handlers read them at the moment they
 * are needed.
 */
#include "exercises/interval_identify_panel.h"

#include "app/app.h"
#include "app/gtk_support.h"
#include "exercises/panel_helpers.h"
#include "midi/piano.h"
#include "model/scale_rules.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

// clang-format off
wxBEGIN_EVENT_TABLE(WIntervalIdentifyPanel, wxPanel)
    EVT_INIT_DIALOG(WIntervalIdentifyPanel::OnInitDialog)
    EVT_LISTBOX(XRCID("IDC_INTERVAL"), WIntervalIdentifyPanel::OnIntervalSelected)
    EVT_BUTTON(XRCID("IDB_PLAY"), WIntervalIdentifyPanel::OnPlay)
    EVT_BUTTON(XRCID("IDB_TELL_ME"), WIntervalIdentifyPanel::OnTellMe)
    EVT_BUTTON(XRCID("IDB_PLAY_SCALE"), WIntervalIdentifyPanel::OnPlayScale)
    EVT_CHOICE(XRCID("IDC_SCALE_MODE"), WIntervalIdentifyPanel::OnScaleMode)
    EVT_CHOICE(XRCID("IDC_KEY_SIGNATURE"), WIntervalIdentifyPanel::OnKeySignature)
    EVT_SPINCTRL(XRCID("IDE_INTERVAL_SIZE"), WIntervalIdentifyPanel::OnIntervalSize)
    EVT_CHECKBOX(XRCID("IDCB_PLAY_SIMULTANEOUSLY"), WIntervalIdentifyPanel::OnPlaySimultaneously)
wxEND_EVENT_TABLE();
// clang-format on

namespace
{

// Passed to ShowStatus with the messages that can run long.
constexpr int kStatusWidth = 160;
// This spin range is set in OnInitDialog and checked again in OnIntervalSize for typed values.
constexpr int kMinIntervalSize = 2;
constexpr int kMaxIntervalSize = 24;

const char* const kOneNote = "An interval needs two notes; your range holds one of this "
                             "scale. Pick another scale or key, or widen the range in Setup.";

} // namespace

WIntervalIdentifyPanel::WIntervalIdentifyPanel() = default;

WIntervalIdentifyPanel::~WIntervalIdentifyPanel() = default;

void WIntervalIdentifyPanel::OnInitDialog(wxInitDialogEvent&)
{
    // Every control is looked up by its XRC name, so each name must exist in the layout.
    m_pScaleMode = XRCCTRL(*this, "IDC_SCALE_MODE", wxChoice);
    m_pKeySignature = XRCCTRL(*this, "IDC_KEY_SIGNATURE", wxChoice);
    m_pIntervalList = XRCCTRL(*this, "IDC_INTERVAL", wxListBox);
    m_pStatus = XRCCTRL(*this, "IDT_STATUS", wxStaticText);
    m_pPlayButton = XRCCTRL(*this, "IDB_PLAY", wxButton);
    m_pPlaySimultaneously = XRCCTRL(*this, "IDCB_PLAY_SIMULTANEOUSLY", wxCheckBox);

    const WDataStore& store = wxGetApp().m_dataStore;
    FillScaleAndKeyChoices(m_pScaleMode, m_pKeySignature);
    PrepareAnswerList(m_pIntervalList);
    // The layout's placeholder items give the list its size, whatever it lists later.
    m_pIntervalList->SetMinSize(m_pIntervalList->GetBestSize());
    // The list is filled from the stored size, so it is right before the spin control is even set.
    FillIntervalList();
    m_pPlayButton->SetLabel("&Play Interval");

    m_pIntervalSize = XRCCTRL(*this, "IDE_INTERVAL_SIZE", wxSpinCtrl);
    // The range first: this toolkit clamps a value to the range it has at that moment.
    m_pIntervalSize->SetRange(kMinIntervalSize, kMaxIntervalSize);
    // The stored value is set only after the range, so a value from 2 to 24 survives as it is.
    m_pIntervalSize->SetValue(store.m_nRandomIntervalSize);
    ReportTypedValuesOutOfRange(m_pIntervalSize);
    m_pPlaySimultaneously->SetValue(store.m_bPlayIntervalSimultaneously);
}

void WIntervalIdentifyPanel::FillIntervalList()
{
    wxArrayString names;
    FillIntervalNames(names, wxGetApp().m_dataStore.m_nRandomIntervalSize);
    m_pIntervalList->Clear();
    m_pIntervalList->Append(names);
    // No answer starts out selected.
    m_pIntervalList->SetSelection(wxNOT_FOUND);
}

// Only IDLE and ASKED are kept; for the other two states the texts change and m_nState goes back
// to IDLE.
void WIntervalIdentifyPanel::SetState(int nState)
{
    m_nState = nState;
    switch (nState)
    {
    case STATE_IDLE:
        m_pIntervalList->SetSelection(wxNOT_FOUND);
        ShowStatus(m_pStatus, "");
        m_pPlayButton->SetLabel("&Play New Interval");
        break;
    case STATE_ASKED:
        m_pIntervalList->SetSelection(wxNOT_FOUND);
        ShowStatus(m_pStatus, "");
        m_pPlayButton->SetLabel("&Play Interval Again");
        break;
    // The user's pick stays selected here, so the correct answer remains visible next to "Yes".
    case STATE_RIGHT:
        ShowStatus(m_pStatus, "Yes, that's correct!");
        m_pPlayButton->SetLabel("&Play New Interval");
        m_nState = STATE_IDLE;
        break;
    case STATE_GIVEN_UP:
        m_pIntervalList->SetSelection(wxNOT_FOUND);
        ShowStatus(m_pStatus,
                   wxString::Format("The interval was a\n%s",
                                    g_aszIntervalNames[m_interval.GetFirstInterval()]),
                   kStatusWidth);
        m_pPlayButton->SetLabel("&Play New Interval");
        m_nState = STATE_IDLE;
        break;
    }
}

bool WIntervalIdentifyPanel::DrawInterval()
{
    const int nMaxJump = wxGetApp().m_dataStore.m_nRandomIntervalSize;
    WNoteArray drawn;
    // A pair of notes is drawn with the stored maximum size as its limit; if none can be drawn,
    // the user is told why and the old pair stays.
    if (!DrawRandomSequence(drawn, 2, nMaxJump))
    {
        ShowStatus(m_pStatus, WhyNoSequence(nMaxJump, kOneNote, "interval"), kStatusWidth);
        return false;
    }

    // Only the very same ordered pair would not be a new question.
    auto samePair = [this](const WNoteArray& pair)
    {
        // The size check means the very first question never counts as a repeat. A reversed pair,
        // such as C-E after E-C, counts as new.
        return m_interval.size() == 2 && pair[0].m_pNoteInfo == m_interval[0].m_pNoteInfo &&
               pair[1].m_pNoteInfo == m_interval[1].m_pNoteInfo;
    };
    // Redraws until the pair differs from the last one; the first draw already proved the pool can
    // give a pair.
    while (samePair(drawn))
        DrawRandomSequence(drawn, 2, nMaxJump);
    // The new pair replaces the old one only once it is final.
    m_interval.swap(drawn);
    return true;
}

void WIntervalIdentifyPanel::OnPlay(wxCommandEvent&)
{
    // While a question is pending, Play replays the same pair without drawing again.
    if (!IsQuestionPending())
    {
        if (!DrawInterval())
            return;
        SetState(STATE_ASKED);
    }
    // The notes block this thread: show the new texts first.
    PaintPendingChanges(this);
    // The flag is read each time, so ticking the box also changes how a replay sounds.
    if (wxGetApp().m_dataStore.m_bPlayIntervalSimultaneously)
    {
        PlayChord(m_interval, false);
    }
    else
    {
        // The notes play one after the other, in the order they were drawn.
        m_interval[0].Play(false);
        m_interval[1].Play(false);
    }
}

void WIntervalIdentifyPanel::OnIntervalSelected(wxCommandEvent&)
{
    if (!IsQuestionPending())
    {
        ShowStatus(m_pStatus, "You want to hear the interval first?!?");
        return;
    }
    const int nPick = m_pIntervalList->GetSelection();
    // Nothing is done when the list has no selection.
    if (nPick == wxNOT_FOUND)
        return;
    // A wrong pick keeps the state ASKED, so the user can try again or replay.
    if (nPick == m_interval.GetFirstInterval())
        SetState(STATE_RIGHT);
    else
        ShowStatus(m_pStatus, "Sorry, please try again.");
}

void WIntervalIdentifyPanel::OnTellMe(wxCommandEvent&)
{
    // The selection is cleared in both branches.
    m_pIntervalList->SetSelection(wxNOT_FOUND);
    if (!IsQuestionPending())
        ShowStatus(m_pStatus, "You want to hear the interval first?!?");
    else
        SetState(STATE_GIVEN_UP);
}

void WIntervalIdentifyPanel::OnIntervalSize(wxSpinEvent& event)
{
    const int nSize = event.GetPosition();
    // A value outside 2 to 24 leaves the stored size as it was.
    if (IsSpinValueInRange(nSize, kMinIntervalSize, kMaxIntervalSize,
                           "Maximum random interval size must be %d to %d halftones."))
        wxGetApp().m_dataStore.m_nRandomIntervalSize = static_cast<std::int8_t>(nSize);
    // Valid or not, every spin change refills the answers and drops the pending question.
    FillIntervalList();
    SetState(STATE_IDLE);
}

void WIntervalIdentifyPanel::OnPlaySimultaneously(wxCommandEvent&)
{
    // The setting is read from the check box itself, not from the event.
    wxGetApp().m_dataStore.m_bPlayIntervalSimultaneously = m_pPlaySimultaneously->GetValue();
}

void WIntervalIdentifyPanel::OnPlayScale(wxCommandEvent&)
{
    PlaySelectedScale(this, m_pScaleMode, m_pKeySignature);
}

void WIntervalIdentifyPanel::OnScaleMode(wxCommandEvent&)
{
    SetScaleModeFromChoice(m_pScaleMode);
    // Changing the scale drops the pending question.
    SetState(STATE_IDLE);
}

void WIntervalIdentifyPanel::OnKeySignature(wxCommandEvent&)
{
    SetKeyFromChoice(m_pKeySignature);
    // Changing the key drops the pending question.
    SetState(STATE_IDLE);
}
