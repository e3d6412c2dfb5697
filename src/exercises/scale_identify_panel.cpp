/*
 * Runs Scale Recognition: OnPlay draws a ticked scale and a key differing from the last pair,
 * builds one octave of it within the instrument range and plays it, and the user picks the scale
 * in the list or gives up. OnPlay moves m_nState from IDLE to ASKED, and SetState turns RIGHT and
 * GIVEN_UP back to IDLE after showing their text, so the next Play draws anew. The scale choice
 * box sits on the panel's handler chain, and its callback rebuilds the answer list from the
 * enabled rules, dropping any pending question.
 */
#include "exercises/scale_identify_panel.h"

#include "app/app.h"
#include "app/gtk_support.h"
#include "exercises/auto_repeat_dlg.h"
#include "model/scale_rules.h"
#include "model/util.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/radiobox.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <vector>

namespace
{
// Markers for no question yet: in the first OnPlay the previous key is -1, outside the drawn 0 to
// g_ctKeySignatures - 1, so the repeat test cannot hold.
const uint8_t NO_SCALE = 0xFF;
const int8_t NO_KEY = static_cast<int8_t>(0xFF);
// Wrap width in pixels for the two-line answer text, used instead of the room left on the status
// row.
const int GIVEN_UP_WIDTH = 160;
} // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(WScaleIdentifyPanel, WRaveroPanel)
    EVT_INIT_DIALOG(WScaleIdentifyPanel::OnInitDialog)
    EVT_LISTBOX(XRCID("IDC_SCALE"), WScaleIdentifyPanel::OnScaleSelected)
    EVT_BUTTON(XRCID("IDB_PLAY"), WScaleIdentifyPanel::OnPlay)
    EVT_BUTTON(XRCID("IDB_TELL_ME"), WScaleIdentifyPanel::OnTellMe)
    EVT_RADIOBOX(XRCID("IDR_DIRECTION"), WScaleIdentifyPanel::OnDirection)
wxEND_EVENT_TABLE();
// clang-format on

WScaleIdentifyPanel::WScaleIdentifyPanel()
    : m_nScaleId(NO_SCALE), m_nKey(NO_KEY), m_nState(STATE_IDLE), m_pScaleList(nullptr),
      m_pPlayButton(nullptr), m_pDirection(nullptr), m_pStatus(nullptr),
      m_scaleChoiceBox(this, &WScaleIdentifyPanel::OnScaleChoiceChanged)
{
}

WScaleIdentifyPanel::~WScaleIdentifyPanel()
{
    // The box must leave the chain before the check boxes go. It was never pushed when the
    // panel's window failed to load.
    if (GetEventHandler() == &m_scaleChoiceBox)
        RemoveEventHandler(&m_scaleChoiceBox);
}

void WScaleIdentifyPanel::OnInitDialog(wxInitDialogEvent&)
{
    // SetState uses the list, status text and play button, so these are found before the SetState
    // call below.
    m_pScaleList = static_cast<wxListBox*>(FindWindow(XRCID("IDC_SCALE")));
    m_pStatus = static_cast<wxStaticText*>(FindWindow(XRCID("IDT_STATUS")));
    m_pPlayButton = static_cast<wxButton*>(FindWindow(XRCID("IDB_PLAY")));
    m_pDirection = static_cast<wxRadioBox*>(FindWindow(XRCID("IDR_DIRECTION")));

    m_pDirection->SetSelection(wxGetApp().m_dataStore.m_nScaleDirection);
    PrepareAnswerList(m_pScaleList);
    // The layout's placeholder items give the list its width, whatever is ticked later.
    m_pScaleList->SetMinSize(m_pScaleList->GetEffectiveMinSize());
    // Pushing puts the box at the chain's head; the destructor removes it only when it is still
    // there.
    PushEventHandler(&m_scaleChoiceBox);
    m_scaleChoiceBox.BindCheckBoxes();
    SetState(STATE_IDLE);
}

void WScaleIdentifyPanel::OnScaleChoiceChanged(wxWindow* pParent)
{
    // pParent is the window the box was built with, this panel, so the cast holds.
    static_cast<WScaleIdentifyPanel*>(pParent)->RebuildScaleList();
}

void WScaleIdentifyPanel::RebuildScaleList()
{
    std::vector<const ScaleRule*> rules;
    WScaleChoiceBox::GetEnabledRules(rules);
    m_pScaleList->Clear();
    for (const ScaleRule* pRule : rules)
    {
        const wxString name = pRule->pszName ? pRule->pszName : "";
        // The scale id rides in the row's client data as a pointer-sized integer; OnScaleSelected
        // unpacks it.
        m_pScaleList->Append(name, reinterpret_cast<void*>(static_cast<uintptr_t>(pRule->nId)));
    }
    // The asked scale may have left the list, so any pending question is dropped.
    SetState(STATE_IDLE);
}

void WScaleIdentifyPanel::SetState(int nState)
{
    m_nState = nState;
    switch (nState)
    {
    case STATE_IDLE:
    case STATE_ASKED:
        m_pScaleList->SetSelection(wxNOT_FOUND);
        ShowStatus(m_pStatus, "");
        m_pPlayButton->SetLabel(nState == STATE_IDLE ? "&Play New Scale" : "&Play Scale Again");
        break;
    // The right pick stays selected beside the praise; the state falls back to IDLE so the button
    // draws anew.
    case STATE_RIGHT:
        ShowStatus(m_pStatus, "Yes, that's correct!");
        m_pPlayButton->SetLabel("&Play New Scale");
        m_nState = STATE_IDLE;
        break;
    case STATE_GIVEN_UP:
        m_pScaleList->SetSelection(wxNOT_FOUND);
        ShowStatus(m_pStatus,
                   wxString::Format("The scale was\n%s in the key of %s",
                                    g_aScaleRules[m_nScaleId].pszName, g_aszKeyNames[m_nKey]),
                   GIVEN_UP_WIDTH);
        m_pPlayButton->SetLabel("&Play New Scale");
        m_nState = STATE_IDLE;
        break;
    default:
        break;
    }
}

void WScaleIdentifyPanel::OnPlay(wxCommandEvent&)
{
    // With a question pending, the same notes play again without a draw.
    if (!IsQuestionPending())
    {
        const uint8_t nPrevScale = m_nScaleId;
        const int8_t nPrevKey = m_nKey;

        std::vector<const ScaleRule*> rules;
        WScaleChoiceBox::GetEnabledRules(rules);
        if (rules.empty())
        {
            ShowStatus(m_pStatus, "You need to give me some scales to choose from!");
            return;
        }
        // Twelve keys per scale: a pair other than the previous one always exists.
        do
        {
            const int index = RandomInRange(0, static_cast<int>(rules.size()) - 1);
            m_nScaleId = rules[index]->nId;
            m_nKey = static_cast<int8_t>(RandomInRange(0, static_cast<int>(g_ctKeySignatures) - 1));
        } while (m_nScaleId == nPrevScale && m_nKey == nPrevKey);

        const WDataStore& ds = wxGetApp().m_dataStore;
        // On failure the new pair is kept but the state stays IDLE, so the next Play draws again.
        if (!m_notes.BuildScaleInRange(m_nKey, m_nScaleId, ds.m_nScaleDirection, 1,
                                       ds.m_nPianoKeyLow, ds.m_nPianoKeyHigh))
        {
            ShowStatus(m_pStatus, "You have your instrument range set too small, I can't make a "
                                  "scale in that range.  Try making it at least two octaves (in "
                                  "Setup.)");
            return;
        }
        SetState(STATE_ASKED);
    }

    // The first note sounds as soon as the dialog starts, before GTK would paint the new texts.
    PaintPendingChanges(this);
    WAutoRepeatDlg dlg("Playing a scale", &m_notes, false, false, nullptr);
    dlg.SetParent(this);
    dlg.Centre(wxBOTH);
    dlg.ShowModal();
}

void WScaleIdentifyPanel::OnScaleSelected(wxCommandEvent&)
{
    if (!IsQuestionPending())
    {
        ShowStatus(m_pStatus, "You want to hear the scale first?!?");
        return;
    }
    const int nSel = m_pScaleList->GetSelection();
    if (nSel == wxNOT_FOUND)
        return;
    const auto nId =
        static_cast<uint8_t>(reinterpret_cast<uintptr_t>(m_pScaleList->GetClientData(nSel)));
    // A wrong pick keeps the state ASKED, so the user can pick again or give up.
    if (nId == m_nScaleId)
        SetState(STATE_RIGHT);
    else
        ShowStatus(m_pStatus, "Sorry, please try again.");
}

void WScaleIdentifyPanel::OnTellMe(wxCommandEvent&)
{
    m_pScaleList->SetSelection(wxNOT_FOUND);
    if (!IsQuestionPending())
        ShowStatus(m_pStatus, "You want to hear the scale first?!?");
    else
        SetState(STATE_GIVEN_UP);
}

void WScaleIdentifyPanel::OnDirection(wxCommandEvent&)
{
    const int nSel = m_pDirection->GetSelection();
    if (nSel != wxNOT_FOUND)
        wxGetApp().m_dataStore.m_nScaleDirection = static_cast<ScaleDir>(nSel);
    // m_notes was built in the old direction, so a pending question is dropped and the next Play
    // draws a new scale.
    SetState(STATE_IDLE);
}
