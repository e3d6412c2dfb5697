// Interval Recognition: two random notes of the candidate pool play, one after the other
// or together, and the user names the interval.
#pragma once

#include "exercises/panel_helpers.h"
#include "exercises/ravero_panel.h"
#include "model/note_array.h"

#include <cstdint>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxInitDialogEvent;
class wxListBox;
class wxSpinCtrl;
class wxSpinEvent;
class wxStaticText;

class WIntervalIdentifyPanel : public WRaveroPanel
{
public:
    using enum QuestionState;

    WIntervalIdentifyPanel();
    ~WIntervalIdentifyPanel() override;

    void SetState(int nState);
    bool IsQuestionPending() const { return m_nState != STATE_IDLE; }
    // The answers: the interval names from unison up to the biggest interval.
    void FillIntervalList();

private:
    void OnInitDialog(wxInitDialogEvent& event);
    void OnIntervalSelected(wxCommandEvent& event);
    void OnPlay(wxCommandEvent& event);
    void OnTellMe(wxCommandEvent& event);
    void OnPlayScale(wxCommandEvent& event);
    void OnScaleMode(wxCommandEvent& event);
    void OnKeySignature(wxCommandEvent& event);
    void OnIntervalSize(wxSpinEvent& event);
    void OnPlaySimultaneously(wxCommandEvent& event);
    // Draws the next question's pair; false (and a word to the user) when the pool cannot
    // give one.
    bool DrawInterval();

    std::int32_t m_nState = STATE_IDLE;
    WNoteArray m_interval; // the last question's two notes, in the order played
    wxChoice* m_pScaleMode = nullptr;
    wxChoice* m_pKeySignature = nullptr;
    wxListBox* m_pIntervalList = nullptr;
    wxSpinCtrl* m_pIntervalSize = nullptr;
    wxButton* m_pPlayButton = nullptr;
    wxCheckBox* m_pPlaySimultaneously = nullptr;
    wxStaticText* m_pStatus = nullptr;

    wxDECLARE_EVENT_TABLE();
};
